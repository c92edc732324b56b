#pragma once

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

namespace qe {

// One finger (or the mouse). Locations are in design units, y up from the lower-left.
class Touch : public Ref {
public:
    Touch() = default;
    int getId() const { return id_; }
    int getID() const { return id_; }
    Vec2 getLocation() const { return location_; }
    Vec2 getPreviousLocation() const { return previous_; }
    Vec2 getStartLocation() const { return start_; }
    Vec2 getDelta() const { return location_ - previous_; }

    // Called by the dispatcher.
    void begin(int id, Vec2 location)
    {
        id_ = id;
        start_ = previous_ = location_ = location;
    }
    void moveTo(Vec2 location)
    {
        previous_ = location_;
        location_ = location;
    }

private:
    int id_ = 0;
    Vec2 location_;
    Vec2 previous_;
    Vec2 start_;
};

} // namespace qe
