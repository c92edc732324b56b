#pragma once

#include "SkillND2.h"

// Climb and barrage: after the climb, five strikes 0.2 s apart.
class CSkillND3 : public CSkillND2 {
public:
    void Tick(float dt) override;
};
