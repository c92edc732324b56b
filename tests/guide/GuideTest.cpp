/*
 * Drives the tutorial with small guide tables written as text, and checks what a player would see
 * and what the settings keep. StartGame turns rows into a fresh CGameInfo, makes it the global one
 * and hangs a guide layer in the running scene; a test then registers widgets, announces an event
 * with ShowGuide and feeds touches or keys through the dispatcher. The results are read from the
 * mask on the guide layer, the steps left in memory and the list stored on disk. The settings
 * outlive a StartGame call, so a second call within one test acts as a restart of the game.
 * Widgets and the level belong to one start and must be made again after the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "CSVTable.h"
#include "ContentCheck.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "GuidMask.h"
#include "GuidTriggerObject.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UserDefault.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/ui/ClippingNode.h"
#include "engine/ui/DrawNode.h"
#include "engine/ui/LayoutReader.h"
#include "support/GameEnvironmentTest.h"

namespace fs = std::filesystem;

namespace {

// Rows follow these thirteen columns. For example
// "go,,0,btn_a,guide_tips,10,0,150,1.2,0,0,First,1" is event go with no next step, no progress
// needed, pointing at btn_a; its bubble is layout guide_tips with the label at tag 10, placed 150
// above the hole's centre; the hole is 1.2 times the widget, not shifted, and square (shape 1; 0
// gives a circle).
const char* const kHeader =
    "ID,next_id,min_taskid,com_flag,ccbi,ccbi_tag,offsetx,offsety,ui_scale,ui_offsetx,ui_offsety,caption,shape\n"
    "event,next,min,widget,bubble,tag,bx,by,scale,hx,hy,text,shape\n"
    "text,text,int,text,text,int,int,int,float,int,int,text,int\n";

// Tables end their lines with CR LF.
std::string Crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // The input must have bare line feeds: text that already ends its lines with CR LF would
        // get a second CR.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The tutorial against a guide table of the test's own, with the shipped bubble layouts,
// in a running scene with a guide layer; the settings live in a folder of our own.
class GuideTest : public GameEnvironmentTest {
protected:
    void SetUp() override
    {
        GameEnvironmentTest::SetUp();
        // Leaving here keeps director_ null, which is how TearDown knows that there is no scene,
        // game or log sink of this class to undo.
        if (IsSkipped() || HasFatalFailure()) return;
        dir_ = env_.folder();
        director_ = env_.director();
        // The sink captures this fixture, so TearDown has to take it out again before the object
        // goes away.
        qe::setLogSink([this](const std::string& m) { logs_.push_back(m); });
        scene_ = qe::Scene::create();
        director_->runWithScene(scene_);
        Frames(1);
        saved_ = g_pGameinfo;
    }
    void TearDown() override
    {
        if (director_) {
            // The game ends first, while the scene and the parents of its nodes still exist; the
            // director is reset only after that.
            EndGame();
            director_->reset();
            qe::setLogSink(nullptr);
        }
        GameEnvironmentTest::TearDown();
        qe::UserDefault::instance().reload();
    }

    // A start of the game on the given guide rows (after the three header lines).
    CGameInfo& StartGame(const std::string& rows)
    {
        // Ends the previous start, if there is one, but leaves the settings alone. That is what
        // lets a test call StartGame twice to play a restart.
        EndGame();
        rows_ = rows;
        info_ = new CGameInfo();
        auto* table = new CCSVTable();
        const std::string text = Crlf(std::string(kHeader) + rows);
        table->OpenText(text.data(), text.size());
        // The table has to be in place before Getssid, which fills mmGuides from its rows and from
        // the stored list.
        info_->mpTables[CSV_GUIDE] = table;
        g_pGameinfo = info_;
        info_->Getssid();
        guideLayer_ = qe::Layer::create();
        scene_->addChild(guideLayer_, 10);
        info_->mpGuideLayer = guideLayer_;
        return *info_;
    }
    void EndGame()
    {
        // Does nothing without a running game, so both StartGame and TearDown can call it at any
        // time.
        if (!info_) return;
        if (guideLayer_) guideLayer_->removeFromParent();
        guideLayer_ = nullptr;
        for (qe::Node* w : widgets_) w->removeFromParent();
        widgets_.clear();
        if (level_) {
            level_->removeFromParent();
            level_ = nullptr;
        }
        // The global goes back to the earlier game before the delete, so that it never points at a
        // freed object. The layers and widgets have left the scene by then, while their game was
        // still alive.
        g_pGameinfo = saved_;
        delete info_;
        info_ = nullptr;
    }
    // A widget of `size` in the scene whose anchor point lies at `at`.
    qe::Node* Widget(const char* name, qe::Vec2 at, qe::Size size = {100, 100}, qe::Vec2 anchor = {0.5f, 0.5f})
    {
        qe::Node* w = qe::Node::create();
        w->setContentSize(size);
        w->setAnchorPoint(anchor);
        w->setPosition(at);
        scene_->addChild(w);
        widgets_.push_back(w);
        // The name is the one in the row's com_flag column; ShowGuide finds the widget through it.
        // This writes to info_, so StartGame must have run.
        info_->SetGuideFlag(name, w);
        return w;
    }
    // Null means that no step is on screen, which is what most tests ask. With several masks it
    // would return the first, so stacking is checked with Masks instead.
    CGuidMask* Mask() const
    {
        if (!guideLayer_) return nullptr;
        for (qe::Node* child : guideLayer_->getChildren())
            if (auto* mask = dynamic_cast<CGuidMask*>(child)) return mask;
        return nullptr;
    }
    // The caption bubble of the mask on screen.
    qe::Node* Bubble() const
    {
        CGuidMask* mask = Mask();
        if (!mask) return nullptr;
        // Works because a mask holds the clipping node with the hole and, beside it, the bubble:
        // whatever is not the clip is taken for the bubble.
        for (qe::Node* child : mask->getChildren())
            if (!dynamic_cast<qe::ClippingNode*>(child)) return child;
        return nullptr;
    }
    size_t Masks() const
    {
        size_t n = 0;
        // Each comparison adds 0 or 1. Unlike Mask, this needs a guide layer, so it is for use
        // after StartGame only.
        for (qe::Node* child : guideLayer_->getChildren()) n += dynamic_cast<CGuidMask*>(child) != nullptr;
        return n;
    }
    void Tap(qe::Vec2 at)
    {
        // A whole touch, down and up at one point under the same id, followed by a frame before
        // the test looks at the outcome.
        director_->getEventDispatcher()->handleTouchBegan(7, at);
        director_->getEventDispatcher()->handleTouchEnded(7, at);
        Frames(1);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) director_->mainLoop(1.f / 60.f);
    }
    std::string StoredList()
    {
        std::string error;
        // Reads the file rather than the settings in memory, so a test sees what a restart would
        // find. The list is the row numbers joined by "^", as in "1^2^3", and guide_begin must be
        // set once a first start has written it.
        std::ifstream in(dir_ / "settings.json");
        std::stringstream s;
        s << in.rdbuf();
        Json::Value v;
        EXPECT_TRUE(qe::UserDefault::parse(s.str(), v, error)) << error;
        EXPECT_TRUE(v["guide_begin"].asBool());
        return v["guide_list"].asString();
    }
    // The rows still to be done in memory. In the middle of a chain this differs from StoredList,
    // which changes only at the chain's end.
    std::vector<int> Steps() const
    {
        std::vector<int> rows;
        for (const auto& e : info_->mSsidInfo.mmGuides) rows.push_back(e.first);
        return rows;
    }
    // A level layer in the scene, running, as the game scene holds it.
    CGameLayer* Level()
    {
        level_ = CGameLayer::create();
        scene_->addChild(level_);
        // With mpGameLayer set the guide counts as being inside a level: a mask pauses this layer
        // and leaves the keys to it. Tests that don't call this run outside a level.
        info_->mpGameLayer = level_;
        return level_;
    }

    fs::path dir_;
    qe::Director* director_ = nullptr;
    qe::Scene* scene_ = nullptr;
    qe::Layer* guideLayer_ = nullptr;
    CGameLayer* level_ = nullptr;
    // Only a list for EndGame to take them out of the scene again; the nodes are not deleted
    // through it.
    std::vector<qe::Node*> widgets_;
    // The game that was global when SetUp ran. EndGame puts it back each time, so a restart never
    // saves one of the test's own games here.
    CGameInfo* saved_ = nullptr;
    CGameInfo* info_ = nullptr;
    std::string rows_;
    std::vector<std::string> logs_;
};

// Three steps that don't chain, since their next column is empty. With a widget of 100 by 100 the
// scale of 1.2 makes a hole of 120 by 120.
const char* const kThreeRows = "go,,0,btn_a,guide_tips,10,0,150,1.2,0,0,First,1\n"
                               "second,,0,btn_b,guide_tips,10,0,150,1.2,0,0,Second,0\n"
                               "third,,0,btn_c,guide_tips,10,0,150,1.2,0,0,Third,0\n";

TEST_F(GuideTest, FirstStartStoresEveryRowAndALaterStartOnlyTheListedOnes)
{
    StartGame(kThreeRows);
    EXPECT_EQ(StoredList(), "1^2^3");
    EXPECT_EQ(Steps(), (std::vector<int>{1, 2, 3}));

    Widget("btn_a", {500, 300});
    info_->ShowGuide("go");
    ASSERT_TRUE(Mask());
    Tap({500, 300});
    EXPECT_EQ(StoredList(), "2^3");

    // A restarted game continues where the stored list says.
    StartGame(kThreeRows);
    EXPECT_EQ(Steps(), (std::vector<int>{2, 3}));
    // Registered again on purpose: without its widget the step would stay hidden anyway, and the
    // check below would prove nothing about the stored list.
    Widget("btn_a", {500, 300});
    info_->ShowGuide("go");
    EXPECT_FALSE(Mask()) << "a completed step came back";
    EXPECT_EQ(info_->mSsidInfo.mmGuideIds.count("go"), 0u);
}

TEST_F(GuideTest, AChainIsStoredOnlyAtItsEndAndReplaysWhenLeftInTheMiddle)
{
    const char* chain = "start,middle,0,btn_a,guide_tips,10,0,150,1,0,0,One,1\n"
                        "middle,end,0,btn_b,guide_tips,10,0,150,1,0,0,Two,1\n"
                        "end,,0,btn_c,guide_tips,10,0,150,1,0,0,Three,1\n";
    StartGame(chain);
    Widget("btn_a", {200, 200});
    Widget("btn_b", {500, 300});
    // btn_c is not on screen yet: the chain stops after the second step.
    info_->ShowGuide("start");
    Tap({200, 200});
    ASSERT_TRUE(Mask());
    EXPECT_EQ(Mask()->mnRow, 2) << "completing a step shows its next one at once";
    EXPECT_EQ(StoredList(), "1^2^3");
    // Row 3 can't show without btn_c, so the chain halts here. Memory is down to row 3 while the
    // disk still lists all three, and this difference is what makes the restart begin the chain
    // anew.
    Tap({500, 300});
    EXPECT_FALSE(Mask());
    EXPECT_EQ(Steps(), (std::vector<int>{3}));
    EXPECT_EQ(StoredList(), "1^2^3") << "the list changed before the chain's end";

    // Quit here: the next start replays the chain's completed steps.
    StartGame(chain);
    EXPECT_EQ(Steps(), (std::vector<int>{1, 2, 3}));
    Widget("btn_a", {200, 200});
    Widget("btn_b", {500, 300});
    Widget("btn_c", {800, 300});
    info_->ShowGuide("start");
    Tap({200, 200});
    Tap({500, 300});
    ASSERT_TRUE(Mask());
    EXPECT_EQ(Mask()->mnRow, 3);
    Tap({800, 300});
    EXPECT_FALSE(Mask());
    EXPECT_TRUE(Steps().empty());
    // The end of the chain takes all three rows out of the stored list at once.
    EXPECT_EQ(StoredList(), "");
}

// Rows 1 and 3 share an event, with row 2 of another event between them. The event shows its
// lowest row still to do, and only a new announcement after that row is completed brings the other
// one.
TEST_F(GuideTest, TwoStepsOfOneEventShowOneAfterTheOtherEachByItsOwnAnnouncement)
{
    StartGame("same,,0,btn_a,guide_tips,10,0,150,1,0,0,One,1\n"
              "other,,0,btn_c,guide_tips,10,0,150,1,0,0,Between,1\n"
              "same,,0,btn_b,guide_tips,10,0,150,1,0,0,Two,1\n");
    Widget("btn_a", {200, 200});
    Widget("btn_b", {600, 200});
    info_->ShowGuide("same");
    ASSERT_TRUE(Mask());
    EXPECT_EQ(Mask()->mnRow, 1);
    info_->ShowGuide("same");
    EXPECT_EQ(Masks(), 1u) << "a second announcement stacked a mask";
    Tap({200, 200});
    EXPECT_FALSE(Mask()) << "the second step came without its own announcement";
    info_->ShowGuide("same");
    ASSERT_TRUE(Mask());
    EXPECT_EQ(Mask()->mnRow, 3);
    Tap({600, 200});
    EXPECT_EQ(Steps(), (std::vector<int>{2}));
    EXPECT_EQ(StoredList(), "2");
}

TEST_F(GuideTest, StepsWaitForTheirWidgetAndTheProgress)
{
    StartGame("early,,0,btn_a,guide_tips,10,0,150,1,0,0,One,1\n"
              "late,,102,btn_b,guide_tips,10,0,150,1,0,0,Two,1\n");
    info_->mUserInfo.mnSceneId = 101;
    info_->ShowGuide("early");
    EXPECT_FALSE(Mask()) << "a step without its widget";
    Widget("btn_b", {600, 200});
    info_->ShowGuide("late");
    EXPECT_FALSE(Mask()) << "a step above the player's progress";
    qe::Node* gone = Widget("btn_a", {200, 200});
    // The flag still names the node; what hides the step is that the node is no longer in the
    // scene.
    gone->removeFromParent();
    info_->ShowGuide("early");
    EXPECT_FALSE(Mask()) << "a step whose widget has left the screen";
    // The progress needed is a minimum that may be met exactly: 101 is too low for a row asking
    // for 102, and 102 is enough.
    info_->mUserInfo.mnSceneId = 102;
    info_->ShowGuide("late");
    EXPECT_TRUE(Mask());
    // Neither a refused announcement nor showing a step uses it up; only completing it does.
    EXPECT_EQ(Steps().size(), 2u);
}

// One layout of widget and row with the hole it must give. `at` and `anchor` place a widget of 100
// by 100, `offset` shifts the hole, and `hole` is the expected rectangle as origin and size.
struct HoleCase {
    const char* name;
    int shape;
    float scale;
    qe::Vec2 offset;
    qe::Vec2 at, anchor;
    qe::Rect hole;
};

class GuideHoleTest : public GuideTest, public ::testing::WithParamInterface<HoleCase> {};

TEST_P(GuideHoleTest, HoleHasTheWidgetsScaledSizeAroundItsCentrePlusTheOffset)
{
    const HoleCase& c = GetParam();
    // %g writes 1.2 as "1.2", and the offsets become integers because their columns are integers
    // and %d takes nothing else.
    StartGame(CGameInfo::FormatStr("go,,0,btn,guide_tips,10,30,150,%g,%d,%d,Look,%d\n", c.scale,
                                   static_cast<int>(c.offset.x), static_cast<int>(c.offset.y), c.shape));
    Widget("btn", c.at, {100, 100}, c.anchor);
    info_->ShowGuide("go");
    CGuidMask* mask = Mask();
    ASSERT_TRUE(mask);
    const qe::Rect& r = mask->mHitRect;
    EXPECT_FLOAT_EQ(r.origin.x, c.hole.origin.x);
    EXPECT_FLOAT_EQ(r.origin.y, c.hole.origin.y);
    EXPECT_FLOAT_EQ(r.size.width, c.hole.size.width);
    EXPECT_FLOAT_EQ(r.size.height, c.hole.size.height);

    // The stencil covers the hole and nothing else; the clip is inverted around it.
    qe::ClippingNode* clip = nullptr;
    qe::Node* bubble = nullptr;
    for (qe::Node* child : mask->getChildren()) {
        if (auto* cn = dynamic_cast<qe::ClippingNode*>(child))
            clip = cn;
        else
            bubble = child;
    }
    ASSERT_TRUE(clip && bubble);
    EXPECT_TRUE(clip->isInverted());
    auto* stencil = dynamic_cast<qe::DrawNode*>(clip->getStencil());
    ASSERT_TRUE(stencil);
    const qe::Vec2 centre(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
    // All the cases have holes as wide as they are high, so one half serves both axes. With a side
    // of 120 it is 60: the point (59, 59) from the centre lies in the square, while (58, 58) is
    // about 82 away and so outside a circle of radius 60.
    const float half = r.size.width / 2;
    EXPECT_TRUE(stencil->containsPoint(centre));
    if (c.shape == 1) {
        EXPECT_TRUE(stencil->containsPoint(centre + qe::Vec2(half - 1, half - 1))) << "a corner of the square";
        EXPECT_FALSE(stencil->containsPoint(centre + qe::Vec2(half + 2, 0)));
    } else {
        EXPECT_TRUE(stencil->containsPoint(centre + qe::Vec2(0, half - 2)));
        EXPECT_FALSE(stencil->containsPoint(centre + qe::Vec2(half - 2, half - 2))) << "a circle has no corners";
        EXPECT_FALSE(stencil->containsPoint(centre + qe::Vec2(half + 2, 0)));
    }
    // The bubble beside the hole says the caption.
    EXPECT_FLOAT_EQ(bubble->getPosition().x, centre.x + 30);
    // The bubble is measured from the centre of the hole after its offset, not from the widget. In
    // the moved case the centre is (510, 280), which puts the bubble at (540, 430).
    EXPECT_FLOAT_EQ(bubble->getPosition().y, centre.y + 150);
    auto* caption = dynamic_cast<qe::Label*>(CGameInfo::GetNeedNode(bubble, 10));
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->getString(), "Look");
}

// In the moved case the widget's centre (500, 300) plus (10, -20) gives (510, 280); half of 120
// taken off each way gives the origin (450, 220). In the corner case the anchor (0, 0) at (450,
// 250) still means a centre of (500, 300), so the hole must follow the widget's middle and not its
// position.
INSTANTIATE_TEST_SUITE_P(
    Holes, GuideHoleTest,
    ::testing::Values(
        HoleCase{"SquareAroundACentredButton", 1, 1.2f, {0, 0}, {500, 300}, {0.5f, 0.5f}, {440, 240, 120, 120}},
        HoleCase{"SquareMovedByTheOffset", 1, 1.2f, {10, -20}, {500, 300}, {0.5f, 0.5f}, {450, 220, 120, 120}},
        HoleCase{"SquareOfAButtonAnchoredAtItsCorner", 1, 1.0f, {0, 0}, {450, 250}, {0, 0}, {450, 250, 100, 100}},
        HoleCase{"CircleAroundACentredButton", 0, 1.2f, {0, 0}, {500, 300}, {0.5f, 0.5f}, {440, 240, 120, 120}}),
    [](const ::testing::TestParamInfo<HoleCase>& tp) { return std::string(tp.param.name); });

TEST_F(GuideTest, TouchOutsideTheHoleDoesNothingAndTheLevelStaysPaused)
{
    StartGame(kThreeRows);
    CGameLayer* level = Level();
    Widget("btn_a", {500, 300});
    bool widgetTouched = false;
    auto* under = qe::EventListenerTouchOneByOne::create();
    under->onTouchBegan = [&widgetTouched](qe::Touch*, qe::Event*) { return widgetTouched = true; };
    // Listens at the widget beneath the mask and accepts whatever reaches it, so a single touch
    // let through sets the flag.
    director_->getEventDispatcher()->addEventListenerWithSceneGraphPriority(under, widgets_.back());

    info_->ShowGuide("go");
    ASSERT_TRUE(Mask());
    EXPECT_TRUE(level->mbPaused);
    // The hole runs from 440 to 560 across and from 240 to 360 up. The second and third points
    // miss it by one pixel, at its left and upper edges.
    for (qe::Vec2 at : {qe::Vec2(100, 100), qe::Vec2(439, 300), qe::Vec2(500, 361), qe::Vec2(900, 600)}) {
        Tap(at);
        EXPECT_TRUE(Mask()) << at.x << "," << at.y;
        EXPECT_TRUE(level->mbPaused);
    }
    EXPECT_EQ(Steps().size(), 3u);
    EXPECT_FALSE(widgetTouched) << "a touch went through the mask";

    Tap({540, 340});
    EXPECT_FALSE(Mask());
    EXPECT_FALSE(level->mbPaused);
    EXPECT_FALSE(widgetTouched) << "the touch that completes the step reached the widget";
}

// The mask must resume only a pause of its own. Here the level was paused before the step came, so
// completing the step has to leave that pause to whoever set it.
TEST_F(GuideTest, AStepShownWhileTheLevelWasPausedLeavesItPaused)
{
    StartGame(kThreeRows);
    CGameLayer* level = Level();
    Widget("btn_a", {500, 300});
    level->PauseGame(false); // the weapon panel is open
    info_->ShowGuide("go");
    ASSERT_TRUE(Mask());
    Tap({500, 300});
    EXPECT_FALSE(Mask());
    EXPECT_TRUE(level->mbPaused) << "the guide resumed a level it had not paused";
    level->ResumeGame();
}

TEST_F(GuideTest, TriggerAnnouncesItsEventOnceForTheHero)
{
    StartGame(kThreeRows);
    Widget("btn_a", {500, 300});
    CCollObject hero(COBY_HERO), monster(COBY_MONSTER);
    auto* level = Level();
    level->mpHeroObject = &hero;
    // Not deleted here: once it has fired, its Tick releases it. That call therefore comes last,
    // and the pointer is dead after it.
    auto* trigger = new CGuidTriggerObject();
    trigger->mpGameLayer = level;
    trigger->mstrGuideId = "go";
    trigger->OnHit(nullptr, &monster);
    EXPECT_FALSE(Mask());
    trigger->OnHit(nullptr, &hero);
    ASSERT_TRUE(Mask());
    Tap({500, 300});
    // The step is completed by now, so no mask could show in any case; mbFired is what tells that
    // the trigger has spent its one announcement.
    trigger->OnHit(nullptr, &hero);
    EXPECT_FALSE(Mask());
    EXPECT_TRUE(trigger->mbFired);
    // The hero lives on this function's stack while the level stays until TearDown, so the level
    // must let go of it first.
    level->mpHeroObject = nullptr;
    trigger->Tick(nullptr, 0.f); // releases itself
}

TEST_F(GuideTest, AHoleNobodyCanTouchIsNotShown)
{
    // A mask takes every touch until its hole is touched: these would hold the game for good.
    struct Case {
        const char* what;
        qe::Vec2 at;
        qe::Size size;
    } cases[] = {
        {"a widget without a size", {500, 300}, {0, 0}},
        {"a widget left of the screen", {-200, 300}, {100, 100}},
        {"a widget above the screen", {500, g_Winsize.height + 200}, {100, 100}},
    };
    // With a scale of 1.2 the holes are empty, from -260 to -140 across, or starting 140 above the
    // top edge: none has a point on the screen. No case completes a step, so each new start finds
    // all three rows again.
    for (const Case& c : cases) {
        StartGame(kThreeRows);
        Widget("btn_a", c.at, c.size);
        // Cleared after the setup, so that the last message can only come from ShowGuide or what
        // follows it.
        logs_.clear();
        info_->ShowGuide("go");
        EXPECT_FALSE(Mask()) << c.what;
        EXPECT_EQ(Steps().size(), 3u) << c.what;
        ASSERT_FALSE(logs_.empty()) << c.what;
        EXPECT_NE(logs_.back().find("guide row 1"), std::string::npos) << logs_.back();
    }
}

TEST_F(GuideTest, GetNeedNodeFollowsTheTagDownToTheDeepest)
{
    qe::Node* root = qe::Node::create();
    qe::Node* a = qe::Node::create();
    qe::Node* b = qe::Node::create();
    qe::Node* other = qe::Node::create();
    root->addChild(other, 0, 3);
    root->addChild(a, 0, 10);
    a->addChild(b, 0, 10);
    // The search doesn't stop at the first match: a has the tag, but b below it has it too and
    // wins. The node passed in is never a match itself, so b, which has tag 10 and no children,
    // gives null.
    EXPECT_EQ(CGameInfo::GetNeedNode(root, 10), b);
    EXPECT_EQ(CGameInfo::GetNeedNode(a, 10), b);
    EXPECT_EQ(CGameInfo::GetNeedNode(b, 10), nullptr);
    EXPECT_EQ(CGameInfo::GetNeedNode(root, 4), nullptr);
    EXPECT_EQ(CGameInfo::GetNeedNode(nullptr, 10), nullptr);
}

TEST_F(GuideTest, ABubbleWithoutItsCaptionLabelIsRefusedNamingTheRow)
{
    const std::string good = "go,,0,btn_a,guide_tips,10,0,150,1,0,0,One,1\n";
    // The tips layout holds its label a level deeper, under a node without that tag.
    const std::string noLabel = "bad,,0,btn_b,tishi,8765,0,150,1,0,0,Two,1\n";
    const std::string missing = "gone,,0,btn_b,no_such_bubble,10,0,150,1,0,0,Three,1\n";
    EXPECT_TRUE(CContentCheck::CheckText("data/guide.csv", Crlf(kHeader + good)).empty());

    std::vector<std::string> faults =
        CContentCheck::CheckText("data/guide.csv", Crlf(kHeader + good + noLabel + missing));
    // The good row adds no fault, and the two bad ones are reported in table order. Data rows
    // count from 1 after the three header lines.
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_NE(faults[0].find("data row 2 (ID bad)"), std::string::npos) << faults[0];
    EXPECT_NE(faults[0].find("tag 8765"), std::string::npos) << faults[0];
    EXPECT_NE(faults[1].find("data row 3 (ID gone)"), std::string::npos) << faults[1];

    // The game itself shows no step it cannot caption, and says why.
    StartGame(good + noLabel);
    Widget("btn_b", {500, 300});
    info_->ShowGuide("bad");
    EXPECT_FALSE(Mask());
    bool said = false;
    // Looks through all the messages, since the one about the row need not be the last.
    for (const std::string& m : logs_) said = said || m.find("guide row 2") != std::string::npos;
    EXPECT_TRUE(said);
}

TEST_F(GuideTest, PlayedWithKeysACaptionNamesTheKeyInTheWordsOfTheLanguageTable)
{
    struct Case {
        const char* what;
        bool keys;
        bool worded;
        const char* says;
    } cases[] = {
        {"keys, with words for them", true, true, "Press Q or tap it."},
        {"touches", false, true, "Tap it."},
        {"keys, without words for them", true, false, "Tap it."},
    };
    for (const Case& c : cases) {
        StartGame("go,,0,btn_a,guide_tips,10,0,150,1,0,0,Tap it.,1\n");
        // The words for keys are looked up under the step's event plus "_keys". If that entry is
        // lacking, or the player uses touches, the caption from the guide row stands.
        if (c.worded) info_->mmLanguage["go_keys"] = "Press Q or tap it.";
        // Keeps the language map from being empty in the third case, so that the entry for this
        // step is the only thing it lacks.
        info_->mmLanguage["other"] = "a table that is loaded";
        info_->mbKeysInUse = c.keys;
        Widget("btn_a", {500, 300});
        info_->ShowGuide("go");
        ASSERT_TRUE(Mask()) << c.what;
        auto* caption = dynamic_cast<qe::Label*>(CGameInfo::GetNeedNode(Bubble(), 10));
        ASSERT_TRUE(caption) << c.what;
        EXPECT_EQ(caption->getString(), c.says) << c.what;
    }
}

TEST_F(GuideTest, ATouchOnTheMaskTurnsTheCaptionsToTouches)
{
    StartGame("go,next,0,btn_a,guide_tips,10,0,150,1,0,0,Tap it.,1\n"
              "next,,0,btn_b,guide_tips,10,0,150,1,0,0,Tap this.,1\n");
    info_->mmLanguage["go_keys"] = "Press Q.";
    info_->mmLanguage["next_keys"] = "Press J.";
    info_->mbKeysInUse = true;
    Widget("btn_a", {300, 300});
    Widget("btn_b", {700, 300});
    info_->ShowGuide("go");
    ASSERT_TRUE(Mask());
    EXPECT_EQ(Mask()->mstrCaption, "Press Q.");
    // Completing the first step brings up the second at once, so the change from keys to touches
    // has to happen before that new mask picks its caption.
    Tap({300, 300});
    ASSERT_TRUE(Mask());
    EXPECT_EQ(Mask()->mstrCaption, "Tap this.") << "the player touched the last step's hole";
}

TEST_F(GuideTest, WordsForKeysOfAStepTheTableLacksAreRefusedNamingTheRow)
{
    const std::string header = "ID,string\nkey,text\ntext,text\n";
    EXPECT_TRUE(CContentCheck::CheckText("data/language.csv", Crlf(header + "guide_gun_keys,Press Q.\n")).empty());
    // guide_gun is an event of the guide table, so its words pass, while guide_gnu is none and is
    // refused. The row "keys" lacks the "_keys" ending and is an ordinary text, not words for a
    // step.
    const std::vector<std::string> faults = CContentCheck::CheckText(
        "data/language.csv", Crlf(header + "guide_gun_keys,Press Q.\nguide_gnu_keys,Press Q.\nkeys,Keys\n"));
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("data row 2 (ID guide_gnu_keys)"), std::string::npos) << faults[0];
    EXPECT_NE(faults[0].find("\"guide_gnu\""), std::string::npos) << faults[0];
}

// Outside a level a step follows the keys as it follows touches: Enter is a touch on its
// hole and completes it (chaining to the next), any other key does nothing and reaches
// nothing under the mask. In a level each control has its own key, which completes the
// step it points at (the HUD's keys), so the mask takes none there.
TEST_F(GuideTest, OutsideALevelEnterCompletesTheStepAndNoOtherKeyGetsThrough)
{
    StartGame("go,second,0,btn_a,guide_tips,10,0,150,1.2,0,0,First,1\n"
              "second,,0,btn_b,guide_tips,10,0,150,1.2,0,0,Second,0\n");
    Widget("btn_a", {300, 300});
    Widget("btn_b", {600, 300});
    std::vector<std::string> heard;
    auto* below = qe::EventListenerKeyboard::create();
    below->onKeyPressed = [&heard](const std::string& k, qe::Event*) { heard.push_back(k); };
    // Sits on the scene, beneath the mask, and records each key that gets that far.
    director_->getEventDispatcher()->addEventListenerWithSceneGraphPriority(below, scene_);
    auto key = [this](const char* name) {
        director_->getEventDispatcher()->handleKey(name, true);
        director_->getEventDispatcher()->handleKey(name, false);
        Frames(1);
    };
    info_->ShowGuide("go");
    Frames(1);
    ASSERT_NE(Mask(), nullptr);
    for (const char* k : {"Escape", "Left", "Tab", "J", "Space"}) key(k);
    EXPECT_EQ(Steps(), (std::vector<int>{1, 2})) << "no other key completes the step";
    EXPECT_TRUE(heard.empty()) << "nor gets past the mask";
    key("Return");
    EXPECT_EQ(Steps(), (std::vector<int>{2}));
    ASSERT_NE(Mask(), nullptr) << "the next step is up";
    key("Return");
    EXPECT_TRUE(Steps().empty());
    EXPECT_EQ(Masks(), 0u);
    key("J");
    EXPECT_EQ(heard, (std::vector<std::string>{"J"})) << "with the steps done, keys go on";

    // In a level the mask lets keys by to the HUD. (A first start again: every row a step.)
    qe::UserDefault::instance().setBoolForKey("guide_begin", false);
    StartGame("go,,0,btn_a,guide_tips,10,0,150,1.2,0,0,First,1\n");
    Level();
    Widget("btn_a", {300, 300});
    info_->ShowGuide("go");
    Frames(1);
    ASSERT_NE(Mask(), nullptr);
    // Still holds the "J" from outside the level.
    heard.clear();
    key("Return");
    // The step is still to be done: in a level Return went past the mask and completed nothing.
    EXPECT_EQ(Steps(), (std::vector<int>{1}));
    EXPECT_EQ(heard, (std::vector<std::string>{"Return"}));
}

// Unlike CheckText above, which is handed its rows, this runs the checks on the shipped table, so
// a faulty edit to that file fails here.
TEST_F(GuideTest, ShippedTutorialIsSound) { EXPECT_TRUE(CContentCheck::Check({"data/guide.csv"}).empty()); }

} // namespace
