#include "engine/backend/Backend.h"
#include "engine/scene/Director.h"
#include "engine/scene/GLView.h"
#include "engine/scene/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "support/SoftwareStage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

using namespace qe;

namespace {

std::string fixture(const char* name)
{
    const char* d = std::getenv("QUOREL_SHARED_FIXTURES");
    return d ? std::string(d) + "/tiled/" + name : std::string();
}

} // namespace

TEST(TMXTiledMap, LayersAreChildrenAndGroupsAreData)
{
    if (fixture("x").empty() || !std::ifstream(fixture("tiled_base64_external.tmx")))
        GTEST_SKIP() << "shared Tiled fixtures not found (QUOREL_SHARED_FIXTURES unset or no tiled/)";
    std::string error;
    ASSERT_TRUE(Backend::installPlatform(&error)) << error;
    Director* director = Director::getInstance();
    director->reset();
    auto backend = OpenSoftwareStage(96, 64, error);
    ASSERT_TRUE(backend) << error;
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    director->mainLoop(1.f / 60.f);

    TMXTiledMap* map = TMXTiledMap::create(fixture("tiled_base64_external.tmx"), error);
    ASSERT_NE(map, nullptr) << error;
    EXPECT_EQ(map->getMapSize(), Size(100, 100));
    EXPECT_EQ(map->getTileSize(), Size(32, 32));
    ASSERT_EQ(map->getChildrenCount(), 1u);
    TMXLayer* layer = map->getLayer("Tile Layer 1");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer, map->getChildren()[0]);
    EXPECT_EQ(layer->getTileGIDAt(0, 0), 35u);
    ASSERT_NE(layer->getTexture(), nullptr) << "the tileset image beside the .tsx";
    for (Node* child : map->getChildren()) static_cast<TMXLayer*>(child)->setAliasTexParameters();
    EXPECT_EQ(layer->getTexture()->getFilter(), Texture2D::Filter::Nearest);
    TMXObjectGroup* group = map->getObjectGroup("Object group");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getObjects().size(), 4u);
    EXPECT_EQ(map->getObjectGroup("Born"), nullptr);
    EXPECT_EQ(group->getObject("nobody").size(), 0u);

    // Drawing is cheap and optional; the top-left tiles show when the map's top is in view.
    map->setPosition(0, 64 - 3200);
    scene->addChild(map);
    director->mainLoop(1.f / 60.f);
    Image img;
    ASSERT_TRUE(director->getRenderer()->readPixels(img));
    int opaque = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 96; ++x) opaque += img.pixel(x, y).r + img.pixel(x, y).g + img.pixel(x, y).b > 0;
    EXPECT_GT(opaque, 32 * 96 / 2);
    director->setRenderer(nullptr);
    director->reset();
}

TEST(TMXTiledMap, AMapThatDoesNotParseIsRefused)
{
    std::string error;
    EXPECT_EQ(TMXTiledMap::create("/nonexistent/section.tmx", error), nullptr);
    EXPECT_EQ(error, "/nonexistent/section.tmx: map file not found");
}
