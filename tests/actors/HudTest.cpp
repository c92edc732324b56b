// The HUD's display side and the keyboard that stands in for its pads.
#include <filesystem>

#include <cstring>
#include <fstream>

#include "ActorWorld.h"
#include "AppDelegate.h"
#include "FSM_Move.h"
#include "HeroNew.h"
#include "ItemBase.h"
#include "SimpleDPad.h"
#include "UIGameLayer.h"
#include "UIProblemLayer.h"
#include "TouchFeed.h"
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

// Fixture for a HUD attached to the test scene with a real hero on the level layer. The hero is
// held from create until TearDown releases it, while the HUD is reached through g_pGameinfo, so a
// test that detaches or attaches it must keep hud_ in step. Tests drive the HUD by key names
// through Key or by fingers through Touch, then read the result from the hero, the layer or the
// labels.
class HudTest : public ActorWorld {
protected:
    // The order matters: the hero, the level layer and the counters are published in g_pGameinfo
    // before the HUD is attached, and the hero joins the level last because its Attach writes
    // health and coins into the HUD's labels.
    void SetUp() override
    {
        std::string error;
        ActorWorld::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for here
        // before anything is built.
        if (IsSkipped()) return;
        hero_ = CHeroNew::create(1, error);
        ASSERT_TRUE(hero_);
        hero_->mfHp = hero_->mfHpMax = 500.f;
        g_pGameinfo->mUserInfo.mpHero = hero_;
        g_pGameinfo->mpGameLayer = layer_;
        g_pGameinfo->mnKillCount = 3;
        g_pGameinfo->mnKillTarget = 12;
        // 125 seconds are 2 minutes and 5 seconds, which the clock test expects as 02 and 05; the
        // counts 3 and 12 give its "3/12".
        g_pGameinfo->mfTimeLeft = 125.f;
        CUIGameLayer::Attach(scene_);
        hud_ = g_pGameinfo->mpUIGameLayer;
        ASSERT_TRUE(hud_);
        hero_->Attach(layer_, 1);
        hero_->SetPos(qe::Vec2(0, 65.5f));
    }
    // GoogleTest runs this after a skipped or half-finished SetUp too, hence the null checks. The
    // global pointers to hero and layer are cleared before the hero is released, so g_pGameinfo
    // does not keep pointing at them.
    void TearDown() override
    {
        if (g_pGameinfo) {
            g_pGameinfo->mUserInfo.mpHero = nullptr;
            g_pGameinfo->mpGameLayer = nullptr;
            // Some tests end with their HUD already gone; a second Detach is avoided by asking the
            // global pointer rather than hud_.
            if (g_pGameinfo->mpUIGameLayer) CUIGameLayer::Detach(true);
            g_pGameinfo->mnGatherCoins = g_pGameinfo->mnKillCount = g_pGameinfo->mnKillTarget = 0;
        }
        if (hero_) hero_->release();
        hero_ = nullptr;
        ActorWorld::TearDown();
    }
    // What the HUD's key listener passes on (HudKeysTest checks the listener itself).
    void Key(const char* key, bool down) { hud_->OnKey(key, down); }
    // Advances the world and the hero together by n frames of 1/60 s, so 30 frames are half a
    // second. The hero is ticked by hand after each world step, first through CActionPlayer's own
    // Tick and then through its frame Tick; the body is looked up anew each time because a step
    // may take it away.
    void HeroFrames(int n)
    {
        for (int i = 0; i < n; ++i) {
            Step(1);
            if (hero_->mpBody) hero_->CActionPlayer::Tick(hero_->mpBody, 1.f / 60.f);
            hero_->Tick(1.f / 60.f);
        }
    }

