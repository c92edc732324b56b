// Magazines, reloads, critical rolls and the attachment tokens.
#include <gtest/gtest.h>

#include "FSM_ExChBullet.h"
#include "SkillAccCount.h"
#include "UIGameLayer.h"
#include "WeaponsWorld.h"

namespace {

// Checks how a gun counts its ammunition, how a dry gun reloads, and how critical rolls and
// attachment flags act on a hit. The magazine, crit and token tests need no scene. The reload and
// force tests run in the weapons world, where time passes only through Run. CanFire is more than a
// question: on a dry gun it can start the reload or hand the HUD back, so the order of calls
// matters in those tests.
TEST(Magazine, StockSplitsIntoSpareMagazinesAndLoadedRounds)
{
    struct Case {
        int size, stock, spare, rounds;
    } cases[] = {{10, 25, 2, 5}, {10, 30, 2, 10}, {10, 0, 0, 0}, {10, 10, 0, 10}, {10, 9, 0, 9}, {30, 61, 2, 1}};
    // An exact multiple leaves a full magazine loaded, not an empty one with one more spare: 30 at
    // size 10 is 2 spare and 10 loaded, while 61 at size 30 is 2 spare and 1 loaded.
    for (const Case& c : cases) {
        CSkillAccCount gun;
        gun.mnCartridgeBullets = c.size;
        gun.SetStock(c.stock);
        EXPECT_EQ(gun.mnSpareMagazines, c.spare) << c.stock << "/" << c.size;
        EXPECT_EQ(gun.mnBullets, c.rounds) << c.stock << "/" << c.size;
        EXPECT_EQ(gun.GetStock(), c.stock);
    }
}

TEST(Magazine, SizeZeroIsUnlimited)
{
    CSkillAccCount gun;
    SItemInfo record;
    record.mnCount = 77;
    gun.mpItemInfo = &record;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(gun.CanFire());
        gun.UpdateBullet(1);
    }
    EXPECT_EQ(gun.mnBullets, 0);
    // Without a magazine size there is no stock to report, so submitting must leave the record's
    // 77 alone instead of writing 0 over it.
    gun.SubmitBullet();
    EXPECT_EQ(record.mnCount, 77);
}

TEST(Magazine, SubmitWritesTheWholeStock)
{
    CSkillAccCount gun;
    SItemInfo record;
    gun.mpItemInfo = &record;
    gun.mnCartridgeBullets = 10;
    gun.SetStock(25);
    gun.UpdateBullet(3);
    gun.SubmitBullet();
    // 25 splits into 2 spare and 5 loaded; three shots leave 2 loaded, so 2 * 10 + 2 = 22 is
    // written.
    EXPECT_EQ(record.mnCount, 22);
}

class Reload : public WeaponsWorld {
protected:
    // The loaded rounds are left at their initial zero, so the gun is dry from the start and the
    // first CanFire meets an empty magazine. The record may be null, as for a gun that was picked
    // up.
    CSkillAccCount* DryGun(int spare, SItemInfo* record)
    {
        auto* gun = new CSkillAccCount();
        gun->mpOwner = shooter_;
        gun->mnCartridgeBullets = 10;
        gun->mnSpareMagazines = spare;
        gun->mpItemInfo = record;
        guns_.push_back(gun);
        return gun;
    }
    bool Reloading() const
    {
        // Follows the owner's states through mpOld, so a reload is found even when another state
        // lies above it.
        for (CFSM_Base* s = shooter_->mpEffects; s; s = s->mpOld)
            if (s->GetFlag() == FSMS_EXCHBULLET) return true;
        return false;
    }
};

TEST_F(Reload, SpareMagazineLoadsAfterThreeSeconds)
{
    SItemInfo& record = Record();
    CSkillAccCount* gun = DryGun(2, &record);
    // The refused shot itself starts the reload and sets the flag on both the owner and the
    // record.
    EXPECT_FALSE(gun->CanFire());
    EXPECT_TRUE(Reloading());
    EXPECT_TRUE(shooter_->mbReloading);
    EXPECT_TRUE(record.mbReloading);
    // Asking again neither restarts nor lengthens it.
    Run(90);
    EXPECT_FALSE(gun->CanFire());
    // 90 + 89 = 179 ticks, one short of three seconds at 60 a second. The two ticks that follow
    // cross the limit.
    Run(89);
    EXPECT_EQ(gun->mnBullets, 0);
    Run(2);
    EXPECT_FALSE(Reloading());
    EXPECT_EQ(gun->mnBullets, 10);
    EXPECT_EQ(gun->mnSpareMagazines, 1);
    EXPECT_FALSE(shooter_->mbReloading);
    EXPECT_FALSE(record.mbReloading);
    EXPECT_TRUE(gun->CanFire());
}

