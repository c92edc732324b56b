// The shipped tutorial in the shipped level 101, through the level tick: each step that
// asks the player to do something shows where it makes sense, and not before the last
// step has been tried.
#include "../level/LevelFixture.h"

#include <algorithm>
#include <set>

#include "GuidMask.h"
#include "engine/base/UserDefault.h"

namespace {

class GuideInLevel : public LevelFixture {
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        qe::FileUtils::instance().setSearchPaths({}); // the shipped files only
        ForgetGuide();
        qe::UserDefault::instance().reload(); // a first start: every step of the table
        g_pGameinfo->Getssid();
        ASSERT_FALSE(g_pGameinfo->mSsidInfo.mmGuides.empty());
        g_pGameinfo->mUserInfo.mnSceneId = 101;
        OwnItems();
        StartLevel(101);
        ASSERT_NE(g_pGameinfo->mpGuideLayer, nullptr);
        mStart = g_pGameinfo->mpGameLayer->GetStartPoint();
    }
    void TearDown() override
    {
        Stop();
        ForgetGuide();
        g_pGameinfo->mUserInfo.mmItems.clear();
        LevelFixture::TearDown();
    }
    void ForgetGuide()
    {
        SSsidInfo& info = g_pGameinfo->mSsidInfo;
        info.mmGuides.clear();
        info.mmGuideIds.clear();
        info.mmGuideFlags.clear();
        g_pGameinfo->mpGuideLayer = nullptr;
    }
    // A new player's medical kits and big bombs, so the HUD shows their buttons.
    void OwnItems()
    {
        CTable* table = g_pGameinfo->GetTable(CSV_ITEM);
        ASSERT_TRUE(table);
        auto& items = g_pGameinfo->mUserInfo.mmItems;
        items.clear();
        for (int row : {1, 2}) {
            table->mnCurRow = row;
            SItemInfo record;
            record.mnCsvId = table->FieldByName("ID")->AsInt();
            record.mnCount = 2;
            g_pGameinfo->ApplayProperty(&record, table, false);
            items.emplace(record.mnCsvId, record);
        }
    }
    CGameLayer* Level() const { return g_pGameinfo->mpGameLayer; }
    CGuidMask* Mask() const
    {
        if (!g_pGameinfo->mpGuideLayer) return nullptr;
        for (qe::Node* child : g_pGameinfo->mpGuideLayer->getChildren())
            if (auto* mask = dynamic_cast<CGuidMask*>(child)) return mask;
        return nullptr;
    }
    // The step on screen, by its event, or "".
    std::string Shown() const
    {
        CGuidMask* mask = Mask();
        return mask ? mask->mstrEvent : std::string();
    }
    // Completes the step on screen as a touch on its hole would.
    void Done()
    {
        ASSERT_TRUE(Mask());
        Mask()->CompleteStep();
        frames(1);
    }
    qe::Vec2 Ground(float x) const { return {x, mStart.y}; }
    // Keeps every monster but the ones `placed` puts somewhere at least 900 px from the hero,
    // on the ground, away from the pit.
    void Place(const std::function<bool(size_t, CActionPlayer*)>& placed = nullptr)
    {
        const float hx = mpHero->GetPos().x;
        std::vector<CActionPlayer*>& monsters = Level()->GetMonsters();
        for (size_t i = 0; i < monsters.size(); ++i) {
            CActionPlayer* m = monsters[i];
            if (!m || (placed && placed(i, m))) continue;
            m->SetPos(Ground(hx < 1500.f ? 2400.f : 300.f));
        }
    }
    // Plays `n` frames with the hero held at `x` and the monsters placed; stops early when a
    // step shows.
    void Hold(float x, int n, const std::function<bool(size_t, CActionPlayer*)>& placed = nullptr)
    {
        for (int i = 0; i < n && Shown().empty(); ++i) {
            mpHero->SetPos(Ground(x));
            Place(placed);
            frames(1);
        }
    }
    // A soldier of the section put `dx` from the hero.
    std::function<bool(size_t, CActionPlayer*)> Near(std::vector<float> dx)
    {
        return [this, dx](size_t i, CActionPlayer* m) {
            if (i >= dx.size()) return false;
            m->SetPos(Ground(mpHero->GetPos().x + dx[i]));
            return true;
        };
    }
    // Takes the first steps of the level (the move pad at the start, the gun and the fire
    // button on the way) and stands the hero at `x`.
    void ComeTo(float x)
    {
        if (Shown() == "guide_move") Done();
        for (float at = mStart.x; at < x; at += 8.f) {
            if (at > 1560.f && at < 1720.f) continue; // over the pit
            Hold(at, 1);
            if (!Shown().empty()) Done();
        }
        Hold(x, 1);
    }

