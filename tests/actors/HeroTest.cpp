// The hero: its build from the player table, aiming, the shadow, the HUD, revival, and
// the game-wide services around it.
#include <json/value.h>

#include <cmath>

#include "ActorWorld.h"
#include "FSM_Jump.h"
#include "FSM_Move.h"
#include "HeroNew.h"
#include "UIGameLayer.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/LabelBMFont.h"
#include "engine/ui/ProgressTimer.h"

namespace {

// Adds the hero and listed monsters to the actor world. The hero is not among the actors that Step
// ticks, so tests move it with HeroFrames.
class HeroTest : public ActorWorld {
protected:
    void SetUp() override
    {
        ActorWorld::SetUp();
        if (IsSkipped()) return;
        AddHero();
    }
    void TearDown() override
    {
        if (g_pGameinfo) {
            g_pGameinfo->mnGatherCoins = 0;
            g_pGameinfo->mnHeroDeaths = 0;
        }
        if (layer_) {
            // Gives back the reference Monster took for the list. This has to come before the base
            // TearDown, which empties the list without releasing.
            for (CActionPlayer* m : layer_->mvMonsters) m->release();
            layer_->mvMonsters.clear();
        }
        RemoveHero();
        ActorWorld::TearDown();
    }
    // The monster has two references: one for owned_, taken by Spawn, and one for the level's
    // monster list. Code that removes it early has to give back both.
    TestActor* Monster(float x, float y)
    {
        TestActor* m = Spawn(x, COBY_MONSTER, y);
        m->mpBody->SetType(b2_kinematicBody); // stays where it is put
        m->retain();
        layer_->mvMonsters.push_back(m);
        return m;
    }
    void HeroFrames(int n)
    {
        for (int i = 0; i < n; ++i) {
            Step(1);
            // The same order as Step uses for the other actors, body first and then the actor. The
            // body is tested each frame because the hero may have none.
            if (hero_->mpBody) hero_->CActionPlayer::Tick(hero_->mpBody, 1.f / 60.f);
            hero_->Tick(1.f / 60.f);
        }
    }
    // The bone's position is relative to the skeleton, so its x is multiplied by the skeleton's x
    // scale, which mirrors it when the hero faces left. Aim angles are measured from this point,
    // not from the hero's position.
    qe::Vec2 Shoulder() const
    {
        const float f = hero_->mpSkeleton->getScaleX();
        return hero_->GetPos() + qe::Vec2(hero_->mpArmBone->getWorldX() * f, hero_->mpArmBone->getWorldY());
    }
    // The HUD with the widgets the hero writes.
    CUIGameLayer* Hud()
    {
        CUIGameLayer::Attach(scene_);
        CUIGameLayer* hud = g_pGameinfo->mpUIGameLayer;
        EXPECT_TRUE(hud && hud->mpBloodText && hud->mpMoneyLabel && hud->mpBloodBar && hud->mpTimeLabel);
        return hud;
    }
};

TEST_F(HeroTest, BuiltFromThePlayerTable)
{
    std::string error;
    EXPECT_EQ(hero_->mSize, qe::Vec2(60, 130));
    // The expected speed is 7.32.
    EXPECT_FLOAT_EQ(hero_->mfRunSpeed, 12.2f * 0.6f);
    EXPECT_FALSE(hero_->mbAI);
    EXPECT_TRUE(hero_->mbNoHurt);
    EXPECT_EQ(hero_->mnCobyType, COBY_HERO);
    EXPECT_TRUE(hero_->mpHeadBone && hero_->mpArmBone && hero_->mpShadowSlot);
    EXPECT_TRUE(hero_->IsLiving());
    // Ids 2 and 0 make no hero.
    EXPECT_EQ(CHeroNew::create(2, error), nullptr) << error;
    EXPECT_EQ(CHeroNew::create(0, error), nullptr) << error;
}

TEST_F(HeroTest, HitsShowNumbersButNeverMakeTheHeroFlinch)
{
    ASSERT_TRUE(CFSM_Move(hero_).Attach());
    hero_->BeAttack(100.f, 0, 0);
    EXPECT_FLOAT_EQ(hero_->mfHp, 400.f);
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_MOVE);
}

