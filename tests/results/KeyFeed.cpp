/*
 * Sends key names synchronously to the director's event dispatcher; no frame runs between a tap's
 * press and its release.
 */
#include "KeyFeed.h"

#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"

void FeedKey(const std::string& name, bool down)
{
    qe::Director::getInstance()->getEventDispatcher()->handleKey(name, down);
}

void TapKey(const std::string& name)
{
    FeedKey(name, true);
    FeedKey(name, false);
}