    // A fresh HUD for the items the player owns now.
    void Reattach()
    {
        // The item buttons are chosen while attaching, so a change in the owned items shows only
        // after this round. The old hud_ must not be used after the first line.
        CUIGameLayer::Detach(true);
        CUIGameLayer::Attach(scene_);
        hud_ = g_pGameinfo->mpUIGameLayer;
        ASSERT_TRUE(hud_);
    }
    // Owns the items of these item table rows (1 medical kit, 2 big bomb, 3 extra life).
    void OwnItems(std::initializer_list<int> rows)
    {
        CTable* table = g_pGameinfo->GetTable(CSV_ITEM);
        ASSERT_TRUE(table);
        auto& items = g_pGameinfo->mUserInfo.mmItems;
        items.clear();
        for (int row : rows) {
            // The table reads its fields from the current row, so the cursor has to be set before
            // the ID is read and before the properties are applied. It stays on the last row used.
            table->mnCurRow = row;
            SItemInfo record;
            record.mnCsvId = table->FieldByName("ID")->AsInt();
            // Three of each, so a test can use an item more than once and still see a count left.
            record.mnCount = 3;
            g_pGameinfo->ApplayProperty(&record, table, false);
            items.emplace(record.mnCsvId, record);
        }
    }
    void Touch(int id, const char* phase, qe::Vec2 at)
    {
        // Whatever is neither "down" nor "move" counts as a lift. The id names the finger: the
        // down, moves and lift of one touch must share it, and different ids are fingers held at
        // the same time.
        const std::string p = phase;
        FeedTouch(id, p == "down" ? ETouchPhase::Down : p == "move" ? ETouchPhase::Move : ETouchPhase::Up, at);
    }

    // Not owned: it goes stale with Detach(true) and is read again from g_pGameinfo after a new
    // HUD is attached.
    CUIGameLayer* hud_ = nullptr;
};