TEST_F(HeroTest, TheArmTurnsTowardTheNearestMonsterAheadTwoDegreesAFrame)
{
    hero_->SetDir(1.f);
    HeroFrames(1);
    // If distance alone decided, this one would be the target.
    Monster(-300, 65.5f); // behind, nearer
    TestActor* ahead = Monster(600, 65.5f + 200);
    HeroFrames(1);
    const qe::Vec2 d = ahead->GetPos() - Shoulder();
    const float target = -std::atan2(d.y, d.x) * 57.29578f; // facing right: negated
    ASSERT_LT(std::fabs(target), 45.f);
    EXPECT_NEAR(hero_->AimAngle(), target, 0.01f);
    // One step per frame, the head at half the rate.
    const float arm = hero_->mpArmBone->getRotationOffset();
    const float head = hero_->mpHeadBone->getRotationOffset();
    HeroFrames(1);
    EXPECT_NEAR(hero_->mpArmBone->getRotationOffset() - arm, target < 0 ? -2.f : 2.f, 1e-4f);
    EXPECT_NEAR(hero_->mpHeadBone->getRotationOffset() - head, target < 0 ? -1.f : 1.f, 1e-4f);
    // 40 frames allow 80 degrees of turning, more than the 45 the cone can ask for, so the arm has
    // arrived whatever the start.
    HeroFrames(40);
    EXPECT_NEAR(hero_->mpArmBone->getRotationOffset(), hero_->AimAngle(), 0.01f);
    EXPECT_NEAR(hero_->mpArmBone->getRotationOffset(), target, 0.5f);
}

TEST_F(HeroTest, OnlyTheConeOfFortyFiveDegreesCounts)
{
    struct Case {
        float degrees; // from the facing, counter-clockwise
        float distance;
        bool aimed;
    };
    // The cases sit on both sides of each limit: 44 and 46 degrees for the cone, 649 and 651 for
    // the reach. The last one is close but directly behind.
    const Case cases[] = {
        {0.f, 300.f, true},    {44.f, 300.f, true}, {-44.f, 300.f, true}, {46.f, 300.f, false},  {60.f, 300.f, false},
        {-60.f, 300.f, false}, {10.f, 649.f, true}, {10.f, 651.f, false}, {180.f, 100.f, false},
    };
    for (float facing : {1.f, -1.f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(facing) + " " + std::to_string(c.degrees) + " at " +
                         std::to_string(c.distance));
            hero_->SetDir(facing);
            // Shoulder reads bone positions, which have to be brought up to date after the change
            // of direction.
            hero_->mpSkeleton->updateWorldTransform();
            const float a = c.degrees / 57.29578f;
            // The facing flips only x, so the same angle means the same height above the line of
            // sight on either side.
            const qe::Vec2 at = Shoulder() + qe::Vec2(facing * std::cos(a) * c.distance, std::sin(a) * c.distance);
            TestActor* m = Monster(at.x, at.y);
            m->SetPos(at);
            // Facing right the angle is negated; facing left the signed angle from the
            // facing already runs the other way: a monster above ahead is negative both ways.
            const float expected = c.aimed ? -c.degrees : 0.f;
            EXPECT_NEAR(hero_->AimAngle(), expected, 0.05f);
            // Taken off the list before its references go, so the next case aims at its own
            // monster alone.
            layer_->mvMonsters.clear();
            m->release();
            Drop(m);
        }
    }
}

TEST_F(HeroTest, ANearerMonsterOutsideTheConeDoesNotHideOneInside)
{
    hero_->SetDir(1.f);
    hero_->mpSkeleton->updateWorldTransform();
    const qe::Vec2 s = Shoulder();
    TestActor* above = Monster(s.x + 50, s.y + 150); // ~72 degrees, near
    // About 11 degrees and 510 away, inside both the cone and the reach. Choosing the nearest
    // first and testing its angle afterwards would find no target here.
    TestActor* inside = Monster(s.x + 500, s.y + 100);
    above->SetPos(qe::Vec2(s.x + 50, s.y + 150));
    inside->SetPos(qe::Vec2(s.x + 500, s.y + 100));
    EXPECT_NEAR(hero_->AimAngle(), -std::atan2(100.f, 500.f) * 57.29578f, 0.05f);
    // A dead monster is never aimed at.
    inside->BeAttack(1e6f, 0, 0);
    EXPECT_FLOAT_EQ(hero_->AimAngle(), 0.f);
}

TEST_F(HeroTest, WithoutATargetTheArmSwingsBackToZero)
{
    hero_->mpArmBone->setRotationOffset(-9.f);
    hero_->mpHeadBone->setRotationOffset(0.f);
    Monster(0, 65.5f + 600); // straight above: outside the cone
    HeroFrames(1);
    EXPECT_NEAR(hero_->mpArmBone->getRotationOffset(), -7.f, 1e-4f);
    // The arm goes from -7 over -5, -3 and -1 to 0, the last step cut short so it does not
    // overshoot. The head turns by half of what the arm really turned, 1 + 1 + 1 + 1 + 0.5 = 4.5.
    HeroFrames(4);
    EXPECT_NEAR(hero_->mpArmBone->getRotationOffset(), 0.f, 1e-4f);
    EXPECT_NEAR(hero_->mpHeadBone->getRotationOffset(), 4.5f, 1e-4f);
}

