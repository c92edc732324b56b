#include "HeroOne.h"

// The skills come with the weapons; until a slot holds one, the hero strikes with its fist
// and shoots with an empty hand, so the attack states still run their course and end.

void CHeroOne::ActMoveAttack(int, CompleteListener complete, EventListener event)
{
    ActAnim("shoot" + mstrAnimSuffix, std::move(complete), std::move(event), false);
}

void CHeroOne::MoveAttack(int) {}

void CHeroOne::MoveAttackTick(int, float) {}

void CHeroOne::MoveAttackEnd(int) {}

void CHeroOne::ActAttack(int, CompleteListener complete, EventListener event)
{
    ActAnim("attack_quan", std::move(complete), std::move(event), false);
}

void CHeroOne::Attack(int) {}
