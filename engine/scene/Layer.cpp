/*
 * Sets up window-sized nodes and draws one that is filled with a colour. LayerColor first runs the
 * Layer set-up, then stores its colour and alpha as the node's own colour and opacity, so tinting
 * and fading work as on other nodes. draw uses the values that visit worked out just before.
 */
#include "engine/scene/Layer.h"

#include "engine/scene/Director.h"
#include "engine/render/Renderer.h"

namespace qe {

Layer* Layer::create() { return makeAutoreleased<Layer>(); }

bool Layer::init()
{
    // The position then means the lower-left corner, while the anchor in the middle remains the
    // point for scaling and rotation.
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

LayerColor* LayerColor::create() { return makeAutoreleased<LayerColor>(); }

LayerColor* LayerColor::create(const Color4B& color)
{
    auto* l = new LayerColor();
    if (!l->initWithColor(color)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height)
{
    auto* l = new LayerColor();
    if (!l->initWithColor(color, width, height)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

bool LayerColor::init() { return initWithColor({0, 0, 0, 0}); }

bool LayerColor::initWithColor(const Color4B& color)
{
    const Size s = Director::getInstance()->getWinSize();
    return initWithColor(color, s.width, s.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height)
{
    if (!Layer::init()) return false;
    color_ = {color.r, color.g, color.b};
    opacity_ = color.a;
    // Replaces the window size that Layer::init has just set.
    setContentSize({width, height});
    return true;
}

void LayerColor::draw(Renderer* renderer, const AffineTransform& world)
{
    // Nothing would show at opacity 0, so no rectangle is sent.
    if (!renderer || visitOpacity_ == 0) return;
    const Color4B c{visitColor_.r, visitColor_.g, visitColor_.b, visitOpacity_};
    renderer->drawSolidRect(world, Rect(0, 0, contentSize_.width, contentSize_.height), c, blend_);
}

} // namespace qe
