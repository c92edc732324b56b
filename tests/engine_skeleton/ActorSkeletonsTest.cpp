// The game's actor skeletons (ress/actor, written by the art build): every name the actor states play,
// the aiming convention, and a picture of each to look at.
#include "support/GameEnvironmentTest.h"
#include "engine/backend/Backend.h"
#include "engine/base/FileUtils.h"
#include "engine/scene/Director.h"
#include "engine/platform/View.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/skeleton/SkeletonNode.h"
#include "support/SoftwareStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace qe;

namespace {

// Without QUOREL_RESOURCES the actors are looked for under the working folder.
std::string actorDir()
{
    const char* res = std::getenv("QUOREL_RESOURCES");
    return std::string(res ? res : ".") + "/ress/actor/";
}

// Gives null after reporting the reason. The check is an EXPECT because an ASSERT cannot be used
// in a function that returns a value, so callers test the pointer themselves.
SkeletonData* loadActor(const std::string& model)
{
    std::string error;
    SkeletonData* d =
        SkeletonData::createFromFiles(actorDir() + model + ".json", actorDir() + model + ".atlas", 1.f, error);
    EXPECT_NE(d, nullptr) << error;
    return d;
}

// One key with exactly this name is enough, at any time in the animation.
bool firesOnfire(const Animation* a)
{
    for (const AnimationEvent& e : a->events)
        if (e.name() == "onfire") return true;
    return false;
}

// The cells of a shipped table, read from its source (a name row, two rows for people, then
// data rows), one map of column to text per row.
std::vector<std::map<std::string, std::string>> Rows(const std::string& table)
{
    // Tables come from the source folder and skeletons from the resource folder, so the tests
    // depend on two variables.
    const char* src = std::getenv("QUOREL_SOURCE");
    std::ifstream in(std::string(src ? src : ".") + "/content/data/" + table, std::ios::binary);
    EXPECT_TRUE(in) << table << " cannot be read (QUOREL_SOURCE)";
    std::vector<std::string> header;
    std::vector<std::map<std::string, std::string>> rows;
    std::string line;
    for (int n = 0; std::getline(in, line); ++n) {
        // getline leaves the carriage return of a CRLF line, which would otherwise become part of
        // the last cell or column name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells(1);
        bool quoted = false;
        for (char c : line) {
            // Quotes switch quoting on and off and are dropped themselves: 1,"a,b",2 gives the
            // three cells 1 and a,b and 2. A cell cannot run over a line end.
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted)
                cells.emplace_back();
            else
                cells.back() += c;
        }
        if (n == 0) header = cells;
        if (n < 3 || line.empty()) continue;
        std::map<std::string, std::string>& row = rows.emplace_back();
        // A row shorter than the header lacks the keys of its last columns: at() throws for those,
        // while [] gives an empty text.
        for (size_t i = 0; i < header.size() && i < cells.size(); ++i) row[header[i]] = cells[i];
    }
    EXPECT_FALSE(rows.empty()) << table << " has no rows";
    return rows;
}

// Cuts a list such as "12_15_" into 12 and 15. Empty items are dropped, so an empty cell gives no
// items.
std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> out;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, '_');)
        if (!item.empty()) out.push_back(item);
    return out;
}

struct Actor {
    std::string model;
    bool hero = false, flies = false;
    float height = 0;
    std::set<std::string> animations; // beyond the common ones
    std::set<std::string> attacks;    // with an "onfire" key
    // Bare pointers, which is fine for the string literals put here but not for text read from a
    // table.
    std::vector<const char*> bones;
};

