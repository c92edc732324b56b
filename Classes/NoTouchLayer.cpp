/*
 * Builds colour layers that claim and swallow touches. Both create overloads run an initWithColor
 * that sets up the base layer first and adds the listener last.
 */
#include "NoTouchLayer.h"

#include "engine/scene/Event.h"
#include "engine/scene/EventDispatcher.h"

CNoTouchLayer* CNoTouchLayer::create(const qe::Color4B& color)
{
    auto* layer = new CNoTouchLayer();
    if (layer->initWithColor(color)) return static_cast<CNoTouchLayer*>(layer->autorelease());
    // A layer whose init failed never reached the autorelease pool, so it is deleted by hand and
    // the caller gets null.
    delete layer;
    return nullptr;
}

CNoTouchLayer* CNoTouchLayer::create(const qe::Color4B& color, float width, float height)
{
    auto* layer = new CNoTouchLayer();
    if (layer->initWithColor(color, width, height)) return static_cast<CNoTouchLayer*>(layer->autorelease());
    delete layer;
    return nullptr;
}

bool CNoTouchLayer::initWithColor(const qe::Color4B& color)
{
    if (!qe::LayerColor::initWithColor(color)) return false;
    DisableTouch();
    return true;
}

bool CNoTouchLayer::initWithColor(const qe::Color4B& color, float width, float height)
{
    if (!qe::LayerColor::initWithColor(color, width, height)) return false;
    DisableTouch();
    return true;
}

// Each call adds one more listener, and both inits already make that call once.
void CNoTouchLayer::DisableTouch()
{
    auto* listener = qe::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [](qe::Touch*, qe::Event*) { return true; };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
}
