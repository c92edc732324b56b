#pragma once

#include "HeroNew.h"

// The hero in play: its attacks go through the skills in its slots.
class CHeroOne : public CHeroNew {
public:
    CHeroOne() = default;
    void ActMoveAttack(int index, CompleteListener complete, EventListener event) override;
    void MoveAttack(int index) override;
    // The gun in the attack slot runs every tick, held or not: a double shot's second round
    // and a barrage's strikes come after the button is let go.
    using CActionPlayer::Tick;
    void Tick(float dt) override;
    void MoveAttackTick(int index, float dt) override;
    void MoveAttackEnd(int index) override;
    void ActAttack(int index, CompleteListener complete, EventListener event) override;
    void Attack(int index) override;

    // The hero has no brain to choose its enemy, yet the fist and the sky strikes hit the
    // current target: each attack takes the nearest living monster on screen.
    void TakeNearestTarget();
};
