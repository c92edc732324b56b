// A bullet's life: range, floor, target, pierce and reflection; the pooled bodies.
#include <gtest/gtest.h>

#include "BodyManager.h"
#include "FSM_Rebound.h"
#include "WeaponsWorld.h"

namespace {

// Follows bullets from the shot to their end in a stepped physics world. Fire launches from x =
// 40, just ahead of the shooter, by default to the right at the height where the targets stand.
// Run then moves the bullet until its range, the ground or a target ends it. Whom it can hit
// depends on the gun's owner and changes when armour reflects it.
class BulletLife : public WeaponsWorld {
protected:
    void Fire(CSkillShot* gun, float y = 65.5f, qe::Vec2 dir = qe::Vec2(1, 0)) { gun->OnFire(qe::Vec2(40.f, y), dir); }
};

TEST_F(BulletLife, HitsTheTargetOnceAndGoesBackToThePool)
{
    TestActor* m = Target(300.f);
    CSkillShot* gun = Gun();
    Fire(gun);
    ASSERT_EQ(Count<CBullet>(), 1);
    EXPECT_EQ(First<CBullet>()->mnTargetKind, COBY_MONSTER);
    Run(30);
    EXPECT_LT(m->mfHp, 1000.f);
    // One hit may cost at most 50 * 1.25 = 62.5 health, with 0.01 left for rounding.
    EXPECT_GT(m->mfHp, 1000.f - 50.f * 1.25f - 0.01f);
    EXPECT_EQ(Count<CBullet>(), 0);
    EXPECT_EQ(CBodyManager::mmBodys.count(12), 1u);
    // The next shot takes the pooled body.
    Fire(gun);
    // Taking the body out removes its entry from the pool, so the count drops to 0.
    EXPECT_EQ(CBodyManager::mmBodys.count(12), 0u);
}

TEST_F(BulletLife, RangeEndsIt)
{
    struct Case {
        float distance;
        int framesAlive; // ticks after which it is still flying
    } cases[] = {{0.f, 0}, {200.f, 10}};
    // Even a range of 0 gives a bullet that exists until the next tick. A range of 200 still flies
    // after 10 ticks and is gone by 14.
    for (const Case& c : cases) {
        Fire(Gun(c.distance));
        Run(c.framesAlive);
        EXPECT_EQ(Count<CBullet>(), c.framesAlive ? 1 : 1) << c.distance;
        Run(c.framesAlive ? 4 : 1);
        EXPECT_EQ(Count<CBullet>(), 0) << c.distance;
    }
}

TEST_F(BulletLife, UnlimitedRangeKeepsFlying)
{
    Fire(Gun(-999.f));
    Run(60);
    EXPECT_EQ(Count<CBullet>(), 1);
}

TEST_F(BulletLife, TheGroundEndsIt)
{
    // The range is unlimited, so only the ground can end this one.
    Fire(Gun(-999.f), 60.f, qe::Vec2(0, -1));
    Run(10);
    EXPECT_EQ(Count<CBullet>(), 0);
}

TEST_F(BulletLife, NeverTouchesItsShooter)
{
    // Fired from inside the shooter: its group keeps them apart.
    CSkillShot* gun = Gun();
    gun->OnFire(qe::Vec2(0.f, 65.5f), qe::Vec2(1, 0));
    Run(3);
    EXPECT_FLOAT_EQ(shooter_->mfHp, 1000.f);
    EXPECT_EQ(Count<CBullet>(), 1);
}

TEST_F(BulletLife, PierceHitsEveryTargetOnItsWay)
{
    TestActor* a = Target(200.f);
    TestActor* b = Target(350.f);
    TestActor* c = Target(700.f); // beyond the range of 500
    Fire(Gun(500.f, ATTACH_PIERCE));
    Run(40);
    EXPECT_LT(a->mfHp, 1000.f);
    EXPECT_LT(b->mfHp, 1000.f);
    EXPECT_FLOAT_EQ(c->mfHp, 1000.f);
    EXPECT_EQ(Count<CBullet>(), 0);
}

TEST_F(BulletLife, WithoutPierceOnlyTheFirstIsHit)
{
    TestActor* a = Target(200.f);
    TestActor* b = Target(350.f);
    Fire(Gun());
    Run(40);
    EXPECT_LT(a->mfHp, 1000.f);
    EXPECT_FLOAT_EQ(b->mfHp, 1000.f);
}

TEST_F(BulletLife, ArmourTurnsItBackAtTheHero)
{
    TestActor* armoured = Target(300.f);
    TestActor* other = Target(200.f, 200.f); // out of the line of fire
    CFSM_Rebound(armoured, "", 999999.f).Attach();
    ASSERT_TRUE(armoured->mbRebound);
    shooter_->SetPos(qe::Vec2(-200.f, 65.5f));
    // The way out is 260 and the way back to the shooter about 500, so a range of 1000 covers
    // both.
    Fire(Gun(1000.f));
    Run(20);
    CBullet* back = First<CBullet>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->mnTargetKind, COBY_HERO);
    EXPECT_LT(back->mpBody->GetLinearVelocity().x, 0.f);
    // Reflecting the bullet does not spare the armoured monster its damage.
    EXPECT_LT(armoured->mfHp, 1000.f);
    Run(40);
    EXPECT_LT(shooter_->mfHp, 1000.f);
    EXPECT_FLOAT_EQ(other->mfHp, 1000.f);
    EXPECT_EQ(Count<CBullet>(), 0);
}

TEST_F(BulletLife, AMonsterShotHitsTheHeroNotMonsters)
{
    TestActor* monster = Target(300.f);
    TestActor* friendMonster = Target(200.f);
    auto* gun = Gun();
    // The owner must be set before the shot, because the bullet takes its target kind from it.
    gun->mpOwner = monster;
    gun->OnFire(qe::Vec2(260.f, 65.5f), qe::Vec2(-1, 0));
    EXPECT_EQ(First<CBullet>()->mnTargetKind, COBY_HERO);
    Run(30);
    EXPECT_FLOAT_EQ(friendMonster->mfHp, 1000.f);
    EXPECT_LT(shooter_->mfHp, 1000.f);
}

TEST_F(BulletLife, ASpentMagazineStartsTheReload)
{
    CSkillShot* gun = Gun();
    gun->mnCartridgeBullets = 2;
    gun->mnBullets = 2;
    gun->mnSpareMagazines = 1;
    ASSERT_TRUE(gun->CanFire());
    Fire(gun);
    EXPECT_EQ(gun->mnBullets, 1);
    Fire(gun);
    EXPECT_EQ(gun->mnBullets, 0);
    // The last round starts the reload during the shot, without waiting for another CanFire.
    EXPECT_TRUE(shooter_->mbReloading);
    EXPECT_FALSE(gun->CanFire());
}

} // namespace
