#pragma once

#include "Bullet.h"

// A homing projectile: flies through everything but its target, turning toward it.
class CMissile : public CBullet {
public:
    using CBullet::CBullet;
    void Tick(b2Body* body, float dt) override;
    void OnHit(b2Contact* contact, CCollObject* other) override;
    void OnThrough(b2Contact* contact, CCollObject* other) override;
    // Turns at most 0.2 radian toward the target.
    void RotateBody(b2Body* body);

    CActionPlayer* mpTarget = nullptr;
};
