#pragma once

#include "SkillAccCount.h"

class CBullet;
class b2Body;

// A gun that fires straight projectiles.
class CSkillShot : public CSkillAccCount {
public:
    void PreLoadRes() override;
    void OnFire(const qe::Vec2& firePoint, const qe::Vec2& direction) override;
    void ReadProperty(CTable* property) override;
    void EffectFiles(std::vector<std::string>& out) const override;

    std::string mstrBulletEffect;
    std::string mstrTrailEffect;
    int mnBulletRadius = 12;
    float mfFlySpeed = 1000.f;
    float mfFlyDistance = 500.f;

protected:
    // Steps 1 to 3 of a shot: the projectile object with its effects, not yet on a body.
    void Prepare(CBullet* bullet, const qe::Vec2& firePoint, const qe::Vec2& direction) const;
    // Steps 4 and 5: a pooled or new body of the bullet radius, given the impulse
    // `velocity` (metres per second) × its mass. False, with the bullet dropped, when the
    // world has no body to give.
    bool Launch(CBullet* bullet, const qe::Vec2& firePoint, const qe::Vec2& velocity, bool gravity) const;
    // One projectile: Prepare and Launch at fly speed along `direction`.
    bool Shoot(CBullet* bullet, const qe::Vec2& firePoint, const qe::Vec2& direction) const;
};