TEST_F(Reload, MaximumLevelNeverSpendsItsReserve)
{
    // Level equals maximum level here, which is what lets a gun with no spare magazine reload at
    // all.
    SItemInfo& record = Record(5, 5);
    CSkillAccCount* gun = DryGun(0, &record);
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(gun->CanFire());
        EXPECT_TRUE(Reloading());
        Run(185);
        EXPECT_EQ(gun->mnBullets, 10);
        // The reload must not take a magazine from a reserve of 0 and leave it at -1.
        EXPECT_EQ(gun->mnSpareMagazines, 0);
        gun->UpdateBullet(10); // empties it: the next reload starts at once
    }
}

TEST_F(Reload, EmptyWithoutReserveStaysEmpty)
{
    SItemInfo& record = Record();
    CSkillAccCount* withRecord = DryGun(0, &record);
    CSkillAccCount* without = DryGun(0, nullptr);
    // 120 frames is shorter than a reload, so one started by mistake on the first frame would
    // still be found running after the loop.
    for (int frame = 0; frame < 120; ++frame) {
        EXPECT_FALSE(withRecord->CanFire());
        EXPECT_FALSE(without->CanFire());
        Run(1);
    }
    EXPECT_FALSE(Reloading());
    EXPECT_FALSE(shooter_->mbReloading);
    EXPECT_EQ(withRecord->GetStock(), 0);
}

TEST_F(Reload, ADryGunWithoutRecordHandsTheHudBackOnce)
{
    CUIGameLayer::Attach(scene_);
    CUIGameLayer* hud = g_pGameinfo->mpUIGameLayer;
    ASSERT_TRUE(hud);
    SItemInfo& fitted = Record();
    fitted.mbFitted = true;
    fitted.mnSlotNo = 2;
    // The equipment map is global and outlives the test, so it is put back at the end.
    auto saved = g_pGameinfo->mUserInfo.mmEquips;
    g_pGameinfo->mUserInfo.mmEquips.clear();
    g_pGameinfo->mUserInfo.mmEquips.emplace(201, fitted);
    CSkillAccCount* picked = DryGun(0, nullptr);
    hud->mpCurrWeapon = nullptr;
    EXPECT_FALSE(picked->CanFire());
    // The map holds its own copy of the record, and the HUD must point at that element, not at the
    // local reference.
    EXPECT_EQ(hud->mpCurrWeapon, &g_pGameinfo->mUserInfo.mmEquips.at(201));
    // Held fire asks every frame: the HUD is not handed back again and again.
    hud->mpCurrWeapon = nullptr;
    for (int i = 0; i < 60; ++i) EXPECT_FALSE(picked->CanFire());
    EXPECT_EQ(hud->mpCurrWeapon, nullptr);
    // Ammunition again (a pickup refills it), then dry again: handed back once more.
    picked->mnSpareMagazines = 1;
    EXPECT_FALSE(picked->CanFire());
    Run(185);
    // Having been loaded in between is what allows a second hand-back when the gun runs dry again.
    picked->UpdateBullet(10);
    Run(1);
    EXPECT_FALSE(picked->CanFire());
    EXPECT_NE(hud->mpCurrWeapon, nullptr);
    g_pGameinfo->mUserInfo.mmEquips = saved;
    CUIGameLayer::Detach(true);
}

TEST(Crit, RollsAtTheRatingBoundaries)
{
    // The roll a seed gives, then that roll as the rating (no crit) and one above (crit).
    for (uint32_t seed : {1u, 7u, 99u, 4242u}) {
        qe::Random::seed(seed);
        const int roll = qe::Random::next() % 101;
        struct Case {
            int rating;
            int kind;
        } cases[] = {{roll, 0}, {roll + 1, 1}};
        for (const Case& c : cases) {
            // Seeding again makes OnCrit draw the same roll that was read above. A crit needs roll
            // < rating, so an equal rating misses.
            qe::Random::seed(seed);
            int kind = 0;
            float factor = 1.f;
            OnCrit(ATTACH_CRIT, c.rating, 2.5f, kind, factor);
            EXPECT_EQ(kind, c.kind) << "seed " << seed << " rating " << c.rating;
            EXPECT_FLOAT_EQ(factor, c.kind ? 2.5f : 1.f);
        }
    }
}

