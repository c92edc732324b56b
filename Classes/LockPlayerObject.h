#pragma once

#include <vector>

#include "TriggerObject.h"
#include "engine/base/Math.h"

class CActionPlayer;
class b2Body;
struct SpawnInfo;
namespace qe {
class Node;
}

// A locked arena: the hero's first touch of its area starts the clock of its waves; each
// wave comes out once its delay has passed, one per tick, and the lock leaves its area
// when the last one is out. Meanwhile walls stand at its "lockL" and "lockR" points and
// the camera stays between them, until the last monster of its waves is dead.
class CLockPlayerObject : public CTriggerObject {
public:
    ~CLockPlayerObject() override;
    void SortVec();
    void OnHit(b2Contact* contact, CCollObject* other) override;
    void Tick(b2Body* body, float dt) override;
    // The walls' part of the tick, run by the level for every lock of its list (the lock
    // is off its area's body by then): they go once every wave is out and dead.
    void TickWalls();

    // Whether the walls stand now.
    bool WallsUp() const { return mbWallsUp; }
    // Both wall points were given: the arena can hold the camera.
    bool HasWalls() const { return mbHasLockL && mbHasLockR; }
    // The arena between the walls' outer faces, in pixels along x.
    float Left() const { return mLockL.x; }
    float Right() const { return mLockR.x + mfLockRWidth; }
    // Whether `x` lies between the walls' centre lines.
    bool Inside(float x) const;

    int mnState = 0; // 0 waiting, 1 touched, 2 releasing waves
    int mnNextWave = 0;
    float mfElapsed = 0.f;
    float mfAreaWidth = 0.f;
    float mfAreaHeight = 0.f;
    qe::Vec2 mLockL;
    qe::Vec2 mLockR;
    float mfLockLWidth = 20.f;
    float mfLockRWidth = 20.f;
    bool mbHasLockL = false;
    bool mbHasLockR = false;
    std::vector<SpawnInfo*> mvWaves; // owned

private:
    void RaiseWalls();
    void LowerWalls();
    b2Body* RaiseWall(float x, float y, float width, float inward, qe::Node*& node);

    bool mbWallsUp = false;
    // The monsters its waves sent, retained until the walls go (allies do not hold them).
    std::vector<CActionPlayer*> mvSent;
    b2Body* mpWallBody[2] = {};
    qe::Node* mpWallNode[2] = {}; // retained
};
