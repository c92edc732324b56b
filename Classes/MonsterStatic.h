#pragma once

#include "Monster.h"

// A standing monster (a turret): a static body that never moves, attacks what comes
// within its attack range.
class CMonsterStatic : public CMonster {
public:
    CMonsterStatic() : CMonster(COBY_MONSTER) {}
    int GetBodyType() const override;
    void DecideNextStep() override;

protected:
    bool Moves() const override { return false; }
};
