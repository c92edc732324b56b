// The HUD's display side and the keyboard that stands in for its pads.
#include <filesystem>

#include "ActorWorld.h"
#include "AppDelegate.h"
#include "FSM_Move.h"
#include "HeroNew.h"
#include "UIGameLayer.h"
#include "engine/backend/Backend.h"
#include "engine/image/Image.h"
#include "engine/platform/Platform.h"
#include "engine/platform/View.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Label.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/LabelBMFont.h"
#include "engine/ui/AnimationManager.h"
#include "engine/ui/ProgressTimer.h"

namespace {

class HudTest : public ActorWorld {
protected:
    void SetUp() override
    {
        ActorWorld::SetUp();
        if (IsSkipped()) return;
        hero_ = CHeroNew::create(1);
        ASSERT_TRUE(hero_);
        hero_->mfHp = hero_->mfHpMax = 500.f;
        g_pGameinfo->mUserInfo.mpHero = hero_;
        g_pGameinfo->mpGameLayer = layer_;
        g_pGameinfo->mnKillCount = 3;
        g_pGameinfo->mnKillTarget = 12;
        g_pGameinfo->mfTimeLeft = 125.f;
        CUIGameLayer::Attach(scene_);
        hud_ = g_pGameinfo->mpUIGameLayer;
        ASSERT_TRUE(hud_);
        hero_->Attach(layer_, 1);
        hero_->SetPos(qe::Vec2(0, 65.5f));
    }
    void TearDown() override
    {
        if (g_pGameinfo) {
            g_pGameinfo->mUserInfo.mpHero = nullptr;
            g_pGameinfo->mpGameLayer = nullptr;
            if (g_pGameinfo->mpUIGameLayer) CUIGameLayer::Detach(true);
            g_pGameinfo->mnGatherCoins = g_pGameinfo->mnKillCount = g_pGameinfo->mnKillTarget = 0;
        }
        if (hero_) hero_->release();
        hero_ = nullptr;
        ActorWorld::TearDown();
    }
    // What the HUD's key listener passes on (HudKeysTest checks the listener itself).
    void Key(const char* key, bool down) { hud_->OnKey(key, down); }
    void HeroFrames(int n)
    {
        for (int i = 0; i < n; ++i) {
            Step(1);
            if (hero_->mpBody) hero_->CActionPlayer::Tick(hero_->mpBody, 1.f / 60.f);
            hero_->Tick(1.f / 60.f);
        }
    }

