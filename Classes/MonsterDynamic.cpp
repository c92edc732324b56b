#include "MonsterDynamic.h"

#include <cmath>

#include "FSM_Move.h"

void CMonsterDynamic::DecideNextStep()
{
    if (!mpTarget) {
        PatrolOrWait();
        return;
    }
    const qe::Vec2 d = mpTarget->GetPos() - GetPos();
    if (std::fabs(d.x) > mfAttackRange) {
        CFSM_Move(this, mpTarget->GetPos().x).Attach();
        return;
    }
    // Straight below or above: nothing to reach, nothing to hit.
    if (std::fabs(d.y) <= mfAttackRange) AttackRoll();
    Wait();
}
