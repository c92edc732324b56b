#pragma once

#include "SkillShot.h"

// A volley: shot_count projectiles at once, fanned evenly over spread_angle degrees around
// the line of fire. One cartridge a volley.
class CSkillSpread : public CSkillShot {
public:
    void OnFire(const qe::Vec2& firePoint, const qe::Vec2& direction) override;
    void ReadProperty(CTable* property) override;

    int mnShotCount = 1;
    float mfSpreadAngle = 0.f;
};
