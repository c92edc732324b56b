/*
 * Hands the bot's touch events, in list order, to the running director's event dispatcher and
 * reports whether a finger went down among them; events of other kinds, such as keys, are passed
 * over.
 */
#include "InputFeed.h"

#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"

bool FeedTouches(const std::vector<qe::InputEvent>& in)
{
    bool down = false;
    qe::EventDispatcher* d = qe::Director::getInstance()->getEventDispatcher();
    for (const qe::InputEvent& e : in) {
        if (e.kind == qe::InputEvent::Kind::TouchDown) {
            down = true;
            d->handleTouchBegan(e.touchId, e.location);
        } else if (e.kind == qe::InputEvent::Kind::TouchMove) {
            d->handleTouchMoved(e.touchId, e.location);
        } else if (e.kind == qe::InputEvent::Kind::TouchUp) {
            d->handleTouchEnded(e.touchId, e.location);
        }
    }
    return down;
}