TEST_F(HeroTest, TheShadowGoesInTheAirAndComesBackOnLanding)
{
    HeroFrames(5);
    EXPECT_FLOAT_EQ(hero_->mpShadowSlot->color.a, 1.f);
    ASSERT_TRUE(CFSM_Jump(hero_).Attach());
    HeroFrames(10);
    EXPECT_FALSE(hero_->mbOnGround);
    EXPECT_FLOAT_EQ(hero_->mpShadowSlot->color.a, 0.f);
    // The jump phase returns to 0 on landing. The bound of 200 frames keeps a jump that never
    // lands from hanging the test.
    for (int i = 0; i < 200 && hero_->mnJumpPhase; ++i) HeroFrames(1);
    HeroFrames(1);
    EXPECT_FLOAT_EQ(hero_->mpShadowSlot->color.a, 1.f);
}

TEST_F(HeroTest, HealthAndMoneyOnTheHud)
{
    CUIGameLayer* hud = Hud();
    hero_->UpdateBloodBar();
    EXPECT_EQ(hud->mpBloodText->getString(), "500/500");
    EXPECT_FLOAT_EQ(hud->mpBloodBar->getPercentage(), 100.f);
    hero_->BeAttack(125.4f, 0, 0);
    // 374.6 points are left. The text shows a whole number, while the bar keeps the fraction at
    // 74.92 percent.
    EXPECT_EQ(hud->mpBloodText->getString(), "375/500");
    EXPECT_NEAR(hud->mpBloodBar->getPercentage(), 374.6f / 5.f, 0.01f);
    // More damage than health is left: both displays stop at zero and show nothing negative.
    hero_->BeAttack(1000.f, 0, 0);
    EXPECT_EQ(hud->mpBloodText->getString(), "0/500");
    EXPECT_FLOAT_EQ(hud->mpBloodBar->getPercentage(), 0.f);

    hero_->UpdateMoney(0);
    EXPECT_EQ(hud->mpMoneyLabel->getString(), "0");
    // Amounts are added to a running total, 0 + 25 + 7 = 32.
    hero_->UpdateMoney(25);
    hero_->UpdateMoney(-5); // ignored
    hero_->UpdateMoney(7);
    EXPECT_EQ(hud->mpMoneyLabel->getString(), "32");
    EXPECT_EQ(g_pGameinfo->mnGatherCoins, 32);
}

TEST_F(HeroTest, DeathCountsAndRevivalStandsTheHeroUpAgain)
{
    CUIGameLayer* hud = Hud();
    // Dying in mid-jump leaves the most to undo: a stack of states, a jump phase and a hero off
    // the ground.
    ASSERT_TRUE(CFSM_Jump(hero_).Attach());
    hero_->BeAttack(600.f, 0, 0);
    EXPECT_FALSE(hero_->IsLiving());
    HeroFrames(60);
    EXPECT_EQ(g_pGameinfo->mnHeroDeaths, 1);
    hero_->Revival();
    EXPECT_TRUE(hero_->IsLiving());
    EXPECT_FLOAT_EQ(hero_->mfHp, 500.f);
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_IDLE);
    // Only the idle state remains, with nothing from before the death beneath it to fall back to.
    EXPECT_EQ(hero_->mpState->mpOld, nullptr);
    EXPECT_EQ(hero_->mnJumpPhase, 0);
    EXPECT_TRUE(hero_->mbOnGround);
    EXPECT_EQ(hud->mpBloodText->getString(), "500/500");
    EXPECT_TRUE(CFSM_Move(hero_).Attach());
}

