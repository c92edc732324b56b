// A boss in the section shows its name and its health across the top of the HUD, from its
// arrival to its fall; a section without one shows no bar.
#include "LevelFixture.h"

#include "AppDelegate.h"
#include "GameScene.h"
#include "Monster.h"
#include "SpawnInfo.h"
#include "UIGameLayer.h"
#include "engine/base/Random.h"
#include "engine/scene/Label.h"
#include "engine/ui/ProgressTimer.h"

namespace {

class BossBar : public LevelFixture {
protected:
    void TearDown() override
    {
        Stop();
        LevelFixture::TearDown();
    }
};

TEST_F(BossBar, ItShowsTheBossNameAndHealthUntilItFalls)
{
    qe::Random::seed(4);
    Select({"range"});
    ASSERT_NE(EnterSelected(1e6f, 2), nullptr);
    CGameLayer* level = g_pGameinfo->mpGameLayer;
    CUIGameLayer* hud = g_pGameinfo->mpUIGameLayer;
    ASSERT_TRUE(level && hud);
    ASSERT_TRUE(hud->mpBossBox && hud->mpBossBar && hud->mpBossName);
    EXPECT_FALSE(hud->mpBossBox->isVisible()) << "no boss, no bar";

    // An ordinary monster brings no bar; the warden does.
    SpawnInfo soldier, warden;
    std::string error;
    ASSERT_TRUE(CMonster::Preprocess(2, &soldier, error)) << error;
    ASSERT_TRUE(CMonster::Preprocess(6, &warden, error)) << error;
    soldier.mPos = qe::Vec2(mpHero->GetPos().x + 300.f, 152.f);
    level->SpawnMonster(&soldier);
    frames(2);
    EXPECT_FALSE(hud->mpBossBox->isVisible());
    warden.mPos = qe::Vec2(mpHero->GetPos().x + 700.f, 262.f);
    auto* boss = static_cast<CMonster*>(level->SpawnMonster(&warden));
    ASSERT_NE(boss, nullptr);
    boss->mbAI = false;
    frames(1);
    EXPECT_TRUE(hud->mpBossBox->isVisible());
    EXPECT_EQ(hud->mpBossName->getString(), "Iron warden");
    EXPECT_FLOAT_EQ(hud->mpBossBar->getPercentage(), 100.f);
    // Its top, above the battle, below the HUD's top row.
    const qe::Vec2 at = hud->mpBossBox->getPosition();
    EXPECT_NEAR(at.x, g_Winsize.width * 0.5f, 1.f);
    EXPECT_GT(at.y, g_Winsize.height * 0.7f);

    boss->BeSkillCard(boss->mfHpMax * 0.25f, false);
    frames(1);
    EXPECT_NEAR(hud->mpBossBar->getPercentage(), 75.f, 0.01f) << "a quarter of its health gone";
    boss->BeSkillCard(boss->mfHpMax * 0.5f, false);
    frames(1);
    EXPECT_NEAR(hud->mpBossBar->getPercentage(), 25.f, 0.01f);
    boss->BeSkillCard(boss->mfHp + 1.f, false);
    frames(1);
    EXPECT_FALSE(hud->mpBossBox->isVisible()) << "gone with its fall";
}

} // namespace
