#pragma once

#include "SkillAccCount.h"

class CCEffect;

// A held flame with ammunition: damages every monster in its rectangle once per shot.
class CSillFlameThrow : public CSkillAccCount {
public:
    ~CSillFlameThrow() override;
    void OnFire(const qe::Vec2& firePoint, const qe::Vec2& direction) override;
    void EndFire() override;
    void Tick(float dt) override;
    void ReadProperty(CTable* property) override;
    void EffectFiles(std::vector<std::string>& out) const override;

    // The flame's four corners for a nozzle at `p` firing along the unit `d`.
    void FlameArea(const qe::Vec2& p, const qe::Vec2& d, qe::Vec2 corners[4]) const;

    CCEffect* mpFlameEffect = nullptr;
    std::string mstrFlameEffect;
    float mfHalfRangeX = 100.f;
    float mfHalfRangeY = 50.f;

private:
    void Aim(const qe::Vec2& firePoint, const qe::Vec2& direction);
};

// The even-odd crossing test: true when `p` lies inside the polygon of `count` corners.
bool PoinInPolygon(const qe::Vec2* points, int count, const qe::Vec2& p);
