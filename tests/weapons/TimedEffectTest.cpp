// The timed effect states: their lives, their flags, and a burn that kills mid-list.
#include <gtest/gtest.h>

#include "FSM_ACEffect.h"
#include "FSM_Burning.h"
#include "FSM_ExChBullet.h"
#include "FSM_Frozen.h"
#include "FSM_NotBeHard.h"
#include "FSM_Rebound.h"
#include "SkillAccCount.h"
#include "WeaponsWorld.h"

namespace {

class TimedEffect : public WeaponsWorld {
protected:
    void Burn(TestActor* a, float perSecond = 40.f)
    {
        CFSM_Burning(a, "ress/effect/debuff_ranshao.ccbi", 3.f, perSecond).Attach();
    }
    void Freeze(TestActor* a) { CFSM_Frozen(a, "ress/effect/debuff_bingdong.ccbi", 3.f).Attach(); }
    // Ticks the actors only (the level tick without physics).
    void Tick(TestActor* a, int n)
    {
        for (int i = 0; i < n; ++i) a->Tick(1.f / 60.f);
    }
};

// The hits fall at one and two seconds. A third would be due at tick 180, just as the 3 s run out,
// and must not happen. One tick of leeway allows for rounding in the sum of 1/60 steps.
TEST_F(TimedEffect, ABurnOfThreeSecondsHitsTwice)
{
    TestActor* m = Target(200.f);
    Burn(m);
    std::vector<int> hitsAt;
    float last = m->mfHp;
    for (int frame = 1; frame <= 200; ++frame) {
        Tick(m, 1);
        if (m->mfHp < last) hitsAt.push_back(frame);
        last = m->mfHp;
    }
    ASSERT_EQ(hitsAt.size(), 2u);
    EXPECT_NEAR(hitsAt[0], 60, 1);
    EXPECT_NEAR(hitsAt[1], 120, 1);
    EXPECT_TRUE(Effects(m).empty());
}

TEST_F(TimedEffect, ASecondBurnKeepsTheFirst)
{
    TestActor* m = Target(200.f);
    Burn(m, 40.f);
    Tick(m, 90);
    Burn(m, 400.f);
    ASSERT_EQ(Effects(m), std::vector<int>{FSMS_BURNING});
    auto* burn = static_cast<CFSM_Burning*>(m->mpEffects);
    // The 90 ticks used up 1.5 of the 3 s. The second burn neither raised the damage to 400 nor
    // started the time again.
    EXPECT_FLOAT_EQ(burn->mfDamage, 40.f);
    EXPECT_NEAR(burn->mfTimeLeft, 1.5f, 0.02f);
}

TEST_F(TimedEffect, ABurnKillingItsOwnerEndsTheWholeList)
{
    // The burn at the head and in the middle of the list.
    for (bool burnFirst : {true, false}) {
        TestActor* m = Target(200.f + (burnFirst ? 0.f : 100.f));
        m->mfHp = 1.f;
        auto* gun = new CSkillAccCount();
        gun->mpOwner = m;
        gun->mnCartridgeBullets = 10;
        gun->mnSpareMagazines = 3;
        guns_.push_back(gun);
        if (!burnFirst) Burn(m);
        Freeze(m);
        ASSERT_TRUE(gun->StartReload());
        if (burnFirst) Burn(m);
        ASSERT_EQ(Effects(m).size(), 3u);
        // The first hit comes after about 60 ticks and takes far more than the 1 health left, so
        // 61 ticks are enough to kill.
        Tick(m, 61);
        EXPECT_LE(m->mfHp, 0.f) << burnFirst;
        EXPECT_TRUE(Effects(m).empty()) << burnFirst;
        EXPECT_FALSE(m->mbReloading) << burnFirst;
        EXPECT_FLOAT_EQ(m->mfSpeedScale, 1.f) << burnFirst;
        EXPECT_EQ(gun->mnBullets, 0) << "the reload must not have finished";
        // A reload that had outlived its owner could finish in these ticks and would show as a
        // spent magazine.
        Tick(m, 200);
        EXPECT_EQ(gun->mnSpareMagazines, 3);
    }
}

TEST_F(TimedEffect, AFreezeEndsAtFullSpeed)
{
    TestActor* m = Target(200.f);
    Freeze(m);
    EXPECT_FLOAT_EQ(m->mfSpeedScale, 0.5f);
    m->mfSpeedScale = 0.8f; // another effect's doing
    // 3 s are 180 ticks, so the freeze is still there one tick before and gone one after. Its end
    // sets the scale to 1; undoing the halving would have turned 0.8 into 1.6.
    Tick(m, 179);
    EXPECT_EQ(Effects(m), std::vector<int>{FSMS_FROZEN});
    Tick(m, 2);
    EXPECT_TRUE(Effects(m).empty());
    EXPECT_FLOAT_EQ(m->mfSpeedScale, 1.f);
}

TEST_F(TimedEffect, ArmourLastsForLifeAndGoesWithDeath)
{
    TestActor* m = Target(200.f);
    CFSM_Rebound(m, "ress/effect/anmu.ccbi", 999999.f).Attach();
    Tick(m, 600);
    EXPECT_TRUE(m->mbRebound);
    m->BeAttack(5000.f, 0, 0);
    EXPECT_FALSE(m->mbRebound);
    EXPECT_TRUE(Effects(m).empty());
    // A dead actor takes no new effect.
    Freeze(m);
    EXPECT_TRUE(Effects(m).empty());
}

TEST_F(TimedEffect, RemovingOneLeavesTheOthers)
{
    TestActor* m = Target(200.f);
    Burn(m);
    CFSM_NotBeHard(m, 0.5f).Attach();
    Freeze(m);
    EXPECT_TRUE(m->mbNoHurt);
    Tick(m, 31);
    EXPECT_FALSE(m->mbNoHurt);
    EXPECT_EQ(Effects(m), (std::vector<int>{FSMS_FROZEN, FSMS_BURNING}));
    // This object was never attached and its numbers differ from those of the burn on the actor,
    // so removal has to go by the kind of effect.
    CFSM_Burning(m, "", 0.f, 0.f).Detach();
    EXPECT_EQ(Effects(m), std::vector<int>{FSMS_FROZEN});
}

TEST_F(TimedEffect, AZeroTimeNeverRunsOut)
{
    TestActor* m = Target(200.f);
    // A time of 0 means no limit; the 600 ticks below are ten seconds.
    CFSM_Frozen(m, "", 0.f).Attach();
    Tick(m, 600);
    EXPECT_EQ(Effects(m), std::vector<int>{FSMS_FROZEN});
}

TEST_F(TimedEffect, AnAnimationEffectEndsWithItsTimeline)
{
    TestActor* m = Target(200.f);
    CFSM_ACEffect(m, "ress/effect/zhandou_bengzi.ccbi").Attach();
    ASSERT_EQ(Effects(m), std::vector<int>{FSMS_ACEFFECT});
    auto* state = static_cast<CFSM_ACEffect*>(m->mpEffects);
    ASSERT_TRUE(state->mpEffect);
    // Actor ticks and scene frames run side by side here because this state ends with its
    // animation, not after a given time.
    for (int i = 0; i < 600 && !Effects(m).empty(); ++i) {
        Tick(m, 1);
        frames(1);
    }
    EXPECT_TRUE(Effects(m).empty());
}

} // namespace
