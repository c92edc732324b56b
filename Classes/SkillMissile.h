#pragma once

#include "SkillShot.h"

// A salvo of three homing missiles for one cartridge.
class CSkillMissile : public CSkillShot {
public:
    void OnFire(const qe::Vec2& firePoint, const qe::Vec2& direction) override;
    // One missile, straight at fly speed; no sound, no cartridge.
    void OnLaunch(const qe::Vec2& point, const qe::Vec2& direction);
};
