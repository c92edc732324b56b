/*
 * Runs an arena's waves as a small state machine: the hero's touch arms it, and Tick then turns
 * the body off, releases the waves and retires the lock. Tick looks only at the next wave in
 * mvWaves, so the list has to be in order of delay before the clock starts, which is the job of
 * SortVec.
 */
#include "LockPlayerObject.h"

#include <algorithm>

#include <box2d/box2d.h>

#include "GameLayer.h"
#include "SpawnInfo.h"

CLockPlayerObject::~CLockPlayerObject()
{
    for (SpawnInfo* wave : mvWaves) delete wave;
}

void CLockPlayerObject::SortVec() { std::stable_sort(mvWaves.begin(), mvWaves.end(), SpawnInfo::CompareDelaytime); }

void CLockPlayerObject::OnHit(b2Contact*, CCollObject* other)
{
    // Only a waiting lock starts; its body is off once it runs.
    if (mnState != 0 || !IsHero(other)) return;
    mnState = 1;
    mfElapsed = 0.f;
}

void CLockPlayerObject::Tick(b2Body* body, float dt)
{
    if (mnState == 1) {
        mfElapsed += dt;
        // Box2D does not allow a body to be disabled during a contact callback, so OnHit only
        // changes the state and the body is switched off here.
        if (body) body->SetEnabled(false);
        mnNextWave = 0;
        mnState = 2;
        return;
    }
    if (mnState != 2) return;
    mfElapsed += dt;
    if (size_t(mnNextWave) < mvWaves.size()) {
        const SpawnInfo* wave = mvWaves[size_t(mnNextWave)];
        if (wave->mfDelayLeft - mfElapsed > 0.f) return;
        ++mnNextWave;
        if (mpGameLayer) mpGameLayer->SpawnMonster(wave);
        if (size_t(mnNextWave) < mvWaves.size()) return;
    }
    // Every wave is out: the lock leaves the world.
    Retire(body);
}
