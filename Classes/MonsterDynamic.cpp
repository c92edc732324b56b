#include "MonsterDynamic.h"

#include <cmath>

void CMonsterDynamic::DecideNextStep()
{
    if (PatrolOrChase()) return;
    const qe::Vec2 d = mpTarget->GetPos() - GetPos();
    // Straight below or above: nothing to reach, nothing to hit.
    if (std::fabs(d.y) <= mfAttackRange) AttackRoll();
    Wait();
}