// Every actor the tables name, with the animations their weapons play: the hero's weapons
// (group 201 and up) each an attack plus its pose's idle and move, a monster's skills their
// attacks.
const std::vector<Actor>& actors()
{
    // Built once, at the first call, and then shared. A table that fails its checks is therefore
    // reported in whichever test asks first.
    static const std::vector<Actor> list = [] {
        std::map<std::string, std::map<std::string, std::string>> weapons;
        for (auto& row : Rows("equip.csv")) weapons[row["ID"]] = row;
        // Puts the underscore in front only when there is a suffix: "x" becomes "_x", while an
        // empty or absent one stays empty, so that the plain name is used.
        auto suffixOf = [](const std::map<std::string, std::string>& w) {
            const std::string s = w.count("anim_suffix") ? w.at("anim_suffix") : "";
            return s.empty() ? s : "_" + s;
        };
        std::vector<Actor> out;
        for (auto& row : Rows("player_property.csv")) {
            Actor hero;
            hero.model = row["model"];
            hero.hero = true;
            // stof throws on an empty cell or one that is not a number, which ends the test that
            // called first.
            hero.height = std::stof(row["high"]);
            for (const auto& [id, w] : weapons) {
                // The group is compared as text, and any weapon of another group counts as one the
                // hero can hold.
                if (w.at("group") == "100") continue; // the monsters' attacks
                const std::string suffix = suffixOf(w);
                hero.attacks.insert(w.at("anim_name") + suffix);
                if (!suffix.empty()) hero.animations.insert({"idle" + suffix, "move" + suffix});
            }
            hero.attacks.insert("shoot"); // a gun without a pose of its own
            hero.bones = {"tou", "shangbi_zuo", "shejidian", "daoguang"};
            out.push_back(hero);
        }
        const auto monsters = Rows("monster.csv");
        for (auto& row : Rows("monster_property.csv")) {
            Actor monster;
            monster.model = row["model"];
            monster.flies = row["bodytype"] == "1";
            monster.height = std::stof(row["high"]);
            for (const auto& m : monsters) {
                // Several monsters may share one property row and so one model; the set gathers
                // the attacks of them all and keeps each name once.
                if (m.at("property_id") != row["ID"]) continue;
                for (const auto& skill : Split(m.at("default_skill"))) {
                    EXPECT_TRUE(weapons.count(skill)) << "monster " << m.at("ID") << " has no skill " << skill;
                    // For an unknown skill [] would add an empty row to the weapons and give the
                    // monster an attack without a name, so it is reported and left out.
                    if (weapons.count(skill))
                        monster.attacks.insert(weapons[skill]["anim_name"] + suffixOf(weapons[skill]));
                }
            }
            monster.bones = {"shejidian"};
            out.push_back(monster);
        }
        return out;
    }();
    return list;
}

} // namespace

class ActorSkeletons : public GameEnvironmentTest {};

TEST_F(ActorSkeletons, HoldEveryNameTheActorsPlay)
{
    std::string error;
    ASSERT_TRUE(Backend::installPlatform(error)) << error;
    const char* common[] = {"idle", "move", "jumpup", "zhikong", "fangun", "jumpdown", "yingzhi", "death1", "death2"};
    // Keeps the test from passing on empty tables, where the loop below would check nothing.
    ASSERT_GE(actors().size(), 5u) << "the hero and four monsters";
    for (const Actor& a : actors()) {
        RefPtr<SkeletonData> data(loadActor(a.model));
        ASSERT_TRUE(data) << a.model;
        for (const char* n : common) {
            const Animation* anim = data->findAnimation(n);
            ASSERT_NE(anim, nullptr) << a.model << " lacks " << n;
            EXPECT_GT(anim->duration, 0.f) << a.model << " " << n;
        }
        for (const auto& n : a.animations) EXPECT_NE(data->findAnimation(n), nullptr) << a.model << " lacks " << n;
        EXPECT_FALSE(a.attacks.empty()) << a.model;
        for (const auto& n : a.attacks) {
            const Animation* anim = data->findAnimation(n);
            // This ends the test, because the next line reads through the pointer.
            ASSERT_NE(anim, nullptr) << a.model << " lacks " << n;
            EXPECT_TRUE(firesOnfire(anim)) << a.model << " " << n << " has no onfire key";
        }
        for (const char* b : a.bones) EXPECT_GE(data->findBoneIndex(b), 0) << a.model << " lacks bone " << b;
        // A flyer casts no shadow on the ground under it; the rest stand on theirs.
        if (!a.flies) {
            EXPECT_GE(data->findSlotIndex("yingzi_slot"), 0) << a.model;
        }
    }
}