    qe::Vec2 mStart;
};

TEST_F(GuideInLevel, AtFullHealthWithNoMonsterCloseOnlyTheStepsOfTheWayShow)
{
    std::vector<std::string> shown;
    if (!Shown().empty()) {
        shown.push_back(Shown());
        Done();
    }
    // Walk the first section to the locked arena, stopping now and then.
    for (float x = mStart.x; x < 2450.f; x += 6.f) {
        if (x > 1560.f && x < 1720.f) continue;
        Hold(x, int(x) % 300 < 6 ? 240 : 1);
        if (!Shown().empty()) {
            shown.push_back(Shown());
            Done();
        }
    }
    const std::vector<std::string> way = {"guide_move", "guide_attack", "guide_jump"};
    EXPECT_EQ(shown, way) << "a step that asks for the strike, the kit or the bomb showed with nothing to use it on";
}

TEST_F(GuideInLevel, TheFireStepLeavesTheScreenToTheGunForAWhile)
{
    ComeTo(600.f);
    Hold(660.f, 60);
    ASSERT_EQ(Shown(), "guide_attack");
    Done();
    // The soldier ahead comes on while the gun fires: two seconds of it before anything
    // darkens the screen again.
    Level()->mbAttackHeld = true;
    for (int i = 0; i < 120 && Shown().empty(); ++i) Hold(700.f, 1, Near({300.f - 1.5f * i}));
    Level()->mbAttackHeld = false;
    EXPECT_EQ(Shown(), "") << "a step darkened the screen while the player fired";
}

TEST_F(GuideInLevel, TheKitStepWaitsForAHurtHero)
{
    ComeTo(900.f);
    Hold(900.f, 600);
    EXPECT_EQ(Shown(), "") << "at full health";
    mpHero->mfHp = mpHero->mfHpMax * 0.8f;
    Hold(900.f, 120);
    EXPECT_EQ(Shown(), "") << "a scratch is no reason for a kit";
    mpHero->mfHp = mpHero->mfHpMax * 0.5f;
    Hold(900.f, 2);
    EXPECT_EQ(Shown(), "guide_jiaxue");
}

TEST_F(GuideInLevel, TheStrikeStepWaitsForASoldierUpClose)
{
    ComeTo(900.f);
    Hold(900.f, 300, Near({400.f}));
    EXPECT_EQ(Shown(), "") << "a soldier 400 px away is not up close";
    Hold(900.f, 2, Near({-120.f}));
    EXPECT_EQ(Shown(), "guide_skill");
}

TEST_F(GuideInLevel, TheBombStepWaitsForMonstersAround)
{
    ComeTo(1800.f);
    Hold(1800.f, 300, Near({250.f}));
    EXPECT_EQ(Shown(), "") << "one monster is no crowd for the big bomb";
    Hold(1800.f, 2, Near({250.f, -200.f}));
    EXPECT_EQ(Shown(), "guide_dazhao");
}

TEST_F(GuideInLevel, AStepThatWaitsGivesTheLastOneTimeToBeTried)
{
    ComeTo(1300.f);
    // The jump step on the way to the pit; a soldier comes close right after it.
    Hold(1420.f, 10);
    ASSERT_EQ(Shown(), "guide_jump");
    Done();
    int waited = 0;
    for (; waited < 400 && Shown().empty(); ++waited) Hold(1200.f, 1, Near({100.f}));
    EXPECT_EQ(Shown(), "guide_skill");
    EXPECT_GE(waited, 150) << "the strike step came " << waited << " frames after the jump step";
}

} // namespace
