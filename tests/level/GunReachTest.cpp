// The guns' shots reach the edge of the screen the hero faces, on the widest phone screen
// (19.5:9): nothing the player sees in front of the hero is out of range.
#include "LevelFixture.h"

#include <algorithm>

#include "AppDelegate.h"
#include "Bullet.h"
#include "GameScene.h"
#include "SkillBase.h"
#include "Table.h"
#include "engine/base/Random.h"

namespace {

class GunReach : public LevelFixture {
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        mSavedSize = g_Winsize;
        g_Winsize = ComputeDesignSize(2340.f, 1080.f);
        g_Winsizehalf = qe::Vec2(g_Winsize.width * 0.5f, g_Winsize.height * 0.5f);
    }
    void TearDown() override
    {
        Stop();
        g_Winsize = mSavedSize;
        g_Winsizehalf = qe::Vec2(g_Winsize.width * 0.5f, g_Winsize.height * 0.5f);
        LevelFixture::TearDown();
    }
    // The farthest a shot of the level got to the right, in screen (design) pixels.
    float FarthestShot() const
    {
        float far = -1e9f;
        for (b2Body* b = mpLevel->GetWorld()->GetBodyList(); b; b = b->GetNext()) {
            if (!b->IsEnabled() || !dynamic_cast<CBullet*>(CCollObject::FromBody(b))) continue;
            const qe::Vec2 p(b->GetPosition().x * 32.f, b->GetPosition().y * 32.f);
            far = std::max(far, mpLevel->GetActorLayer()->convertToWorldSpace(p).x);
        }
        return far;
    }
    qe::Size mSavedSize;
    CGameLayer* mpLevel = nullptr;
};

TEST_F(GunReach, EveryGunShootsToTheEdgeOfAWidePhoneScreen)
{
    ASSERT_GT(g_Winsize.width, 1380.f);
    qe::Random::seed(3);
    Select({"range"});
    mpHero = CHeroNew::create(1);
    ASSERT_NE(mpHero, nullptr);
    mpHero->retain();
    g_pGameinfo->mUserInfo.mpHero = mpHero;
    director_->runWithScene(CGameScene::create());
    frames(1);
    mpLevel = g_pGameinfo->mpGameLayer;
    ASSERT_NE(mpLevel, nullptr);
    ASSERT_TRUE(mpLevel->GetBuildError().empty()) << mpLevel->GetBuildError();
    mpHero->SetDir(1.f);
    frames(300); // the camera settles, the hero facing right in the open

    CTable* equip = g_pGameinfo->GetTable(CSV_EQUIP);
    for (int id : {201, 203, 204, 14, 302}) {
        SCOPED_TRACE("weapon " + std::to_string(id));
        SItemInfo weapon;
        weapon.mnCsvId = id;
        weapon.mnCount = 500;
        equip->Location("ID", id);
        ASSERT_FALSE(equip->IsEnd());
        g_pGameinfo->ApplayProperty(&weapon, equip, true);
        weapon.mnLevel = 1;
        weapon.mnMaxLevel = 5;
        ASSERT_NE(mpHero->InitSkill(&weapon, 0.f, true), nullptr);
        const float heroX = mpLevel->GetActorLayer()->convertToWorldSpace(mpHero->GetPos()).x;
        ASSERT_LT(heroX, g_Winsize.width * 0.5f) << "the view looks ahead of the hero";
        mpLevel->mbAttackHeld = true;
        frames(2);
        mpLevel->mbAttackHeld = false;
        mpHero->MoveAttackEnd(1);
        float far = FarthestShot();
        for (int i = 0; i < 180; ++i) {
            frames(1);
            far = std::max(far, FarthestShot());
        }
        EXPECT_GE(far, g_Winsize.width) << "shots from x " << heroX << " ended at x " << far;
        frames(200); // a reload begun ends
    }
}

} // namespace
