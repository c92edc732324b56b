#pragma once

#include <string>

#include "TriggerObject.h"

namespace qe {
class AnimationManager;
}

// Runs a timeline of the section's layout (a door opening, scenery moving) once the hero
// walks in, and opens the map's gates of that name.
class CTimeLineObj : public CTriggerObject {
public:
    void OnHit(b2Contact* contact, CCollObject* other) override;
    void Tick(b2Body* body, float dt) override;

    std::string mstrTimeline;
    qe::AnimationManager* mpAnimationManager = nullptr; // the level layer holds it
};
