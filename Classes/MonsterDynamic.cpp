#include "MonsterDynamic.h"

#include <cmath>

#include "FSM_Move.h"
#include "engine/base/Random.h"

void CMonsterDynamic::DecideNextStep()
{
    if (!mpTarget) {
        if (qe::Random::next() % 100 <= 49)
            CFSM_Move(this, PatrolPoint()).Attach();
        else
            Wait();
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