TEST(Crit, ZeroNeverAndAboveHundredAlways)
{
    qe::Random::seed(5);
    int hundred = 0;
    for (int i = 0; i < 2000; ++i) {
        int kind = 0;
        float factor = 1.f;
        OnCrit(ATTACH_CRIT, 0, 2.f, kind, factor);
        EXPECT_EQ(kind, 0);
        OnCrit(ATTACH_CRIT, 101, 2.f, kind, factor);
        EXPECT_EQ(kind, 1);
        // OnCrit leaves kind as it was when the roll fails, so the 1 from the sure crit has to be
        // cleared before this one is counted.
        kind = 0;
        OnCrit(ATTACH_CRIT, 100, 2.f, kind, factor);
        hundred += kind;
    }
    // 100 of 101 outcomes: about 20 misses in 2000.
    EXPECT_LT(hundred, 2000);
    // About 1980 crits are expected; the wide lower bound allows for spread, and the fixed seed
    // keeps the count the same on each run.
    EXPECT_GT(hundred, 1900);
}

TEST(Crit, BothTokensRollOnlyForKindOne)
{
    for (uint32_t seed = 0; seed < 50; ++seed) {
        qe::Random::seed(seed);
        int kind = 0;
        float factor = 1.f;
        // A rating of 101 beats each roll from 0 to 100, so only the flags decide the kind: crit
        // wins over fatal when both are set.
        OnCrit(ATTACH_CRIT | ATTACH_FATAL, 101, 3.f, kind, factor);
        EXPECT_EQ(kind, 1);
        kind = 0;
        OnCrit(ATTACH_FATAL, 101, 3.f, kind, factor);
        EXPECT_EQ(kind, 2);
        kind = 0;
        OnCrit(0, 101, 3.f, kind, factor);
        EXPECT_EQ(kind, 0);
    }
}

TEST(Attachment, TokensSetTheirBits)
{
    struct Case {
        const char* text;
        unsigned long flags;
    } cases[] = {{"", 0},
                 {"cy", ATTACH_PIERCE},
                 {"bj_rs", ATTACH_CRIT | ATTACH_BURN},
                 {"zm_jt_bd_bz", ATTACH_FATAL | ATTACH_KNOCK | ATTACH_FREEZE | ATTACH_BLAST},
                 {"xx_cy__", ATTACH_PIERCE},
                 {"cyy_bjrs", 0}};
    // Tokens are split at underscores and matched whole. Unknown and empty ones are skipped
    // without spoiling their neighbours, and "cyy" does not count as "cy".
    for (const Case& c : cases) EXPECT_EQ(CSkillBase::ParseAttachment(c.text), c.flags) << c.text;
}

class Force : public WeaponsWorld {};

TEST_F(Force, KnockBackPushesAwayFromTheHit)
{
    TestActor* right = Target(100.f);
    TestActor* left = Target(-100.f);
    // Box2D lets impulses and forces move dynamic bodies only.
    right->mpBody->SetType(b2_dynamicBody);
    left->mpBody->SetType(b2_dynamicBody);
    OnForce(ATTACH_KNOCK, right, qe::Vec2(0, 65), 10.f);
    OnForce(ATTACH_KNOCK, left, qe::Vec2(0, 65), 10.f);
    EXPECT_GT(right->mpBody->GetLinearVelocity().x, 0.f);
    EXPECT_LT(left->mpBody->GetLinearVelocity().x, 0.f);
    EXPECT_FLOAT_EQ(right->mfHp, 1000.f); // knock-back deals no damage
}

TEST_F(Force, BurnAndFreezeAttachTheirStates)
{
    TestActor* m = Target(100.f);
    OnForce(ATTACH_BURN | ATTACH_FREEZE, m, qe::Vec2(0, 65), 10.f);
    EXPECT_EQ(Effects(m), (std::vector<int>{FSMS_FROZEN, FSMS_BURNING}));
    EXPECT_FLOAT_EQ(m->mfSpeedScale, 0.5f);
}

TEST_F(Force, BlastHitsEveryLivingMonsterWithin250Pixels)
{
    TestActor* struck = Target(100.f);
    TestActor* near = Target(300.f);
    TestActor* far = Target(400.f);
    // The blast is centred at x = 100, so the others stand 200 and 300 pixels away, either side of
    // the 250 limit. The burn flag travels with the blast to the nearer one.
    OnForce(ATTACH_BLAST | ATTACH_BURN, struck, qe::Vec2(100, 65.5f), 100.f);
    EXPECT_LT(struck->mfHp, 1000.f);
    EXPECT_LT(near->mfHp, 1000.f);
    EXPECT_FLOAT_EQ(far->mfHp, 1000.f);
    EXPECT_EQ(Effects(near), std::vector<int>{FSMS_BURNING});
    EXPECT_TRUE(Effects(far).empty());
}

} // namespace
