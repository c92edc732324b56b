#pragma once

#include "CollObject.h"

struct b2Vec2;

// One wall of a locked arena while its waves run: it holds the actors inside, lets an
// actor that is outside (or still half in the wall as it rose) walk in, and stops shots
// like any floor does.
class CLockWall : public CCollObject {
public:
    // `x` is the wall's centre line in pixels; `inward` +1 when the arena lies to its
    // right (the left wall), -1 for the right wall.
    CLockWall(float x, float inward) : CCollObject(COBY_FLOOR), mfX(x), mfInward(inward) {}
    void OnThrough(b2Contact* contact, CCollObject* other) override;

    // Whether an actor centred at `x` with the contact's deepest point `depth` pixels
    // into the wall is held by it.
    bool Holds(float x, float depth) const;

    float mfX;
    float mfInward;
};