TEST_F(HudTest, TheControlsStandWhereTheThumbsAreAndJoinTheTutorial)
{
    const float w = g_Winsize.width;
    struct Case {
        CSimpleDPad* pad;
        int tag;
        const char* key;
        qe::Vec2 at;
        float radius;
        const char* effect;
    };
    // The move pad is measured from the left edge and the other three from the right one, so they
    // follow the window's width: with a width of 1136 the jump pad would stand at x 1080.
    const Case cases[] = {
        {hud_->mpMovePad, 1001, "m_btn_move", {143, 94}, 200, "ress/effect/skill_button.ccbi"},
        {hud_->mpJumpPad, 1002, "m_btn_jump", {w - 56, 228}, 60, "ress/effect/skill_button.ccbi"},
        {hud_->mpAttackPad, 1003, "m_btn_attack", {w - 86, 80}, 82, "ress/effect/skill_button.ccbi"},
        {hud_->mpSkillPad, 1004, "m_btn_skill1", {w - 186, 200}, 50, "ress/effect/jineng_cd.ccbi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(c.pad);
        EXPECT_EQ(hud_->getChildByTag(c.tag), c.pad);
        EXPECT_EQ(c.pad->getPosition(), c.at);
        EXPECT_EQ(c.pad->GetRadius(), c.radius);
        EXPECT_EQ(c.pad->GetCDEffect(), c.effect);
        EXPECT_TRUE(c.pad->GetCDBar());
    }
    // The tutorial finds each control under its key, when a step names it.
    auto& info = g_pGameinfo->mSsidInfo;
    // Both entries must exist before the HUD is attached again: the flag leads from the control's
    // key to guide 901, and attaching then stores the control's node in that guide.
    info.mmGuides[901] = SGuideInfo{};
    info.mmGuideFlags.emplace("m_btn_jump", 901);
    Reattach();
    EXPECT_EQ(info.mmGuides[901].mpNode, hud_->mpJumpPad);
    // A HUD that goes takes its controls out of the tutorial: no step points at freed ones.
    frames(1);
    CUIGameLayer::Detach(true);
    hud_ = nullptr;
    EXPECT_EQ(info.mmGuides[901].mpNode, nullptr);
    // The guides live in the global game info, so the made-up step is taken out again.
    info.mmGuides.erase(901);
    info.mmGuideFlags.erase("m_btn_jump");
}

TEST_F(HudTest, ItemButtonsFollowTheUsableItems)
{
    const float w = g_Winsize.width, h = g_Winsize.height;
    struct Case {
        const char* name;
        std::initializer_list<int> rows;
        int buttons;
    };
    // The extra life adds no button in any combination: rows 2 and 3 together give one, and all
    // three rows give two.
    const Case cases[] = {
        {"none owned", {}, 0},       {"only the extra life, not usable in a level", {3}, 0},
        {"the medical kit", {1}, 1}, {"the big bomb and the extra life", {2, 3}, 1},
        {"both", {1, 2, 3}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnItems(c.rows);
        Reattach();
        // Slots fill from the front without gaps: with one button, slot 0 is set and slots 1 and 2
        // are null.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(hud_->mpItemPad[i] != nullptr, i < c.buttons) << i;
        EXPECT_EQ(hud_->getChildByTag(1005) != nullptr, c.buttons >= 1);
        EXPECT_EQ(hud_->getChildByTag(1006) != nullptr, c.buttons >= 2);
        if (c.buttons >= 1) {
            // Place and name belong to the slot, not to the item: in the case with the big bomb
            // alone, the bomb stands in slot 0 under this same name.
            EXPECT_EQ(hud_->mpItemPad[0]->getPosition(), qe::Vec2(50, h / 2 + 100));
            EXPECT_EQ(hud_->mpItemPad[0]->getName(), "m_btn_jiaxue");
            ASSERT_TRUE(hud_->mpItemCount[0]);
        }
        if (c.buttons >= 2) {
            EXPECT_EQ(hud_->mpItemPad[1]->getPosition(), qe::Vec2(w - 230, 68));
            EXPECT_EQ(hud_->mpItemPad[1]->getName(), "m_btn_dazhao");
            ASSERT_TRUE(hud_->mpItemCount[1]);
        }
    }
    g_pGameinfo->mUserInfo.mmItems.clear();
}

TEST_F(HudTest, AnItemButtonUsesItsItemAndShowsWhatIsLeft)
{
    OwnItems({1});
    // The hero is given the address of the record inside the map, so the map must keep that entry
    // while the item is in use. Only one item is owned here, which makes begin() the medical kit.
    hero_->InitItem(&g_pGameinfo->mUserInfo.mmItems.begin()->second);
    Reattach();
    ASSERT_TRUE(hud_->mpItemPad[0]);
    hero_->UpdateItems(nullptr);
    EXPECT_EQ(hud_->mpItemCount[0]->getString(), "3");
    // Health goes down to 100 of 500 to leave room for the kit to heal.
    hero_->mfHp = 100.f;
    const qe::Vec2 at = hud_->mpItemPad[0]->getPosition();
    Touch(3, "down", at);
    Touch(3, "up", at);
    EXPECT_GT(hero_->mfHp, 100.f);
    EXPECT_EQ(hud_->mpItemCount[0]->getString(), "2");
    Key("E", true); // the key stands for the same button
    Key("E", true); // a held key repeating is one press
    Key("E", false);
    // From 3 the touch leaves 2 and the key leaves 1. Had the repeated key down counted as a
    // press, this would read 0.
    EXPECT_EQ(hud_->mpItemCount[0]->getString(), "1");
    g_pGameinfo->mUserInfo.mmItems.clear();
}

TEST_F(HudTest, TheMovePadTurnsTheHeroByTheHalfTouched)
{
    CSimpleDPad* pad = hud_->mpMovePad;
    ASSERT_TRUE(pad);
    const qe::Vec2 c = pad->getPosition();
    struct Case {
        qe::Vec2 d;
        float dir;
    };
    // Only the sign of the horizontal offset decides, and exactly 0 counts as right; the height
    // has no say, as {-1, 150} and {-150, -1} both turn left.
    const Case cases[] = {
        {{0, 150}, 1.f}, {{0, -90}, 1.f},   {{0, 0}, 1.f},      {{1, 0}, 1.f},
        {{-1, 0}, -1.f}, {{-1, 150}, -1.f}, {{-150, -1}, -1.f}, {{150, 1}, 1.f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.d.x) + "," + std::to_string(k.d.y));
        // The hero first faces the other way, so a touch that does nothing fails the case.
        hero_->SetDir(-k.dir);
        pad->myTouchBegan(c + k.d);
        pad->myTouchEnded(c + k.d);
        EXPECT_EQ(hero_->GetDir(), k.dir);
    }
}

TEST_F(HudTest, HoldingTheMovePadRunsTurnsAcrossTheCentreAndLettingGoStops)
{
    HeroFrames(5);
    const qe::Vec2 c = hud_->mpMovePad->getPosition();
    Touch(4, "down", c + qe::Vec2(60, 10));
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_MOVE);
    EXPECT_EQ(hero_->GetDir(), 1.f);
    HeroFrames(10);
    EXPECT_GT(hero_->mpBody->GetLinearVelocity().x, 5.f);
    // From 60 right of the centre to 30 left of it: the same finger turns the hero without a lift,
    // and the run goes on.
    Touch(4, "move", c + qe::Vec2(-30, 10));
    EXPECT_EQ(hero_->GetDir(), -1.f);
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_MOVE);
    Touch(4, "move", c + qe::Vec2(-600, 400)); // far off the pad: still its finger
    Touch(4, "up", c + qe::Vec2(-600, 400));
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_IDLE);
    EXPECT_FALSE(hero_->mbMoveHeld);
    // A finger that lands beside the pad and slides onto it moves nothing.
    Touch(5, "down", c + qe::Vec2(150, 150));
    // The finger went down at (150, 150), about 212 from the centre and so just outside the radius
    // of 200. Now it is inside, but the pad follows only a touch that began on it.
    Touch(5, "move", c + qe::Vec2(60, 0));
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_IDLE);
    Touch(5, "up", c + qe::Vec2(60, 0));
}

