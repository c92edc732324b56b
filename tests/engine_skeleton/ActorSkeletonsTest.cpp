// The game's actor skeletons (ress/actor, written by the art build): every name the actor states play,
// the aiming convention, and a picture of each to look at.
#include "engine/backend/Backend.h"
#include "engine/base/FileUtils.h"
#include "engine/scene/Director.h"
#include "engine/platform/View.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/skeleton/SkeletonNode.h"
#include "support/SoftwareStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace qe;

namespace {

// Falls back to the working folder when QUOREL_RESOURCES is not set.
std::string actorDir()
{
    const char* res = std::getenv("QUOREL_RESOURCES");
    return std::string(res ? res : ".") + "/ress/actor/";
}

// Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns
// one. On failure the result is null, so callers must check it before use.
SkeletonData* loadActor(const std::string& model)
{
    std::string error;
    SkeletonData* d =
        SkeletonData::createFromFiles(actorDir() + model + ".json", actorDir() + model + ".atlas", 1.f, error);
    EXPECT_NE(d, nullptr) << error;
    return d;
}

bool firesOnfire(const Animation* a)
{
    for (const Event& e : a->events)
        if (e.name() == "onfire") return true;
    return false;
}

struct Actor {
    const char* model;
    std::vector<const char*> animations; // beyond the common ones
    std::vector<const char*> attacks;    // with an "onfire" key
    std::vector<const char*> bones;
};

// The order matters to RenderAsCharacters, which goes by index: 0 is the model that attacks with
// attack_dao and 4 is the one drawn smaller. A new model belongs at the end, and the picture's
// columns then need room for it.
const std::vector<Actor>& actors()
{
    static const std::vector<Actor> list = {
        {"hero_quorel",
         {"idle_qiang", "move_qiang", "idle_pen", "move_pen", "idle_pao", "move_pao"},
         {"attack_dao", "attack_quan", "shoot", "shoot_qiang", "shoot_pen", "shoot_pao"},
         {"tou", "shangbi_zuo", "shejidian", "daoguang"}},
        {"guai_xiaobing", {}, {"attack"}, {"shejidian"}},
        {"guai_paotai", {}, {"attack"}, {"shejidian"}},
        {"guai_feiji", {}, {"attack"}, {"shejidian"}},
        {"boss_jixie", {}, {"attack", "attack_2", "attack_3"}, {"shejidian"}},
    };
    return list;
}

} // namespace

TEST(ActorSkeletons, HoldEveryNameTheActorsPlay)
{
    std::string error;
    ASSERT_TRUE(Backend::installPlatform(&error)) << error;
    const char* common[] = {"idle", "move", "jumpup", "zhikong", "fangun", "jumpdown", "yingzhi", "death1", "death2"};
    for (const Actor& a : actors()) {
        RefPtr<SkeletonData> data(loadActor(a.model));
        ASSERT_TRUE(data) << a.model;
        for (const char* n : common) {
            const Animation* anim = data->findAnimation(n);
            ASSERT_NE(anim, nullptr) << a.model << " lacks " << n;
            // A name with no length would be found but play nothing, so both are checked.
            EXPECT_GT(anim->duration, 0.f) << a.model << " " << n;
        }
        for (const char* n : a.animations) EXPECT_NE(data->findAnimation(n), nullptr) << a.model << " lacks " << n;
        for (const char* n : a.attacks) {
            const Animation* anim = data->findAnimation(n);
            ASSERT_NE(anim, nullptr) << a.model << " lacks " << n;
            // The attack must carry the event as well as exist; its time within the animation is
            // not checked.
            EXPECT_TRUE(firesOnfire(anim)) << a.model << " " << n << " has no onfire key";
        }
        for (const char* b : a.bones) EXPECT_GE(data->findBoneIndex(b), 0) << a.model << " lacks bone " << b;
        // guai_feiji may lack this slot: its bound is -1, the index of a slot not found, while the
        // others need 0 or more. One side is made a std::string so that the text is compared and
        // not two pointers.
        EXPECT_GE(data->findSlotIndex("yingzi_slot"), a.model == std::string("guai_feiji") ? -1 : 0) << a.model;
    }
}

