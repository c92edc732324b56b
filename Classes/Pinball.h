#pragma once

#include <cstddef>

#include "CollObject.h"

class CCEffect;
class CGameLayer;
namespace qe {
class Node;
}

// One coin of a shower: bounces on the ground, passes through actors, and flies to the
// HUD's coin counter when the hero touches it. Lives as long as its animation.
class CPinball : public CCollObject {
public:
    explicit CPinball(int value) : CCollObject(COBY_SHOT), mnValue(value) { mbBodyOwned = true; }
    ~CPinball() override;

    void Tick(b2Body* body, float dt) override;
    void OnHit(b2Contact* contact, CCollObject* other) override;
    void OnThrough(b2Contact* contact, CCollObject* other) override;
    // The flying coin reached the counter.
    void OnCollCoin(qe::Node* node);
    // The coin's animation ended before it was collected.
    void OnDestory();
    // The level is left: coins still flying to the counter are let go now, uncounted
    // (their flights go with the scene).
    static void SettleFlights();
    // Coins still flying to the counter arrive now: a win saves every coin collected, and
    // the next section starts with them counted.
    static void LandFlights();

    static constexpr int kBodySize = 22;

    // Coins come and go by the hundred: their memory is kept for the next.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    bool mbCollected = false;
    CCEffect* mpEffect = nullptr;
    int mnBodyKey = 0;
    int mnValue = 10;
    b2Body* mpBody = nullptr;
    // The coin flying to the counter, after collection.
    CCEffect* mpFlyEffect = nullptr;

private:
    void FlyArrived() { OnCollCoin(nullptr); }
    void EndFlight();
    void ReturnBody();
};