    CUIGameLayer* hud_ = nullptr;
};

TEST_F(HudTest, TheLayoutGivesEveryWidgetTheOthersWrite)
{
    ASSERT_TRUE(hud_->mpBloodText);
    ASSERT_TRUE(hud_->mpMoneyLabel);
    ASSERT_TRUE(hud_->mpBulletLabel);
    ASSERT_TRUE(hud_->mpBloodBar);
    ASSERT_TRUE(hud_->mpTimeLabel);
    ASSERT_TRUE(hud_->mpKillLabel);
    ASSERT_TRUE(hud_->mpPauseBtn);
    ASSERT_TRUE(hud_->mpAnimMgr);
    EXPECT_EQ(hud_->mpBloodBar->getTag(), 806);
    EXPECT_FLOAT_EQ(hud_->mpBloodBar->getScaleX(), -1.f);
    EXPECT_EQ(hud_->mpBloodBar->getPosition(), qe::Vec2(266, -62));
    EXPECT_EQ(hud_->mpBloodText->getLocalZOrder(), 1);
    EXPECT_EQ(hud_->mpKillLabel->getString(), "3/12");
    EXPECT_EQ(hud_->mpTimeLabel->getString(), "00`00`00");
    // Attaching the hero showed its health and the level's coins.
    EXPECT_EQ(hud_->mpBloodText->getString(), "500/500");
    EXPECT_EQ(hud_->mpMoneyLabel->getString(), "0");
    g_pGameinfo->UpdateShowTime();
    EXPECT_EQ(hud_->mpTimeLabel->getString(), "00`02`05");
}

// The bar's place is fixed by the code; the layout's pictures must be drawn around it: a
// bar longer than its back, or a counter off its panel, shows at once on screen.
TEST_F(HudTest, TheCornerPicturesFitTheHealthBar)
{
    ASSERT_TRUE(hud_->mpBloodBar);
    qe::Node* root = hud_->mpBloodBar->getParent();
    ASSERT_TRUE(root);
    qe::Node* back = root->getChildByName("bar_back");
    qe::Node* panel = root->getChildByName("panel");
    ASSERT_TRUE(back);
    ASSERT_TRUE(panel);
    const qe::Rect bar = hud_->mpBloodBar->getBoundingBox();
    EXPECT_EQ(bar.minX(), 46.f);
    EXPECT_EQ(bar.maxX(), 266.f);
    auto inside = [](const qe::Rect& in, const qe::Rect& out) {
        return in.minX() >= out.minX() && in.maxX() <= out.maxX() && in.minY() >= out.minY() && in.maxY() <= out.maxY();
    };
    const qe::Rect backBox = back->getBoundingBox();
    EXPECT_TRUE(inside(bar, backBox)) << "back x " << backBox.minX() << ".." << backBox.maxX();
    EXPECT_LE(backBox.size.width - bar.size.width, 12.f) << "the back frames the bar closely";
    EXPECT_TRUE(inside(backBox, panel->getBoundingBox()));
    // The health text on the bar; coins and ammunition on the panel, clear of the bar.
    EXPECT_TRUE(bar.containsPoint(hud_->mpBloodText->getPosition()));
    for (qe::Node* n : {static_cast<qe::Node*>(hud_->mpMoneyLabel), static_cast<qe::Node*>(hud_->mpBulletLabel)}) {
        EXPECT_TRUE(panel->getBoundingBox().containsPoint(n->getPosition()));
        EXPECT_LT(n->getPosition().y, backBox.minY());
    }
    EXPECT_FALSE(hud_->mpPauseBtn->getBoundingBox().intersects(bar));
}

TEST_F(HudTest, CoinsFlashTheCounterOnlyWhenTheyCome)
{
    hero_->UpdateMoney(0);
    EXPECT_FALSE(hud_->mpAnimMgr->isRunning());
    hero_->UpdateMoney(10);
    EXPECT_EQ(hud_->mpAnimMgr->getRunningTimeline(), "chijb");
    EXPECT_EQ(hud_->mpMoneyLabel->getString(), "10");
    frames(30);
    EXPECT_FALSE(hud_->mpAnimMgr->isRunning());
}

TEST_F(HudTest, KeysRunTurnJumpAndHoldTheAttack)
{
    HeroFrames(5);
    Key("Left", true);
    EXPECT_EQ(hero_->GetDir(), -1.f);
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_MOVE);
    HeroFrames(10);
    EXPECT_LT(hero_->mpBody->GetLinearVelocity().x, -5.f);
    // Right while Left is held: the last pressed wins; letting it go turns back.
    Key("D", true);
    EXPECT_EQ(hero_->GetDir(), 1.f);
    Key("D", false);
    EXPECT_EQ(hero_->GetDir(), -1.f);
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_MOVE);
    Key("Left", false);
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_IDLE);
    EXPECT_FALSE(hero_->mbMoveHeld);
    EXPECT_FLOAT_EQ(hero_->mpBody->GetLinearVelocity().x, 0.f);

    Key("Space", true);
    EXPECT_EQ(hero_->mnJumpPhase, 1);
    Key("Space", false);
    HeroFrames(10);
    Key("Up", true);
    EXPECT_EQ(hero_->mnJumpPhase, 2);

    Key("J", true);
    EXPECT_TRUE(layer_->mbAttackHeld);
    Key("J", false);
    EXPECT_FALSE(layer_->mbAttackHeld);
}

TEST_F(HudTest, TheSkillKeyStrikesOnceAndTheHeroStandsAgain)
{
    HeroFrames(2);
    Key("K", true);
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_ATTACK);
    Key("K", false);
    Key("K", true); // the same attack again while it runs: a repeat, nothing stacks
    EXPECT_EQ(hero_->mpState->mpOld->GetFlag(), FSMS_IDLE);
    HeroFrames(30); // until a weapon fills slot 0 the hero strikes with its fist, 0.4 s
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_IDLE);
}