// The hero aims by adding an offset to its gun arm: a negative offset raises the gun, and
// the muzzle's rotation, mirrored (180 - r) when facing right, is the shot's direction.
TEST(ActorSkeletons, TheMuzzlePointsWhereTheGunArmAims)
{
    std::string error;
    ASSERT_TRUE(Backend::installPlatform(&error)) << error;
    for (const Actor& a : actors()) {
        RefPtr<SkeletonData> data(loadActor(a.model));
        ASSERT_TRUE(data);
        Skeleton skeleton(data.get());
        // World positions and rotations are worked out here from the bones' local values, so this
        // must run before they are read, and again after each change to a bone.
        skeleton.updateWorldTransform();
        Bone* muzzle = skeleton.findBone("shejidian");
        ASSERT_NE(muzzle, nullptr);
        // A muzzle rotation of 180 gives 0, a level shot to the right.
        float level = 180.f - muzzle->getWorldRotation();
        // The remainder brings any angle into -180 to 180, so 350 counts as -10 and passes the
        // limit of 25.
        EXPECT_NEAR(std::remainder(level, 360.f), 0.f, 25.f) << a.model << ": shoots roughly ahead in its setup pose";
        EXPECT_GT(muzzle->getWorldX(), 0.f) << a.model << ": the muzzle is in front when facing right";
        // The other models are not aimed by an arm, so the rest is for the hero alone.
        if (std::string(a.model) != "hero_quorel") continue;
        Bone* arm = skeleton.findBone("shangbi_zuo");
        float y0 = muzzle->getWorldY();
        arm->setRotationOffset(-30.f);
        skeleton.updateWorldTransform();
        EXPECT_GT(muzzle->getWorldY(), y0 + 10.f) << "the gun rises";
        // With a muzzle at 180, level is 0. The offset of -30 turns it to 150, and 180 - 150 - 0
        // is the 30 expected.
        EXPECT_NEAR(std::remainder(180.f - muzzle->getWorldRotation() - level, 360.f), 30.f, 1e-3)
            << "and the shot turns up by the same angle";
    }
}

// Draws every actor in a few poses into a picture (kept for looking at) and checks that
// each pose put pixels where the actor stands.
TEST(ActorSkeletons, RenderAsCharacters)
{
    std::string error;
    ASSERT_TRUE(Backend::installPlatform(&error)) << error;
    Director* director = Director::getInstance();
    director->reset();
    auto backend = OpenSoftwareStage(960, 640, error);
    ASSERT_TRUE(backend) << error;
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    director->mainLoop(1.f / 60.f);
    struct Pose {
        const char* animation;
        float time;
    };
    // One row of the picture for each pose, with the time in seconds at which the animation is
    // frozen.
    const Pose poses[] = {{"idle", 0.f}, {"move", 0.15f}, {"attack", 0.3f}, {"death1", 0.4f}};
    std::vector<std::pair<SkeletonNode*, Vec2>> placed;
    for (size_t i = 0; i < actors().size(); ++i) {
        RefPtr<SkeletonData> data(loadActor(actors()[i].model));
        ASSERT_TRUE(data);
        for (size_t p = 0; p < std::size(poses); ++p) {
            SkeletonNode* node = SkeletonNode::createWithData(data.get());
            // Columns run from x 110 to 850 for the five models and rows from y 520 down to 70,
            // which keeps every position inside the 960 by 640 stage.
            Vec2 at{110.f + 185.f * float(i), 520.f - 150.f * float(p)};
            node->setPosition(at);
            node->setScale(i == 4 ? 0.55f : 0.9f);
            // Has to follow setScale, which would undo the mirroring; negating the current value
            // keeps the size.
            if (p == 1) node->setScaleX(-node->getScaleX()); // one row faces left
            const char* anim = poses[p].animation;
            // The hero has no plain "attack" among its listed animations, so one of its own takes
            // that place.
            if (std::string(anim) == "attack" && i == 0) anim = "attack_dao";
            node->setAnimation(0, anim, true);
            // Moves the animation to the wanted time by hand. Unscheduling next keeps the frame
            // drawn below from moving it any further.
            node->update(poses[p].time);
            node->unscheduleUpdate();
            scene->addChild(node);
            placed.push_back({node, at});
        }
    }
    // Draws all the nodes at once; the pixels can be read only after this frame.
    director->mainLoop(1.f / 60.f);
    Image img;
    ASSERT_TRUE(director->getRenderer()->readPixels(img));
    for (auto& [node, at] : placed) {
        Rect b = node->getSkeletonBounds();
        EXPECT_GT(b.size.width, 20.f);
        EXPECT_GT(b.size.height, 20.f);
        int drawn = 0;
        // Looks at every second pixel both ways, about a quarter of the box, so 40 hits stand for
        // roughly 160 drawn pixels.
        for (int y = int(b.minY()); y < int(b.maxY()); y += 2)
            for (int x = int(b.minX()); x < int(b.maxX()); x += 2) {
                // Bounds may reach past the stage, where the image has no pixels.
                if (x < 0 || y < 0 || x >= 960 || y >= 640) continue;
                // Scene y grows upwards and image rows run downwards, so y 0 is row 639.
                Color4B px = img.pixel(x, 639 - y);
                // The sum of the three channels can reach 765; above 60 a pixel counts as drawn,
                // and anything near black is taken for background.
                if (px.r + px.g + px.b > 60) ++drawn;
            }
        EXPECT_GT(drawn, 40) << "an actor at " << at.x << "," << at.y << " drew almost nothing";
    }
    // The picture is written only when QUOREL_BINARY_DIR is set; the checks above do not depend on
    // it.
    if (const char* out = std::getenv("QUOREL_BINARY_DIR"))
        director->getRenderer()->saveScreenshot(std::string(out) + "/actor_skeletons.png");
    // The director outlives this test while the stage ends with it, so the renderer is taken away
    // before the reset and before backend goes out of scope.
    director->setRenderer(nullptr);
    director->reset();
}
