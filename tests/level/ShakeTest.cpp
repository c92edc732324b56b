// The big moments shake the view: an explosion wherever it goes off, and a boss's every
// attack (its stomp). The hero stands still on a flat range, so the camera's settled place
// is known and whatever moves the view is the shake.
#include "LevelFixture.h"

#include <algorithm>
#include <cmath>

#include "Bullet.h"
#include "GameScene.h"
#include "Monster.h"
#include "SpawnInfo.h"
#include "Table.h"
#include "engine/base/Random.h"

namespace {

class Shake : public LevelFixture {
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        qe::Random::seed(9);
        Select({"range"});
        mpLevel = EnterSelected(1e6f);
        ASSERT_NE(mpLevel, nullptr);
        mpHero->SetDir(1.f);
        frames(600); // the camera settles
        mSettled = mpLevel->getPosition();
        frames(2);
        ASSERT_LT(mpLevel->getPosition().distance(mSettled), 0.01f) << "the view stands still";
    }
    void TearDown() override
    {
        Stop();
        LevelFixture::TearDown();
    }
    // How far the view strays from its settled place over n frames, at most.
    float Stray(int n)
    {
        float most = 0.f;
        for (int i = 0; i < n; ++i) {
            frames(1);
            most = std::max(most, mpLevel->getPosition().distance(mSettled));
        }
        return most;
    }
    CGameLayer* mpLevel = nullptr;
    qe::Vec2 mSettled;
};

TEST_F(Shake, AnExplosionShakesTheViewAndItSettlesAgain)
{
    SItemInfo launcher;
    launcher.mnCsvId = 301;
    launcher.mnCount = 50;
    CTable* equip = g_pGameinfo->GetTable(CSV_EQUIP);
    equip->Location("ID", 301);
    ASSERT_FALSE(equip->IsEnd());
    g_pGameinfo->ApplayProperty(&launcher, equip, true);
    launcher.mnLevel = 1;
    launcher.mnMaxLevel = 5;
    ASSERT_NE(mpHero->InitSkill(&launcher, 0.f, true), nullptr);
    EXPECT_LT(Stray(30), 0.01f) << "no shake before the shot";
    mpLevel->mbAttackHeld = true;
    frames(2);
    mpLevel->mbAttackHeld = false;
    mpHero->MoveAttackEnd(1);
    // The grenade flies, lands and goes off.
    int flying = 0;
    auto shots = [this] {
        int n = 0;
        for (b2Body* b = mpLevel->GetWorld()->GetBodyList(); b; b = b->GetNext())
            n += b->IsEnabled() && dynamic_cast<CBullet*>(CCollObject::FromBody(b)) != nullptr;
        return n;
    };
    while (shots() == 0 && flying < 30) {
        frames(1);
        ++flying;
    }
    ASSERT_GT(shots(), 0) << "a grenade is out";
    while (shots() > 0 && flying < 300) {
        EXPECT_LT(mpLevel->getPosition().distance(mSettled), 0.01f) << "still in flight";
        frames(1);
        ++flying;
    }
    ASSERT_EQ(shots(), 0) << "it went off";
    EXPECT_GT(Stray(12), 5.f) << "the explosion shook the view";
    Stray(30);
    EXPECT_LT(mpLevel->getPosition().distance(mSettled), 1.5f) << "and it settled (the last small offset eases away)";
}

TEST_F(Shake, ABossAttackShakesTheViewHarderThanACoinBurst)
{
    SpawnInfo warden;
    std::string why;
    ASSERT_TRUE(CMonster::Preprocess(6, &warden, why)) << why;
    const qe::Vec2 hero = mpHero->GetPos();
    warden.mPos = qe::Vec2(hero.x + 420.f, hero.y - mpHero->mSize.y * 0.5f + 165.f + 0.5f);
    auto* boss = static_cast<CMonster*>(mpLevel->SpawnMonster(&warden));
    ASSERT_NE(boss, nullptr);
    ASSERT_TRUE(boss->IsBoss());
    boss->mbAI = false;
    frames(60);
    mSettled = mpLevel->getPosition();
    boss->mpTarget = mpHero;
    boss->Attack(0);
    const float stomp = Stray(10);
    EXPECT_GT(stomp, 8.f) << "the boss's attack shook the view";
    Stray(40);
    // A coin burst shakes too, but less.
    mSettled = mpLevel->getPosition();
    mpLevel->DoShakeCamera(7.f, 0.4f);
    EXPECT_LT(Stray(10), stomp);
}

} // namespace
