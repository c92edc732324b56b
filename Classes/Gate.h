#pragma once

#include <string>

#include "CollObject.h"

// A gate of the map: solid for actors and shots until the timeline of its name runs (a
// timeline trigger of the map runs it), which draws it opening; from then on it is gone.
class CGate : public CCollObject {
public:
    CGate() : CCollObject(COBY_FLOOR) {}
    void OnThrough(b2Contact* contact, CCollObject* other) override;
    // Out of the way for good; false when it was open already.
    bool Open();

    std::string mstrTimeline;
    b2Body* mpBody = nullptr;
    bool mbOpen = false;
};
