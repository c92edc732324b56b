#pragma once

#include "CollObject.h"
#include "engine/base/Math.h"

class CCEffect;

// A floor that travels back and forth along one axis between two bounds at a constant
// speed; actors ride it through friction. One-way like CCEDirFloor.
class CMoveDirFloor : public CCollObject {
public:
    CMoveDirFloor() : CCollObject(COBY_FLOOR) {}
    ~CMoveDirFloor() override;
    void SetInfo(const qe::Vec2& centre, bool vertical, float lowOffset, float highOffset);
    // The effect that draws the floor; it follows the body. The floor owns it.
    void SetEffect(CCEffect* effect);

    void Tick(b2Body* body, float dt) override;
    void OnHit(b2Contact* contact, CCollObject* other) override;
    void OnUnHit(b2Contact* contact, CCollObject* other) override;
    void OnThrough(b2Contact* contact, CCollObject* other) override;

    int mnDir = 1;
    bool mbVertical = false;
    float mfLow = 0.f;
    float mfHigh = 0.f;
    float mfSpeed = 0.f; // pixels per second
    CCEffect* mpEffect = nullptr;
};
