// The game's actor skeletons (ress/actor, written by the art build): every name the actor states play,
// the aiming convention, and a picture of each to look at.
#include "engine/backend/Backend.h"
#include "engine/base/FileUtils.h"
#include "engine/scene/Director.h"
#include "engine/platform/View.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/skeleton/SkeletonNode.h"
#include "support/GameEnvironmentTest.h"
#include "support/SoftwareStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace qe;

namespace {

std::string actorDir()
{
    const char* res = std::getenv("QUOREL_RESOURCES");
    return std::string(res ? res : ".") + "/ress/actor/";
}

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

// One table of content/data as the game's table reader reads it: a header, two lines for
// people, then data rows; fields split at commas, a quoted field may hold them.
class DataTable {
public:
    explicit DataTable(const std::string& file)
    {
        const char* src = std::getenv("QUOREL_SOURCE");
        std::ifstream in(std::string(src ? src : ".") + "/content/data/" + file, std::ios::binary);
        EXPECT_TRUE(in) << file;
        std::string line;
        for (int n = 0; std::getline(in, line); ++n) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (n == 0) header_ = split(line);
            if (n >= 3 && !line.empty()) rows_.push_back(split(line));
        }
    }
    size_t rows() const { return rows_.size(); }
    std::string at(size_t row, const char* column) const
    {
        const auto c = std::find(header_.begin(), header_.end(), column);
        EXPECT_NE(c, header_.end()) << column;
        const size_t i = size_t(c - header_.begin());
        return c != header_.end() && i < rows_[row].size() ? rows_[row][i] : "";
    }
    // The first row whose column holds `value`, rows() when none does.
    size_t find(const char* column, const std::string& value) const
    {
        size_t r = 0;
        while (r < rows_.size() && at(r, column) != value) ++r;
        return r;
    }

private:
    static std::vector<std::string> split(const std::string& line)
    {
        std::vector<std::string> out(1);
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                out.emplace_back();
            } else {
                out.back() += c;
            }
        }
        return out;
    }
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
};

// The pieces of a "_"-joined list.
std::vector<std::string> pieces(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string p; std::getline(in, p, '_');)
        if (!p.empty()) out.push_back(p);
    return out;
}

struct Actor {
    std::string model;
    std::vector<std::string> animations; // beyond the common ones
    std::vector<std::string> attacks;    // with an "onfire" key
    std::vector<const char*> bones;
    bool big = false; // a boss, drawn smaller
};

void addOnce(std::vector<std::string>& list, const std::string& name)
{
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

// Every rig the tables name: the heroes of data/player_property.csv, who may take any
// weapon of the hub, and the models of data/monster_property.csv with the attacks of the
// monsters standing on them.
const std::vector<Actor>& actors()
{
    static const std::vector<Actor> list = [] {
        std::vector<Actor> out;
        const DataTable heroes("player_property.csv"), models("monster_property.csv"), monsters("monster.csv"),
            equip("equip.csv");
        auto attackOf = [&equip](size_t row) {
            const std::string suffix = equip.at(row, "anim_suffix");
            return equip.at(row, "anim_name") + (suffix.empty() ? "" : "_" + suffix);
        };
        for (size_t h = 0; h < heroes.rows(); ++h) {
            Actor hero{heroes.at(h, "model"), {}, {}, {"tou", "shangbi_zuo", "shejidian", "daoguang"}};
            for (size_t w = 0; w < equip.rows(); ++w) {
                if (std::stoi(equip.at(w, "group")) < 201) continue; // monster attacks
                addOnce(hero.attacks, attackOf(w));
                // A gun's pose suffix carries over to the hero's stance.
                const std::string suffix = equip.at(w, "anim_suffix");
                if (suffix.empty() || std::stoi(equip.at(w, "group")) == 201) continue;
                addOnce(hero.animations, "idle_" + suffix);
                addOnce(hero.animations, "move_" + suffix);
                addOnce(hero.attacks, "shoot_" + suffix);
            }
            // With an empty slot it strikes with the fist and shoots with an empty hand.
            addOnce(hero.attacks, "attack_quan");
            addOnce(hero.attacks, "shoot");
            out.push_back(hero);
        }
        for (size_t p = 0; p < models.rows(); ++p) {
            Actor monster{models.at(p, "model"), {}, {}, {"shejidian"}};
            for (size_t m = 0; m < monsters.rows(); ++m) {
                if (monsters.at(m, "property_id") != models.at(p, "ID")) continue;
                monster.big = monster.big || monsters.at(m, "is_boss") == "1";
                for (const std::string& id : pieces(monsters.at(m, "default_skill"))) {
                    const size_t w = equip.find("ID", id);
                    EXPECT_LT(w, equip.rows()) << "weapon " << id;
                    if (w < equip.rows()) addOnce(monster.attacks, attackOf(w));
                }
            }
            out.push_back(monster);
        }
        return out;
    }();
    return list;
}

// The built rigs, read as the game reads them.
class ActorSkeletons : public GameEnvironmentTest {};

} // namespace

