// Every weapon's bullet, trail and hit drawn side by side, a few frames into their timelines:
// each must put its own picture on screen, not an empty or borrowed one. The sheet is kept in
// test-output/weapons/effects.png for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CEffect.h"
#include "GameInfo.h"
#include "Table.h"
#include "actors/ActorsFixture.h"
#include "engine/backend/Backend.h"
#include "engine/image/Image.h"
#include "engine/platform/Platform.h"
#include "engine/platform/View.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Layer.h"

namespace {

class EffectSheet : public ActorsFixture {};

struct Row {
    int id = 0;
    std::string bullet, trail, hit;
};

TEST_F(EffectSheet, EveryWeaponDrawsItsOwnBulletAndHit)
{
    CTable* property = g_pGameinfo->GetTable(CSV_EQUIP_PROPERTY);
    ASSERT_TRUE(property);
    std::vector<Row> rows;
    for (property->mnCurRow = 1; property->mnCurRow <= property->mnRowCount; property->Next())
        rows.push_back({property->FieldByName("ID")->AsInt(), property->FieldByName("bullet_res")->AsString(),
                        property->FieldByName("trail_res")->AsString(), property->FieldByName("hit_res")->AsString()});
    std::string ids;
    for (const Row& r : rows) ids += std::to_string(r.id) + " ";
    ASSERT_GE(rows.size(), 18u) << ids;

    // No two weapons share a bullet, trail or hit file.
    std::map<std::string, int> owner;
    for (const Row& r : rows)
        for (const std::string* name : {&r.bullet, &r.trail, &r.hit})
            if (!name->empty()) {
                auto [it, fresh] = owner.emplace(*name, r.id);
                EXPECT_TRUE(fresh) << *name << " is used by weapons " << it->second << " and " << r.id;
            }

    // A row of four cells for every four weapons.
    const int width = 1136, cols = 4, cellW = width / cols, cellH = 128;
    const int height = std::max(640, int((rows.size() + cols - 1) / cols) * cellH);
    qe::BackendConfig config;
    config.render = qe::RenderMode::Software;
    config.width = width;
    config.height = height;
    std::string error;
    auto backend = qe::Backend::create(config, error);
    ASSERT_TRUE(backend) << error;
    qe::View* view = qe::View::createWithRect("Quorel", qe::Rect(0, 0, float(width), float(height)));
    director_->setView(view);
    director_->setDesignResolutionSize(float(width), float(height), qe::ResolutionPolicy::NoBorder);
    director_->setRenderer(backend->getRenderer());
    scene_->addChild(qe::LayerColor::create(qe::Color4B{106, 122, 138, 255}, float(width), float(height)), -1);

    // Top-left corner of each weapon's cell (y up); the bullet sits on the left, the hit on the right.
    auto corner = [&](size_t i) { return qe::Vec2(float(i % cols * cellW), float(height - (i / cols + 1) * cellH)); };
    // The looping ones are ours to stop, as a bullet stops its own.
    std::vector<CCEffect*> looping;
    for (size_t i = 0; i < rows.size(); ++i) {
        const qe::Vec2 c = corner(i);
        if (!rows[i].bullet.empty())
            if (CCEffect* e = CCEffect::LoadFile(("ress/effect/" + rows[i].bullet + ".ccbi").c_str(), scene_)) {
                // The flame jet reaches 260 along +x: from the cell's edge it ends before the next cell.
                e->StartAtPos(qe::Vec2(c.x + (rows[i].id == 202 ? 12 : 90), c.y + cellH / 2), true);
                looping.push_back(e);
            }
        if (!rows[i].trail.empty())
            if (CCEffect* e = CCEffect::LoadFile(("ress/effect/" + rows[i].trail + ".plist").c_str(), scene_)) {
                e->StartAtPos(qe::Vec2(c.x + 70, c.y + cellH / 2), true);
                looping.push_back(e);
            }
    }
    frames(20);
    for (size_t i = 0; i < rows.size(); ++i) {
        const qe::Vec2 c = corner(i);
        CCEffect* e = CCEffect::LoadFile(("ress/effect/" + rows[i].hit + ".ccbi").c_str(), scene_);
        ASSERT_TRUE(e) << rows[i].hit;
        e->StartAtPos(qe::Vec2(c.x + 210, c.y + cellH / 2), false);
    }
    frames(7);
    backend->getRenderer()->requestCapture();
    frames(1);
    qe::Image shot;
    const bool drawn = backend->getRenderer()->readPixels(shot);
    for (CCEffect* e : looping) e->StopAnim(true);
    director_->setRenderer(nullptr);
    director_->setView(nullptr);
    ASSERT_TRUE(drawn);
    if (const char* bin = std::getenv("QUOREL_BINARY_DIR")) {
        const auto dir = std::filesystem::path(bin) / "test-output" / "weapons";
        std::filesystem::create_directories(dir);
        qe::platform()->savePng(shot, (dir / "effects.png").string(), error);
    }

    // The ink outline of the pictures: near-black pixels in each half of a cell that has an
    // effect there (the glows and particles alone have none).
    auto inked = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = &shot.pixels[size_t((y * shot.width + x) * 4)];
                n += p[0] < 60 && p[1] < 50 && p[2] < 60;
            }
        return n;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const int x = int(i % cols) * cellW, y = int(i / cols) * cellH; // image rows go down
        if (!rows[i].bullet.empty()) {
            EXPECT_GT(inked(x, y, x + cellW / 2, y + cellH), 10) << "weapon " << rows[i].id << ": " << rows[i].bullet;
        }
        EXPECT_GT(inked(x + cellW / 2, y, x + cellW, y + cellH), 10) << "weapon " << rows[i].id << ": " << rows[i].hit;
    }
}

} // namespace