TEST_F(HudTest, EscapePausesAndResumesAndAPausedLevelTakesNoOrders)
{
    // The pause dialog goes on the game scene's overlay.
    qe::Node* over = qe::Node::create();
    scene_->addChild(over);
    g_pGameinfo->mpOverLayer = over;
    layer_->mbPaused = false;
    Key("Escape", true);
    EXPECT_TRUE(layer_->mbPaused);
    Key("Escape", false);
    Key("Right", true);
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_IDLE);
    Key("Escape", true);
    EXPECT_FALSE(layer_->mbPaused);
    Key("Right", false);
    EXPECT_FALSE(hero_->mbMoveHeld);
    EXPECT_EQ(over->getChildrenCount(), 0u) << "resumed from the dialog, which went";
    g_pGameinfo->mpOverLayer = nullptr;
}

TEST_F(HudTest, EscapeNeverResumesALevelThatStoppedAtItsEnd)
{
    layer_->PauseGame(false); // as the level's end does
    Key("Escape", true);
    EXPECT_TRUE(layer_->mbPaused);
    Key("Escape", false);
    Key("Escape", true);
    EXPECT_TRUE(layer_->mbPaused);
}

TEST_F(HudTest, KeysDoNothingWithoutALevel)
{
    g_pGameinfo->mpGameLayer = nullptr;
    Key("Right", true);
    Key("Space", true);
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_IDLE);
    EXPECT_EQ(hero_->mnJumpPhase, 0);
}

// Draws the HUD over an empty level at 1136 x 640 for a look (test-output/actors/hud.png).
TEST_F(HudTest, DrawsItsCornerAndStatusBox)
{
    const int width = 1136, height = 640;
    qe::BackendConfig config;
    config.render = qe::RenderMode::Software;
    config.width = width;
    config.height = height;
    std::string error;
    auto backend = qe::Backend::create(config, error);
    ASSERT_TRUE(backend) << error;
    CUIGameLayer::Detach(true);
    const qe::Size savedWin = g_Winsize;
    g_Winsize = qe::Size(float(width), float(height));
    qe::View* view = qe::View::createWithRect("Quorel", qe::Rect(0, 0, float(width), float(height)));
    director_->setView(view);
    director_->setDesignResolutionSize(float(width), float(height), qe::ResolutionPolicy::NoBorder);
    director_->setRenderer(backend->getRenderer());
    CUIGameLayer::Attach(scene_);
    g_Winsize = savedWin;
    hud_ = g_pGameinfo->mpUIGameLayer;
    ASSERT_TRUE(hud_);
    hero_->mfHp = 320.f;
    hero_->UpdateBloodBar();
    hero_->UpdateMoney(1250);
    hud_->mpBulletLabel->setString("30/90");
    g_pGameinfo->UpdateShowTime();
    frames(10);
    // A critical hit's number and a landing's dust, a third into their timelines.
    hero_->SetPos(qe::Vec2(500, 65.5f));
    hero_->BeAttack(180.f, 0, 1);
    hero_->Jumpdown();
    frames(10);
    backend->getRenderer()->requestCapture();
    frames(1);
    qe::Image shot;
    const bool drawn = backend->getRenderer()->readPixels(shot);
    director_->setRenderer(nullptr);
    director_->setView(nullptr);
    ASSERT_TRUE(drawn);
    const char* bin = std::getenv("QUOREL_BINARY_DIR");
    if (bin) {
        const auto dir = std::filesystem::path(bin) / "test-output" / "actors";
        std::filesystem::create_directories(dir);
        qe::platform()->savePng(shot, (dir / "hud.png").string(), error);
    }
    // The panel in the top-left corner, the status box in the top-right one, nothing below.
    auto alpha = [&](int x, int y) {
        const uint8_t* p = &shot.pixels[size_t((y * shot.width + x) * 4)];
        return int(p[0]) + int(p[1]) + int(p[2]);
    };
    EXPECT_GT(alpha(200, 30), 0);         // the panel
    EXPECT_GT(alpha(width - 178, 42), 0); // the clock mark
    EXPECT_EQ(alpha(width / 2, height / 2), 0);
}

} // namespace
