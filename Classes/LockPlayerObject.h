#pragma once

#include <vector>

#include "TriggerObject.h"
#include "engine/base/Math.h"

struct SpawnInfo;

// A locked arena: touching its area releases its timed waves of monsters. Built with its
// data here; the waves' release comes with the monsters.
class CLockPlayerObject : public CTriggerObject {
public:
    ~CLockPlayerObject() override;
    void SortVec();

    int mnState = 0; // 0 waiting, 1 touched, 2 releasing waves
    int mnNextWave = 0;
    float mfElapsed = 0.f;
    float mfAreaWidth = 0.f;
    float mfAreaHeight = 0.f;
    qe::Vec2 mLockL;
    qe::Vec2 mLockR;
    std::vector<SpawnInfo*> mvWaves; // owned
};
