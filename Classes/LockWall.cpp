#include "LockWall.h"

#include <box2d/box2d.h>

#include <algorithm>

#include "Units.h"

namespace {
// Deeper than a resting contact ever sinks: the actor stood in the wall when it rose.
constexpr float kPassDepth = 6.f; // pixels
} // namespace

bool CLockWall::Holds(float x, float depth) const { return (x - mfX) * mfInward >= 0.f && depth <= kPassDepth; }

void CLockWall::OnThrough(b2Contact* contact, CCollObject* other)
{
    if (!other || !other->IsActor()) return;
    b2Fixture* mine = contact->GetFixtureA();
    b2Fixture* theirs = contact->GetFixtureB();
    if (CCollObject::FromFixture(mine) != this) std::swap(mine, theirs);
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    float depth = 0.f;
    for (int i = 0; i < contact->GetManifold()->pointCount; ++i) depth = std::max(depth, -manifold.separations[i]);
    if (!Holds(ToPixels(theirs->GetBody()->GetPosition().x), ToPixels(depth))) {
        contact->SetEnabled(false);
        return;
    }
    // A wall gives no grip: an actor jumping along it slides.
    contact->SetFriction(0.f);
}