// The next section's scene takes the same HUD: a key still held presses its pad again there.
TEST_F(HudTest, AKeyHeldOverASectionChangeKeepsTheHeroRunning)
{
    HeroFrames(2);
    Key("Right", true);
    ASSERT_EQ(hero_->mpState->GetFlag(), FSMS_MOVE);
    // With false the HUD object survives and remembers its held keys, which is why hud_ stays
    // valid and the Attach below can press the pad again.
    CUIGameLayer::Detach(false);
    CFSM_Move(hero_).Detach(); // the next section starts its hero at rest
    ASSERT_EQ(hero_->mpState->GetFlag(), FSMS_IDLE);
    CUIGameLayer::Attach(scene_);
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_MOVE);
    EXPECT_EQ(hero_->GetDir(), 1.f);
    Key("Right", false);
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_IDLE);
    EXPECT_FALSE(hero_->mbMoveHeld);
}

TEST_F(HudTest, TheAttackButtonHoldsTheFireAndJumpJumps)
{
    HeroFrames(2);
    Touch(1, "down", hud_->mpAttackPad->getPosition());
    EXPECT_TRUE(layer_->mbAttackHeld);
    // A second finger, while the first still holds the attack: the two pads must not take each
    // other's touches.
    Touch(2, "down", hud_->mpJumpPad->getPosition());
    EXPECT_EQ(hero_->mnJumpPhase, 1);
    Touch(2, "up", hud_->mpJumpPad->getPosition());
    Touch(1, "up", qe::Vec2(10, 600)); // released far away: the fire still ends
    EXPECT_FALSE(layer_->mbAttackHeld);
}

TEST_F(HudTest, TheSkillButtonCoolsDownAndIsReadyAgainWithTheNextFrame)
{
    CSimpleDPad* skill = hud_->mpSkillPad;
    ASSERT_TRUE(skill);
    HeroFrames(2);
    // While it cools down a press does nothing, even to a hero free to strike.
    skill->startCDAction();
    // The cooldown was started by hand, without a strike, so the hero is idle and only the button
    // can be what refuses this press.
    Touch(1, "down", skill->getPosition());
    Touch(1, "up", skill->getPosition());
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_IDLE);
    HeroFrames(1);
    EXPECT_FALSE(skill->IsCoolingDown());

    Touch(1, "down", skill->getPosition());
    Touch(1, "up", skill->getPosition());
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_ATTACK);
    EXPECT_TRUE(skill->IsCoolingDown());
    HeroFrames(1);
    EXPECT_FALSE(skill->IsCoolingDown());
    // 30 frames are 0.5 s, longer than the strike of 0.4 s.
    HeroFrames(30); // the strike is over; both ready effects played and went back to the cache
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_IDLE);
    // One ready effect for each of the two cooldowns that ended above.
    EXPECT_EQ(Cached("ress/effect/jineng_cd.ccbi"), 2u);
    Touch(1, "down", skill->getPosition());
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_ATTACK);
    Touch(1, "up", skill->getPosition());
}

TEST_F(HudTest, APausedLevelTakesNoTouchesButALiftStillStops)
{
    HeroFrames(2);
    const qe::Vec2 c = hud_->mpMovePad->getPosition();
    Touch(1, "down", c + qe::Vec2(50, 0));
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_MOVE);
    layer_->PauseGame(false);
    Touch(2, "down", hud_->mpJumpPad->getPosition());
    Touch(3, "down", hud_->mpAttackPad->getPosition());
    EXPECT_EQ(hero_->mnJumpPhase, 0);
    EXPECT_FALSE(layer_->mbAttackHeld);
    // The finger went down before the pause. If its lift were dropped with the other touches, the
    // move would still be held when the level goes on.
    Touch(1, "up", c);
    EXPECT_FALSE(hero_->mbMoveHeld);
    Touch(2, "up", c);
    Touch(3, "up", c);
}

