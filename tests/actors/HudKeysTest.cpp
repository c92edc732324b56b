// The HUD listens to the keyboard while it is in the running scene, also after it moved
// to the next section's scene. (Apart from the actor tests: the scene's event types and
// the skeleton's share a name.)
#include <gtest/gtest.h>

#include <cstdlib>

#include "GameInfo.h"
#include "UIGameLayer.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Scene.h"
#include "support/GameEnvironmentTest.h"

namespace {

// Counts what reaches the HUD's listener through the pause key: Escape toggles the level
// pause only when a level exists, so with none the count is read from the dispatcher.
using HudKeys = GameEnvironmentTest;

TEST_F(HudKeys, TheHudRegistersOneKeyListenerThatMovesWithIt)
{
    qe::Director* director = env_.director();
    qe::EventDispatcher* events = director->getEventDispatcher();
    qe::Scene* scene = qe::Scene::create();
    director->runWithScene(scene);
    director->mainLoop(1.f / 60.f);
    const size_t before = events->getListenerCount();
    CUIGameLayer::Attach(scene);
    ASSERT_TRUE(g_pGameinfo->mpUIGameLayer);
    EXPECT_EQ(events->getListenerCount(), before + 6); // the keys, the pause button and four pads
    CUIGameLayer::Detach(false);
    qe::Scene* next = qe::Scene::create();
    director->replaceScene(next);
    director->mainLoop(1.f / 60.f);
    CUIGameLayer::Attach(next);
    director->mainLoop(1.f / 60.f);
    EXPECT_EQ(events->getListenerCount(), before + 6);
    events->handleKey("Escape", true); // no level: nothing happens, nothing breaks
    events->handleKey("Right", true);
    CUIGameLayer::Detach(true);
    director->mainLoop(1.f / 60.f);
    EXPECT_EQ(events->getListenerCount(), before);
    EXPECT_EQ(g_pGameinfo->mpUIGameLayer, nullptr);
    director->reset();
}

} // namespace
