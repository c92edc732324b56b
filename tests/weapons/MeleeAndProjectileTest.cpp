// Melee, flame, grenade, missiles, barrages and coin showers.
#include <gtest/gtest.h>

#include <cmath>

#include "Missile.h"
#include "PinEmitter.h"
#include "Pinball.h"
#include "SillFlameThrow.h"
#include "SillKnife1.h"
#include "SkillMissile.h"
#include "SkillND1.h"
#include "SkillND2.h"
#include "SkillND3.h"
#include "SkillParabola.h"
#include "WeaponsWorld.h"

namespace {

// No point lies on an edge, so the table leaves open how the border itself counts.
TEST(FlamePolygon, EvenOddCrossings)
{
    const qe::Vec2 square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        qe::Vec2 p;
        bool inside;
    } cases[] = {{{5, 5}, true},   {{-1, 5}, false},     {{11, 5}, false},    {{5, 11}, false},
                 {{5, -1}, false}, {{0.5f, 9.5f}, true}, {{9.9f, 0.1f}, true}};
    for (const Case& c : cases) EXPECT_EQ(PoinInPolygon(square, 4, c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST(FlamePolygon, TheAreaRunsForwardFromTheNozzle)
{
    CSillFlameThrow flame;
    flame.mfHalfRangeX = 130.f;
    flame.mfHalfRangeY = 45.f;
    qe::Vec2 area[4];
    // Fired to the left from (100, 50): x from -160 to 100, y from 5 to 95.
    flame.FlameArea(qe::Vec2(100, 50), qe::Vec2(-1, 0), area);
    // The area is 260 long (twice 130) and reaches 45 to each side. So (-150, 90) is inside by 10
    // and by 5, (-170, 50) is 10 past the far end, (0, 100) is 5 above the top and (150, 50) is
    // behind the nozzle.
    struct Case {
        qe::Vec2 p;
        bool inside;
    } cases[] = {{{0, 50}, true}, {{-150, 90}, true}, {{150, 50}, false}, {{-170, 50}, false}, {{0, 100}, false}};
    for (const Case& c : cases) EXPECT_EQ(PoinInPolygon(area, 4, c.p), c.inside) << c.p.x << "," << c.p.y;
    // Fired upward: the area stands above the nozzle.
    flame.FlameArea(qe::Vec2(0, 0), qe::Vec2(0, 1), area);
    EXPECT_TRUE(PoinInPolygon(area, 4, qe::Vec2(0, 200)));
    EXPECT_FALSE(PoinInPolygon(area, 4, qe::Vec2(0, -20)));
}

class MeleeAndProjectiles : public WeaponsWorld {};

// Two shots with one tick between them stand for a held trigger. The same pointer after the second
// shot means the effect was carried over, and the health is read after each shot so that the
// second one has to hurt as well.
TEST_F(MeleeAndProjectiles, AHeldFlameKeepsOneEffectAndHitsOncePerShot)
{
    TestActor* in = Target(150.f);
    TestActor* out = Target(400.f);
    auto* flame = new CSillFlameThrow();
    guns_.push_back(flame);
    flame->mpOwner = shooter_;
    flame->mfDamage = 10.f;
    flame->mstrFlameEffect = "ress/effect/zhandou_bengzi.ccbi";
    flame->mnCartridgeBullets = 100;
    flame->mnBullets = 50;
    flame->OnFire(qe::Vec2(40, 65.5f), qe::Vec2(1, 0));
    CCEffect* effect = flame->mpFlameEffect;
    ASSERT_TRUE(effect);
    const float afterOne = in->mfHp;
    flame->Tick(1.f / 60.f);
    flame->OnFire(qe::Vec2(40, 65.5f), qe::Vec2(1, 0));
    EXPECT_EQ(flame->mpFlameEffect, effect);
    EXPECT_LT(afterOne, 1000.f);
    EXPECT_LT(in->mfHp, afterOne);
    EXPECT_FLOAT_EQ(out->mfHp, 1000.f);
    EXPECT_EQ(flame->mnBullets, 48);
    flame->EndFire();
    EXPECT_FALSE(flame->mpFlameEffect);
}

TEST_F(MeleeAndProjectiles, TheKnifeStrikesEveryMonsterItsRectangleMeets)
{
    TestActor* near = Target(120.f);
    TestActor* far = Target(260.f);
    // The knife lives on the stack and so stays out of guns_, whose entries the fixture releases.
    // It strikes from x 50, which leaves the near monster only 70 away, within the half range of
    // 100.
    CSillKnife1 knife;
    knife.mpOwner = shooter_;
    knife.mfDamage = 30.f;
    knife.mfHalfRangeX = 100.f;
    knife.mfHalfRangeY = 60.f;
    knife.mnCritRating = 0;
    knife.OnFire(qe::Vec2(50, 65.5f), qe::Vec2(0, 0));
    EXPECT_LT(near->mfHp, 1000.f);
    EXPECT_FLOAT_EQ(far->mfHp, 1000.f); // 210 away: 100 + 30 of its half width fall short
}

TEST_F(MeleeAndProjectiles, TheGrenadeLeavesAt45Degrees)
{
    struct Case {
        qe::Vec2 dir;
        float side; // 0: straight up, no impulse
    } cases[] = {{{1, 0}, 1.f}, {{0.6f, -0.8f}, 1.f}, {{-0.8f, 0.6f}, -1.f}, {{0, 1}, 0.f}};
    // Each case waits until its grenade is gone, because First returns whichever bullet the body
    // list offers first; a leftover could be taken for the next case's grenade.
    for (const Case& c : cases) {
        auto* gun = new CSkillParabola();
        guns_.push_back(gun);
        gun->mpOwner = shooter_;
        gun->mfFlyDistance = -999.f;
        gun->OnFire(qe::Vec2(40, 300), c.dir);
        CBullet* g = First<CBullet>();
        ASSERT_TRUE(g);
        const b2Vec2 v = g->mpBody->GetLinearVelocity();
        if (c.side == 0.f) {
            EXPECT_NEAR(v.Length(), 0.f, 1e-4f);
        } else {
            EXPECT_NEAR(v.x, c.side * v.y, 1e-3f) << c.dir.x;
            EXPECT_GT(v.y, 0.f);
            // The launch speed scales with |dir.x|, so that factor and the diagonal's square root
            // of 2 are divided out, and the rest must lie between 900 and 1300. For a dir.x of 0.6
            // the length times 32 may run from about 764 to 1103.
            const float speed = v.Length() * 32.f / std::fabs(c.dir.x) / std::sqrt(2.f);
            EXPECT_GE(speed, 0.9f * 1000.f - 1.f);
            EXPECT_LT(speed, 1.3f * 1000.f + 1.f);
        }
        EXPECT_FLOAT_EQ(g->mpBody->GetGravityScale(), 1.f);
        Run(120); // it falls onto the floor and ends
        EXPECT_EQ(Count<CBullet>(), 0);
    }
}

TEST_F(MeleeAndProjectiles, AMissileSalvoSpendsOneCartridgeAndHomes)
{
    g_pGameinfo->mUserInfo.mpHero = shooter_;
    // The monster is 210 to the right of the muzzle and 234.5 above it, about 48 degrees up, so it
    // lies within the fan of 30 to 60 degrees checked below.
    TestActor* m = Target(250.f, 300.f);
    auto* launcher = new CSkillMissile();
    guns_.push_back(launcher);
    launcher->mpOwner = shooter_;
    launcher->mfFlySpeed = 600.f;
    launcher->mfFlyDistance = 1200.f;
    launcher->mnCritRating = 0;
    launcher->mnCartridgeBullets = 4;
    launcher->mnBullets = 4;
    launcher->mnSpareMagazines = 1;
    launcher->OnFire(qe::Vec2(40, 65.5f), qe::Vec2(1, 0));
    EXPECT_EQ(Count<CMissile>(), 3);
    EXPECT_EQ(launcher->mnBullets, 3);
    // The angles are read before any frame runs, so homing has not yet turned the missiles. Bodies
    // carrying something else give null in the cast and are passed over.
    for (b2Body* b = layer_->GetWorld()->GetBodyList(); b; b = b->GetNext())
        if (dynamic_cast<CMissile*>(CCollObject::FromBody(b))) {
            const b2Vec2 v = b->GetLinearVelocity();
            const float a = std::atan2(v.y, v.x) * 57.29578f;
            EXPECT_GE(a, 29.9f);
            EXPECT_LT(a, 60.1f);
        }
    // Missiles fly through the floor; they find the monster and hit it.
    Run(150);
    EXPECT_EQ(Count<CMissile>(), 0);
    EXPECT_LT(m->mfHp, 1000.f);
    g_pGameinfo->mUserInfo.mpHero = nullptr;
}

TEST_F(MeleeAndProjectiles, AMonsterMissileHomesOnTheHero)
{
    TestActor* monster = Target(400.f);
    g_pGameinfo->mUserInfo.mpHero = shooter_;
    CMissile* missile = nullptr;
    {
        // The launcher ends with this block while its missile flies on, so finding the hero and
        // hurting him must work without the weapon that fired.
        CSkillMissile launcher;
        launcher.mpOwner = monster;
        launcher.mfFlySpeed = 500.f;
        launcher.mfFlyDistance = 1400.f;
        launcher.OnLaunch(qe::Vec2(360, 65.5f), qe::Vec2(-0.7f, 0.7f));
        missile = First<CMissile>();
        ASSERT_TRUE(missile);
    }
    for (int i = 0; i < 40 && !missile->mpTarget; ++i) Run(1);
    EXPECT_EQ(missile->mpTarget, shooter_);
    Run(200);
    EXPECT_LT(shooter_->mfHp, 1000.f);
    g_pGameinfo->mUserInfo.mpHero = nullptr;
}

// Frames in which a barrage fired a shot (its rounds drop).
template <class Skill>
std::vector<int> ShotFrames(Skill& skill, int frames)
{
    // A frame is entered once however many rounds it used, so a volley of five is a single entry
    // and the rounds have to be checked through mnBullets. Frame 1 is the first tick after OnFire.
    std::vector<int> out;
    for (int f = 1; f <= frames; ++f) {
        const int before = skill.mnBullets;
        skill.Tick(1.f / 60.f);
        if (skill.mnBullets < before) out.push_back(f);
    }
    return out;
}

TEST_F(MeleeAndProjectiles, BarragePhases)
{
    auto arm = [this](CSkillShot& s) {
        s.mpOwner = shooter_;
        s.mnCartridgeBullets = 100;
        s.mnBullets = 100;
        s.mfFlyDistance = 50.f;
    };
    CSkillND1 nd1;
    arm(nd1);
    nd1.OnFire(qe::Vec2(40, 65.5f), qe::Vec2(1, 0));
    // Each step fires on the tick after its timer has run down.
    EXPECT_EQ(ShotFrames(nd1, 60), (std::vector<int>{1, 9}));
    EXPECT_EQ(nd1.mnPhase, 0);

    // ND2 without a target: five rising shots 0.2 s apart, no strikes, a normal end.
    CSkillND2 nd2;
    arm(nd2);
    nd2.OnFire(qe::Vec2(40, 65.5f), qe::Vec2(1, 0));
    // 0.2 s is 12 ticks, yet the shots are 14 apart, and the 1.5 s pause below takes 92 ticks
    // instead of 90: a step costs two ticks on top of its time.
    EXPECT_EQ(ShotFrames(nd2, 240), (std::vector<int>{1, 15, 29, 43, 57}));
    EXPECT_EQ(nd2.mnPhase, 0);
    EXPECT_FLOAT_EQ(nd2.mDirection.y, -1.f);

    // With a target ND2 drops five at once; ND3 five 0.2 s apart.
    shooter_->mpTarget = Target(300.f);
    nd2.OnFire(qe::Vec2(40, 65.5f), qe::Vec2(1, 0));
    std::vector<int> shots = ShotFrames(nd2, 240);
    // nd2 was not armed again, so its count still includes the first run: 5 rounds then, 5 rising
    // shots now and 5 strikes. The strikes share one frame, hence six entries for these ten
    // rounds.
    EXPECT_EQ(nd2.mnBullets, 100 - 5 - 5 - 5);
    ASSERT_EQ(shots.size(), 6u);
    EXPECT_EQ(shots[5] - shots[4], 14 + 92); // the last climb, then the 1.5 s pause
    CSkillND3 nd3;
    arm(nd3);
    nd3.OnFire(qe::Vec2(40, 65.5f), qe::Vec2(1, 0));
    shots = ShotFrames(nd3, 400);
    ASSERT_EQ(shots.size(), 10u);
    // Entries 0 to 4 are the climb and entry 5 is the first strike, so the gaps between strikes
    // begin at index 6.
    for (size_t i = 6; i < 10; ++i) EXPECT_EQ(shots[i] - shots[i - 1], 14);
    EXPECT_EQ(nd3.mnPhase, 0);
    shooter_->mpTarget = nullptr;
}

class Coins : public WeaponsWorld {
protected:
    // Equal min and max fix the number of coins. Each coin is worth 10, so a shower of three pays
    // the 30 that the collecting test expects.
    CPinEmitter Emitter(int min, int max)
    {
        CPinEmitter e;
        e.mpLayer = layer_;
        e.mnOwnerKind = COBY_MONSTER;
        e.mstrCoinEffect = "ress/effect/zhandou_bengzi.ccbi";
        e.mnMinCoins = min;
        e.mnMaxCoins = max;
        e.mnCoinValue = 10;
        return e;
    }
};

TEST_F(Coins, ShowerCounts)
{
    // No frame runs between the showers, so earlier coins are still in the world and only the
    // difference in count shows what one shower made.
    for (int i = 0; i < 5; ++i) {
        const int before = Count<CPinball>();
        Emitter(3, 3).OnFire(qe::Vec2(200, 100));
        EXPECT_EQ(Count<CPinball>() - before, 3);
    }
    const int before = Count<CPinball>();
    Emitter(2, 4).OnFire(qe::Vec2(200, 100));
    EXPECT_GE(Count<CPinball>() - before, 2);
    EXPECT_LE(Count<CPinball>() - before, 4);
}

TEST_F(Coins, TheyFallUpwardFirstThenRestOnTheFloorAndExpire)
{
    Emitter(3, 3).OnFire(qe::Vec2(600, 100));
    for (b2Body* b = layer_->GetWorld()->GetBodyList(); b; b = b->GetNext()) {
        if (dynamic_cast<CPinball*>(CCollObject::FromBody(b))) {
            EXPECT_GT(b->GetLinearVelocity().y, 0.f);
        }
    }
    // The coin lives as long as its animation, then its body goes back to the pool.
    for (int i = 0; i < 600 && Count<CPinball>(); ++i) Run(1);
    EXPECT_EQ(Count<CPinball>(), 0);
    // The pool is static, so a count of exactly three also needs it to have held no 22 by 22 body
    // before these coins came back.
    EXPECT_EQ(CBodyManager::mmBodys.count(CBodyManager::SizeKey(22, 22)), 3u);
}

struct CoinHero : TestActor {
    CoinHero() : TestActor(COBY_HERO) {}
    void UpdateMoney(int n) override { mnMoney += n; }
    int mnMoney = 0;
};

TEST_F(Coins, TheHeroCollectsThemEvenInFlight)
{
    auto* hero = new CoinHero();
    owned_.push_back(hero);
    hero->Attach(layer_, 1);
    hero->SetPos(qe::Vec2(600, 65.5f));
    // A kinematic body is moved by neither gravity nor contacts, so the hero stays where the coins
    // appear.
    hero->mpBody->SetType(b2_kinematicBody);
    g_pGameinfo->mUserInfo.mpHero = hero;
    hero->mnMoney = 0;
    Emitter(3, 3).OnFire(qe::Vec2(600, 70)); // inside the hero: touched at once
    for (int i = 0; i < 120 && Count<CPinball>(); ++i) Run(1);
    EXPECT_EQ(Count<CPinball>(), 0);
    for (int i = 0; i < 60; ++i) frames(1); // the flight to the counter, when there is one
    EXPECT_EQ(hero->mnMoney, 30);
    EXPECT_EQ(CBodyManager::mmBodys.count(CBodyManager::SizeKey(22, 22)), 3u);
    g_pGameinfo->mUserInfo.mpHero = nullptr;
}

} // namespace
