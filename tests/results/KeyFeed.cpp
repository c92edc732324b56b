#include "KeyFeed.h"

#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"

void PressKey(const std::string& key)
{
    qe::EventDispatcher* events = qe::Director::getInstance()->getEventDispatcher();
    events->handleKey(key, true);
    events->handleKey(key, false);
}