// The hero aims by adding an offset to its gun arm: a negative offset raises the gun, and
// the muzzle's rotation, mirrored (180 - r) when facing right, is the shot's direction.
TEST_F(ActorSkeletons, TheMuzzlePointsWhereTheGunArmAims)
{
    std::string error;
    ASSERT_TRUE(Backend::installPlatform(error)) << error;
    for (const Actor& a : actors()) {
        RefPtr<SkeletonData> data(loadActor(a.model));
        ASSERT_TRUE(data);
        Skeleton skeleton(data.get());
        skeleton.updateWorldTransform();
        Bone* muzzle = skeleton.findBone("shejidian");
        ASSERT_NE(muzzle, nullptr);
        // The muzzle's rotation is mirrored to give the direction of the shot when facing right: a
        // rotation of 170 is a shot 10 degrees above level.
        float level = 180.f - muzzle->getWorldRotation();
        // remainder brings the angle into -180 to 180, so that 359 counts as 1 degree off and not
        // as 359.
        EXPECT_NEAR(std::remainder(level, 360.f), 0.f, 25.f) << a.model << ": shoots roughly ahead in its setup pose";
        EXPECT_GT(muzzle->getWorldX(), 0.f) << a.model << ": the muzzle is in front when facing right";
        // Only the hero is sure to have the arm bone; for a monster the tables ask for just the
        // muzzle.
        if (!a.hero) continue;
        Bone* arm = skeleton.findBone("shangbi_zuo");
        float y0 = muzzle->getWorldY();
        arm->setRotationOffset(-30.f);
        skeleton.updateWorldTransform();
        EXPECT_GT(muzzle->getWorldY(), y0 + 10.f) << "the gun rises";
        // With a muzzle at 180 the level is 0; the offset of -30 turns it to 150, and 180 - 150 -
        // 0 is the 30 expected.
        EXPECT_NEAR(std::remainder(180.f - muzzle->getWorldRotation() - level, 360.f), 30.f, 1e-3)
            << "and the shot turns up by the same angle";
    }
}

// Draws every actor in a few poses into a picture (kept for looking at) and checks that
// each pose put pixels where the actor stands.
TEST_F(ActorSkeletons, RenderAsCharacters)
{
    std::string error;
    ASSERT_TRUE(Backend::installPlatform(error)) << error;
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
    const Pose poses[] = {{"idle", 0.f}, {"move", 0.15f}, {"attack", 0.3f}, {"death1", 0.4f}};
    std::vector<std::pair<SkeletonNode*, Vec2>> placed;
    // Up to four actors stand 185 apart; more share 850 pixels. Five are 170 apart, from x 110 to
    // 790, inside the 960 of the stage.
    const float step = std::min(185.f, 850.f / float(actors().size()));
    for (size_t i = 0; i < actors().size(); ++i) {
        const Actor& actor = actors()[i];
        RefPtr<SkeletonData> data(loadActor(actor.model));
        ASSERT_TRUE(data);
        for (size_t p = 0; p < std::size(poses); ++p) {
            SkeletonNode* node = SkeletonNode::createWithData(data.get());
            // One column for each actor and one row for each pose, with the feet at y 520, 370,
            // 220 and 70.
            Vec2 at{110.f + step * float(i), 520.f - 150.f * float(p)};
            node->setPosition(at);
            // An actor 200 high is drawn at 0.6, which makes it 120; one below about 133 stays at
            // 0.9.
            node->setScale(std::min(0.9f, 120.f / actor.height)); // a row is 150 high
            if (p == 1) node->setScaleX(-node->getScaleX());      // one row faces left
            std::string anim = poses[p].animation;
            if (anim == "attack") anim = *actor.attacks.begin();
            node->setAnimation(0, anim, true);
            node->update(poses[p].time);
            // The pose was set by the one update above. Left scheduled, the node would move on
            // when the main loop runs, and the picture would show another moment.
            node->unscheduleUpdate();
            scene->addChild(node);
            placed.push_back({node, at});
        }
    }
    director->mainLoop(1.f / 60.f);
    Image img;
    ASSERT_TRUE(director->getRenderer()->readPixels(img));
    for (auto& [node, at] : placed) {
        Rect b = node->getSkeletonBounds();
        EXPECT_GT(b.size.width, 20.f);
        EXPECT_GT(b.size.height, 20.f);
        int drawn = 0;
        for (int y = int(b.minY()); y < int(b.maxY()); y += 2)
            for (int x = int(b.minX()); x < int(b.maxX()); x += 2) {
                // Bounds may reach past the stage, and those points have no pixel.
                if (x < 0 || y < 0 || x >= 960 || y >= 640) continue;
                // Scene y grows upwards and image rows count down from the top, so y 0 is row 639.
                Color4B px = img.pixel(x, 639 - y);
                // Near-black pixels do not count as drawn. As only every second pixel each way is
                // looked at, 40 hits stand for about 160 pixels.
                if (px.r + px.g + px.b > 60) ++drawn;
            }
        EXPECT_GT(drawn, 40) << "an actor at " << at.x << "," << at.y << " drew almost nothing";
    }
    // The picture is an extra: without the variable none is written, and the result of saving is
    // not checked.
    if (const char* out = std::getenv("QUOREL_BINARY_DIR"))
        director->getRenderer()->saveScreenshot(std::string(out) + "/actor_skeletons.png", error);
    // The renderer is taken from the director while the backend, a local of this test, still
    // exists.
    director->setRenderer(nullptr);
    director->reset();
}