TEST_F(HeroTest, TheHudIsKeptAcrossScenesUntilDestroyed)
{
    CUIGameLayer::Attach(scene_);
    CUIGameLayer* hud = g_pGameinfo->mpUIGameLayer;
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->getParent(), scene_);
    // False takes the HUD off its scene but keeps the object, and true destroys it.
    CUIGameLayer::Detach(false);
    frames(2);
    EXPECT_EQ(g_pGameinfo->mpUIGameLayer, hud);
    EXPECT_EQ(hud->getParent(), nullptr);
    // The next section's scene (the level stays in this one for the rest of the test).
    qe::Scene* next = qe::Scene::create();
    next->retain();
    CUIGameLayer::Attach(next);
    frames(2);
    EXPECT_EQ(g_pGameinfo->mpUIGameLayer, hud);
    EXPECT_EQ(hud->getParent(), next);
    // Moving between scenes must not add references, or the HUD would survive its destruction.
    EXPECT_EQ(hud->referenceCount(), 1);
    CUIGameLayer::Detach(false);
    // Destroying works on a HUD that is already off its scene, and the next Attach then builds a
    // new one.
    CUIGameLayer::Detach(true);
    EXPECT_EQ(g_pGameinfo->mpUIGameLayer, nullptr);
    CUIGameLayer::Attach(next);
    EXPECT_NE(g_pGameinfo->mpUIGameLayer, nullptr);
    CUIGameLayer::Detach(true);
    next->release();
}

TEST_F(HeroTest, TheClockShowsHoursMinutesAndSeconds)
{
    CUIGameLayer* hud = Hud();
    // 3725.9 s is 1 h, 2 min and 5 s with the fraction dropped, so 59.99 does not round up to a
    // minute. Negative time shows as zero, and 100 hours take a third digit instead of wrapping.
    const std::pair<float, const char*> cases[] = {
        {3725.9f, "01`02`05"}, {59.99f, "00`00`59"}, {0.f, "00`00`00"}, {-3.f, "00`00`00"}, {360000.f, "100`00`00"},
    };
    for (const auto& [left, text] : cases) {
        g_pGameinfo->mfTimeLeft = left;
        g_pGameinfo->UpdateShowTime();
        EXPECT_EQ(hud->mpTimeLabel->getString(), text) << left;
    }
}

TEST_F(HeroTest, TheReserveWeaponIsTheFirstFittedOutsideSlotZero)
{
    auto& equips = g_pGameinfo->mUserInfo.mmEquips;
    const auto saved = equips;
    auto weapon = [](int csv, int slot, bool fitted) {
        SItemInfo r;
        r.mnCsvId = csv;
        r.mnSlotNo = slot;
        r.mbFitted = fitted;
        return r;
    };
    g_pGameinfo->ReserveUserEquip(); // no HUD: nothing to do, nothing breaks
    CUIGameLayer* hud = Hud();
    equips.clear();
    // Only 102 qualifies: 201 is fitted but in slot 0, and 101 is in slot 1 but not fitted.
    equips[201] = weapon(201, 0, true);
    equips[102] = weapon(102, 2, true);
    equips[101] = weapon(101, 1, false);
    g_pGameinfo->ReserveUserEquip();
    ASSERT_TRUE(hud->mpCurrWeapon);
    EXPECT_EQ(hud->mpCurrWeapon->mnCsvId, 102);
    // Cleared by hand so that the next call shows whether it picks anything once 102 is gone.
    hud->mpCurrWeapon = nullptr;
    equips.erase(102);
    g_pGameinfo->ReserveUserEquip();
    EXPECT_EQ(hud->mpCurrWeapon, nullptr);
    equips = saved;
}

TEST_F(HeroTest, TheLoginBuildsTheHeroWithItsHitPoints)
{
    Json::Value reply;
    reply["n_csv_id"] = 1;
    reply["n_hp_max"] = 750;
    // InitHeroInfo drops the hero it finds here, and this one is still owned by the fixture.
    g_pGameinfo->mUserInfo.mpHero = nullptr; // the fixture's hero is the fixture's
    g_pGameinfo->InitHeroInfo(reply);
    CActionPlayer* first = g_pGameinfo->mUserInfo.mpHero;
    ASSERT_TRUE(first);
    EXPECT_NE(first, hero_);
    EXPECT_FLOAT_EQ(first->mfHp, 750.f);
    EXPECT_FLOAT_EQ(first->mfHpMax, 750.f);
    EXPECT_TRUE(dynamic_cast<CHeroNew*>(first));
    // A second login makes a new hero (the old one goes); one of another id makes none.
    reply["n_hp_max"] = 800;
    g_pGameinfo->InitHeroInfo(reply);
    ASSERT_TRUE(g_pGameinfo->mUserInfo.mpHero);
    EXPECT_FLOAT_EQ(g_pGameinfo->mUserInfo.mpHero->mfHp, 800.f);
    // The old hero goes even though id 2 makes no new one, so the pointer ends up null.
    reply["n_csv_id"] = 2;
    g_pGameinfo->InitHeroInfo(reply);
    EXPECT_EQ(g_pGameinfo->mUserInfo.mpHero, nullptr);
}

} // namespace
