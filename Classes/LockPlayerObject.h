#pragma once

#include <vector>

#include "TriggerObject.h"
#include "engine/base/Math.h"

struct SpawnInfo;

// A locked arena: the hero's first touch of its area starts the clock of its waves; each
// wave comes out once its delay has passed, one per tick, and the lock goes when the last
// one is out.
class CLockPlayerObject : public CTriggerObject {
public:
    ~CLockPlayerObject() override;
    void SortVec();
    void OnHit(b2Contact* contact, CCollObject* other) override;
    void Tick(b2Body* body, float dt) override;

    int mnState = 0; // 0 waiting, 1 touched, 2 releasing waves
    int mnNextWave = 0;
    float mfElapsed = 0.f;
    float mfAreaWidth = 0.f;
    float mfAreaHeight = 0.f;
    qe::Vec2 mLockL;
    qe::Vec2 mLockR;
    std::vector<SpawnInfo*> mvWaves; // owned
};
