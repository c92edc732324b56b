// The actor tests' touch feed (tests/actors/TouchFeed.h), for the level tests as well.
#include "actors/TouchFeed.h"

#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"

void FeedTouch(int id, ETouchPhase phase, qe::Vec2 at)
{
    qe::EventDispatcher* events = qe::Director::getInstance()->getEventDispatcher();
    if (phase == ETouchPhase::Down) events->handleTouchBegan(id, at);
    if (phase == ETouchPhase::Move) events->handleTouchMoved(id, at);
    if (phase == ETouchPhase::Up) events->handleTouchEnded(id, at);
}
