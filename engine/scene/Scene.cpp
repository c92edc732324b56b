/*
 * Sizes a new scene to the Director's window size and centres its anchor, which positioning
 * ignores.
 */
#include "engine/scene/Scene.h"

#include "engine/scene/Director.h"

namespace qe {

Scene* Scene::create() { return makeAutoreleased<Scene>(); }

bool Scene::init()
{
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

} // namespace qe