TEST_F(ActorSkeletons, HoldEveryNameTheActorsPlay)
{
    const char* common[] = {"idle", "move", "jumpup", "zhikong", "fangun", "jumpdown", "yingzhi", "death1", "death2"};
    for (const Actor& a : actors()) {
        RefPtr<SkeletonData> data(loadActor(a.model));
        ASSERT_TRUE(data) << a.model;
        EXPECT_FALSE(a.attacks.empty()) << a.model << ": no actor of the tables stands on it";
        for (const char* n : common) {
            const Animation* anim = data->findAnimation(n);
            ASSERT_NE(anim, nullptr) << a.model << " lacks " << n;
            EXPECT_GT(anim->duration, 0.f) << a.model << " " << n;
        }
        for (const std::string& n : a.animations)
            EXPECT_NE(data->findAnimation(n), nullptr) << a.model << " lacks " << n;
        for (const std::string& n : a.attacks) {
            const Animation* anim = data->findAnimation(n);
            ASSERT_NE(anim, nullptr) << a.model << " lacks " << n;
            EXPECT_TRUE(firesOnfire(anim)) << a.model << " " << n << " has no onfire key";
        }
        for (const char* b : a.bones) EXPECT_GE(data->findBoneIndex(b), 0) << a.model << " lacks bone " << b;
        EXPECT_GE(data->findSlotIndex("yingzi_slot"), a.model == "guai_feiji" ? -1 : 0) << a.model;
    }
}

// The hero aims by adding an offset to its gun arm: a negative offset raises the gun, and
// the muzzle's rotation, mirrored (180 - r) when facing right, is the shot's direction.
TEST_F(ActorSkeletons, TheMuzzlePointsWhereTheGunArmAims)
{
    for (const Actor& a : actors()) {
        RefPtr<SkeletonData> data(loadActor(a.model));
        ASSERT_TRUE(data);
        Skeleton skeleton(data.get());
        skeleton.updateWorldTransform();
        Bone* muzzle = skeleton.findBone("shejidian");
        ASSERT_NE(muzzle, nullptr);
        float level = 180.f - muzzle->getWorldRotation();
        EXPECT_NEAR(std::remainder(level, 360.f), 0.f, 25.f) << a.model << ": shoots roughly ahead in its setup pose";
        EXPECT_GT(muzzle->getWorldX(), 0.f) << a.model << ": the muzzle is in front when facing right";
        if (a.model != actors().front().model) continue; // the hero aims
        Bone* arm = skeleton.findBone("shangbi_zuo");
        float y0 = muzzle->getWorldY();
        arm->setRotationOffset(-30.f);
        skeleton.updateWorldTransform();
        EXPECT_GT(muzzle->getWorldY(), y0 + 10.f) << "the gun rises";
        EXPECT_NEAR(std::remainder(180.f - muzzle->getWorldRotation() - level, 360.f), 30.f, 1e-3)
            << "and the shot turns up by the same angle";
    }
}

// Draws every actor in a few poses into a picture (kept for looking at) and checks that
// each pose put pixels where the actor stands.
TEST_F(ActorSkeletons, RenderAsCharacters)
{
    std::string error;
    Director* director = env_.director();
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
    for (size_t i = 0; i < actors().size(); ++i) {
        RefPtr<SkeletonData> data(loadActor(actors()[i].model));
        ASSERT_TRUE(data);
        for (size_t p = 0; p < std::size(poses); ++p) {
            SkeletonNode* node = SkeletonNode::createWithData(data.get());
            Vec2 at{110.f + 185.f * float(i), 520.f - 150.f * float(p)};
            node->setPosition(at);
            node->setScale(actors()[i].big ? 0.55f : 0.9f);
            if (p == 1) node->setScaleX(-node->getScaleX()); // one row faces left
            std::string anim = poses[p].animation;
            if (anim == "attack") anim = actors()[i].attacks.front();
            node->setAnimation(0, anim, true);
            node->update(poses[p].time);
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
                if (x < 0 || y < 0 || x >= 960 || y >= 640) continue;
                Color4B px = img.pixel(x, 639 - y);
                if (px.r + px.g + px.b > 60) ++drawn;
            }
        EXPECT_GT(drawn, 40) << "an actor at " << at.x << "," << at.y << " drew almost nothing";
    }
    if (const char* out = std::getenv("QUOREL_BINARY_DIR"))
        director->getRenderer()->saveScreenshot(std::string(out) + "/actor_skeletons.png");
    director->setRenderer(nullptr);
    director->reset();
}
