#pragma once

#include "Monster.h"

// A walking monster: patrols around its spawn point, chases the target it sees and
// attacks it when it is within range on both axes.
class CMonsterDynamic : public CMonster {
public:
    CMonsterDynamic() : CMonster(COBY_MONSTER) {}
    void DecideNextStep() override;
};
