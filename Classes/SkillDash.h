#pragma once

#include "SkillBase.h"

class CCEffect;

// A charge. A walker runs along the ground the way it faced when it struck, at fly_speed
// for fly_distance (a wall ends it sooner); a flyer swoops along its line of fire and comes
// back to where it started. The target is hit once on the way when its box meets the
// owner's position widened by the half hit ranges.
class CSkillDash : public CSkillBase {
public:
    ~CSkillDash() override;
    void OnFire(const qe::Vec2& firePoint, const qe::Vec2& direction) override;
    void Tick(float dt) override;
    void EndFire() override;
    bool IsBusy() const override { return mnLeg > 0; }
    bool MovesOwner() const override { return mnLeg > 0; }
    void ReadProperty(CTable* property) override;
    void EffectFiles(std::vector<std::string>& out) const override;

    float mfHalfRangeX = 50.f;
    float mfHalfRangeY = 50.f;
    float mfSpeed = 600.f;
    float mfDistance = 300.f;
    // The strike's effect, shown on the owner while it charges.
    std::string mstrDashEffect;

    // 0 resting, 1 out, 2 back (flyers).
    int mnLeg = 0;
    qe::Vec2 mDirection;
    qe::Vec2 mStart;
    float mfLeft = 0.f;
    bool mbHit = false;

protected:
    qe::Vec2 WarnPoint() const override;

private:
    // Stops the body and the effect; the charge is over.
    void Halt();
    void SetVelocity(const qe::Vec2& pixelsPerSecond) const;
    CCEffect* mpDashEffect = nullptr;
};