// A layout that lacks a widget the game writes is refused with its name and the missing parts.
TEST_F(HudTest, AHudLayoutWithoutItsWidgetsIsRefusedByName)
{
    const char* src = std::getenv("QUOREL_RESOURCES");
    ASSERT_TRUE(src);
    std::ifstream in(std::string(src) + "/ress/ui/touxiang_zhujiemian.ccbi");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* tag : {"\"tag\": 111", "\"tag\": 113"}) {
        const size_t at = text.find(tag);
        ASSERT_NE(at, std::string::npos) << tag;
        // Tag 7 takes the place of the wanted number, so the layout still loads as a document but
        // the widgets are not found under tags 111 and 113.
        text.replace(at, std::strlen(tag), "\"tag\": 7");
    }
    // The process id keeps test processes running side by side out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("quorel_hud_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "ress" / "ui");
    std::ofstream(dir / "ress" / "ui" / "touxiang_zhujiemian.ccbi") << text;
    qe::FileUtils::instance().setSearchPaths({dir.string()});
    // Without this the real layout, already read in SetUp, could come from the cache instead of
    // the changed copy. The second purge below drops the changed copy again, so later tests read
    // the real one.
    qe::LayoutReader::purgeDocumentCache();
    CUIGameLayer::Detach(true);
    CUIGameLayer::Attach(scene_);
    qe::FileUtils::instance().setSearchPaths({});
    qe::LayoutReader::purgeDocumentCache();
    std::filesystem::remove_all(dir);
    hud_ = nullptr;
    EXPECT_EQ(g_pGameinfo->mpUIGameLayer, nullptr);
    CUIProblemLayer* shown = nullptr;
    for (qe::Node* n : scene_->getChildren())
        if (auto* p = dynamic_cast<CUIProblemLayer*>(n)) shown = p;
    ASSERT_TRUE(shown);
    const std::string& why = shown->mstrProblem;
    for (const char* part : {"touxiang_zhujiemian", "tag 111", "tag 113"})
        EXPECT_NE(why.find(part), std::string::npos) << why;
    // Tag 332 was left alone in the copy, so the message must name just what is missing and not
    // every widget the game wants.
    EXPECT_EQ(why.find("tag 332"), std::string::npos) << why;
    // The director outlives the refusal provoked here, so its exit status is put back to 0.
    director_->setExitStatus(0);
}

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
    // The clock's label stays at zero until this call writes the time left: 125 s become 0 hours,
    // 2 minutes and 5 seconds.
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
    // The bar is mirrored by its scale of -1, so it reaches to the left of its position at x 266:
    // 266 - 46 makes it 220 wide.
    EXPECT_EQ(bar.minX(), 46.f);
    EXPECT_EQ(bar.maxX(), 266.f);
    auto inside = [](const qe::Rect& in, const qe::Rect& out) {
        return in.minX() >= out.minX() && in.maxX() <= out.maxX() && in.minY() >= out.minY() && in.maxY() <= out.maxY();
    };
    const qe::Rect backBox = back->getBoundingBox();
    EXPECT_TRUE(inside(bar, backBox)) << "back x " << backBox.minX() << ".." << backBox.maxX();
    // Both sides together: behind a bar of 220 the back may be at most 232 wide.
    EXPECT_LE(backBox.size.width - bar.size.width, 12.f) << "the back frames the bar closely";
    EXPECT_TRUE(inside(backBox, panel->getBoundingBox()));
    // The health text on the bar; coins and ammunition on the panel, clear of the bar.
    EXPECT_TRUE(bar.containsPoint(hud_->mpBloodText->getPosition()));
    for (qe::Node* n : {static_cast<qe::Node*>(hud_->mpMoneyLabel), static_cast<qe::Node*>(hud_->mpBulletLabel)}) {
        EXPECT_TRUE(panel->getBoundingBox().containsPoint(n->getPosition()));
        // Y grows upwards, so a smaller y means the counters sit below the bar's back.
        EXPECT_LT(n->getPosition().y, backBox.minY());
    }
    EXPECT_FALSE(hud_->mpPauseBtn->getBoundingBox().intersects(bar));
}

