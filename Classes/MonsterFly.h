#pragma once

#include "Monster.h"

// A flying monster: a kinematic body without gravity. It turns toward where it wants to
// go and fires aimed shots at its target at any height.
class CMonsterFly : public CMonster {
public:
    CMonsterFly() : CMonster(COBY_MONSTER) {}
    int GetBodyType() const override;
    void DecideNextStep() override;
    void Attack(int index) override;
};
