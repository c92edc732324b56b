/*
 * Creates autoreleased touch and keyboard listeners and copies their callbacks into new ones,
 * which start out unregistered.
 */
#include "engine/scene/Event.h"

#include <algorithm>

namespace qe {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create()
{
    return makeAutoreleased<EventListenerTouchOneByOne>();
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() const
{
    EventListenerTouchOneByOne* l = create();
    l->onTouchBegan = onTouchBegan;
    l->onTouchMoved = onTouchMoved;
    l->onTouchEnded = onTouchEnded;
    l->onTouchCancelled = onTouchCancelled;
    // The enabled state, associated node, priority and claimed touches are not copied, so the
    // clone begins with defaults and no claims.
    l->swallow_ = swallow_;
    return l;
}

// Claims are kept per listener by touch id, so several touches can be held at once.
bool EventListenerTouchOneByOne::hasClaimed(int touchId) const
{
    return std::find(claimed_.begin(), claimed_.end(), touchId) != claimed_.end();
}

EventListenerKeyboard* EventListenerKeyboard::create() { return makeAutoreleased<EventListenerKeyboard>(); }

EventListenerKeyboard* EventListenerKeyboard::clone() const
{
    EventListenerKeyboard* l = create();
    l->onKeyPressed = onKeyPressed;
    l->onKeyReleased = onKeyReleased;
    return l;
}

} // namespace qe