TEST_F(HudTest, CoinsFlashTheCounterOnlyWhenTheyCome)
{
    // An update that adds nothing still goes through the same method, and must not start the
    // timeline.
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
    // Left was never let go, so the hero turns back and keeps running instead of stopping.
    Key("D", false);
    EXPECT_EQ(hero_->GetDir(), -1.f);
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_MOVE);
    Key("Left", false);
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_IDLE);
    EXPECT_FALSE(hero_->mbMoveHeld);
    // No frame has run since the key went up: letting go stops the body at once rather than
    // letting it slow down.
    EXPECT_FLOAT_EQ(hero_->mpBody->GetLinearVelocity().x, 0.f);

    Key("Space", true);
    EXPECT_EQ(hero_->mnJumpPhase, 1);
    Key("Space", false);
    // Ten frames are a sixth of a second, short enough that the hero is still in its first jump;
    // the next press then counts as the second one, phase 2. Space and Up both stand for the jump
    // pad.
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
    // The state right below the attack is idle, so the second press did not put another attack on
    // the stack.
    EXPECT_EQ(hero_->mpState->mpOld->GetFlag(), FSMS_IDLE);
    HeroFrames(30); // until a weapon fills slot 0 the hero strikes with its fist, 0.4 s
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_IDLE);
}

TEST_F(HudTest, EscapePausesAndResumesAndAPausedLevelTakesNoOrders)
{
    // The pause dialog goes on the game scene's overlay.
    qe::Node* over = qe::Node::create();
    scene_->addChild(over);
    // The pause dialog is added to this node, so it must be set before Escape is pressed. It is
    // cleared at the end because the node belongs to this test's scene.
    g_pGameinfo->mpOverLayer = over;
    layer_->mbPaused = false;
    Key("Escape", true);
    EXPECT_TRUE(layer_->mbPaused);
    Key("Escape", false);
    Key("Right", true);
    EXPECT_EQ(hero_->mpState->GetFlag(), FSMS_IDLE);
    Key("Escape", true);
    EXPECT_FALSE(layer_->mbPaused);
    // The press came during the pause and was not taken, so its release after the resume must find
    // nothing held either.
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
    // Without this release the next press would count as a held key repeating, and the second try
    // would test nothing.
    Key("Escape", false);
    Key("Escape", true);
    EXPECT_TRUE(layer_->mbPaused);
}

TEST_F(HudTest, KeysDoNothingWithoutALevel)
{
    // The hero is still attached and able to move, so it is the missing level alone that stops the
    // keys.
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
    // The controls are placed from g_Winsize while attaching, so the HUD made for the fixture's
    // size goes first and a new one is attached under the size of the picture.
    CUIGameLayer::Detach(true);
    const qe::Size savedWin = g_Winsize;
    g_Winsize = qe::Size(float(width), float(height));
    qe::View* view = qe::View::createWithRect("Quorel", qe::Rect(0, 0, float(width), float(height)));
    director_->setView(view);
    director_->setDesignResolutionSize(float(width), float(height), qe::ResolutionPolicy::NoBorder);
    director_->setRenderer(backend->getRenderer());
    CUIGameLayer::Attach(scene_);
    // The size is global and was needed only while attaching; restoring it here, before the
    // assertion, means no early return can leave it changed.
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
    // The capture is asked for before the frame it should hold; readPixels then fetches that
    // frame.
    backend->getRenderer()->requestCapture();
    frames(1);
    qe::Image shot;
    const bool drawn = backend->getRenderer()->readPixels(shot);
    // The director must let go of the renderer and the view before the backend leaves scope, and
    // before the assertion, which would return early.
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
        // Adds up red, green and blue, 0 to 765, whatever the name says. A pixel takes 4 bytes and
        // rows count from the top: (200, 30) at a width of 1136 starts at byte (30 * 1136 + 200) *
        // 4 = 137120.
        const uint8_t* p = &shot.pixels[size_t((y * shot.width + x) * 4)];
        return int(p[0]) + int(p[1]) + int(p[2]);
    };
    EXPECT_GT(alpha(200, 30), 0);         // the panel
    EXPECT_GT(alpha(width - 178, 42), 0); // the clock mark
    // The middle, (568, 320), must stay fully black: the HUD paints its corners and leaves the
    // level's view free.
    EXPECT_EQ(alpha(width / 2, height / 2), 0);
}

} // namespace
