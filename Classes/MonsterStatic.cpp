/*
 * Each think rolls for an attack only with a target inside mfAttackRange on both axes, then waits
 * again.
 */
#include "MonsterStatic.h"

#include <box2d/box2d.h>

#include <cmath>

int CMonsterStatic::GetBodyType() const { return b2_staticBody; }

void CMonsterStatic::DecideNextStep()
{
    if (mpTarget) {
        const qe::Vec2 d = mpTarget->GetPos() - GetPos();
        if (std::fabs(d.x) <= mfAttackRange && std::fabs(d.y) <= mfAttackRange) AttackRoll();
    }
    Wait();
}
