#pragma once

#include "SkillShot.h"

// Grenades: they leave upward at 45 degrees toward the side fired at, and fall.
class CSkillParabola : public CSkillShot {
public:
    void OnFire(const qe::Vec2& firePoint, const qe::Vec2& direction) override;
};
