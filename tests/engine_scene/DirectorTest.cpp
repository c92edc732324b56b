/*
 * Checks how the director changes scenes, plainly or through a fade, and how it fits a design size
 * to a window. The scenes under test write their life-cycle hooks into one log reached through
 * g_hooks, which the DirectorTest fixture sets before each test body and clears afterwards. A test
 * asks for a change with replaceScene and then runs frames, because the change happens in a frame
 * and not in the call. The metrics cases stand apart: they use the plain scene fixture and a view
 * of a given size.
 */
#include "SceneFixture.h"

#include "engine/scene/EventDispatcher.h"
#include "engine/platform/View.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Transition.h"

#include <string>
#include <vector>

using namespace qe;

namespace {

// Null outside a DirectorTest. The hooks of HookScene use it unchecked, so such a scene may enter
// or leave only while that fixture is set up.
std::vector<std::string>* g_hooks = nullptr;

// Logs its life-cycle hooks under a name.
class HookScene : public Scene {
public:
    // The scene is autoreleased, so the caller does not own it. A test that looks at a scene after
    // the director has let it go must hold it in a RefPtr.
    static HookScene* make(const std::string& name)
    {
        auto* s = new HookScene();
        s->init();
        s->name_ = name;
        s->autorelease();
        return s;
    }
    void onEnter() override
    {
        // The base hook runs before the log entry, here and in the other three hooks.
        Scene::onEnter();
        g_hooks->push_back(name_ + ".enter");
    }
    void onEnterTransitionDidFinish() override
    {
        Scene::onEnterTransitionDidFinish();
        g_hooks->push_back(name_ + ".enterDone");
    }
    void onExitTransitionDidStart() override
    {
        Scene::onExitTransitionDidStart();
        g_hooks->push_back(name_ + ".exitStart");
    }
    void onExit() override
    {
        Scene::onExit();
        g_hooks->push_back(name_ + ".exit");
    }

private:
    std::string name_;
};

std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
    return s;
}

} // namespace

class DirectorTest : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        g_hooks = &hooks;
    }
    void TearDown() override
    {
        // The base tears down first, while the log can still be written: a HookScene that leaves
        // at this point would otherwise log through a null pointer.
        SceneFixture::TearDown();
        g_hooks = nullptr;
    }
    std::vector<std::string> hooks;
};

TEST_F(DirectorTest, APlainReplaceSwitchesAfterTheSchedulerOfTheNextFrame)
{
    HookScene* a = HookScene::make("a");
    director->replaceScene(a);
    // The call only queues the change; the fixture's scene is still the running one until a frame
    // has passed.
    EXPECT_EQ(director->getRunningScene(), scene);
    frames(1);
    EXPECT_EQ(director->getRunningScene(), a);
    HookScene* b = HookScene::make("b");
    director->replaceScene(b);
    frames(1);
    // In a plain replace the old scene leaves completely, a.exitStart and a.exit, before the new
    // one enters. A fade interleaves the two.
    EXPECT_EQ(joined(hooks), "a.enter a.enterDone a.exitStart a.exit b.enter b.enterDone");
}

TEST_F(DirectorTest, AFadeCallsTheHooksInOrderAndLastsItsDuration)
{
    HookScene* a = HookScene::make("a");
    // Keeps a alive after the director drops it, for the isRunning check at the end.
    RefPtr<HookScene> holdA = a;
    director->replaceScene(a);
    frames(1);
    hooks.clear();
    HookScene* b = HookScene::make("b");
    director->replaceScene(TransitionFade::create(1.f, b, {255, 255, 255}));
    frames(1); // the transition starts
    // During a fade both scenes are on stage: a has only been told that its exit starts, and b has
    // entered but not finished. The running scene is the transition itself.
    EXPECT_EQ(joined(hooks), "a.exitStart b.enter");
    EXPECT_NE(dynamic_cast<TransitionScene*>(director->getRunningScene()), nullptr);
    // One frame started the fade and 59 have advanced it, which is one frame short of a second, so
    // no further hook may have run.
    frames(59);
    EXPECT_EQ(joined(hooks), "a.exitStart b.enter");
    frames(1); // 1 s: the fade ends in the tick and the switch follows in the same frame
    EXPECT_EQ(joined(hooks), "a.exitStart b.enter a.exit b.enterDone");
    EXPECT_EQ(director->getRunningScene(), b);
    EXPECT_TRUE(b->isRunning());
    EXPECT_FALSE(a->isRunning());
}

TEST_F(DirectorTest, AReplaceFromInsideTheFinishedHookTakesEffectNextFrame)
{
    // A scene that, once its entrance is over, moves on (as stepping-stone scenes do).
    HookScene* target = HookScene::make("target");
    RefPtr<HookScene> hold = target;
    struct Stepping : public Scene {
        Scene* next = nullptr;
        void onEnterTransitionDidFinish() override
        {
            Scene::onEnterTransitionDidFinish();
            // The request is made while the director is still finishing the fade's switch to this
            // scene; it must be kept for the next frame and not lost or acted on in the middle.
            Director::getInstance()->replaceScene(next);
        }
    };
    auto* step = new Stepping();
    step->init();
    step->next = target;
    step->autorelease();
    director->replaceScene(TransitionFade::create(0.5f, step));
    // One frame starts the fade and 30 frames make up its half second.
    frames(1 + 30);
    EXPECT_EQ(director->getRunningScene(), step);
    frames(1);
    EXPECT_EQ(director->getRunningScene(), target);
}

// A change that arrives while a fade runs (a timer of the incoming scene, a reply) ends
// the fade at once: both scenes of the fade leave, and the new scene enters and runs.
TEST_F(DirectorTest, AChangeDuringAFadeEndsItAndEntersTheNewScene)
{
    // Declared outside the loop because the timer captures it by reference, and the first pass's c
    // is still the running scene, still ticking, when the second pass begins.
    int ticks = 0;
    for (bool nextIsFade : {false, true}) {
        SCOPED_TRACE(nextIsFade ? "fade over a fade" : "plain replace over a fade");
        HookScene* a = HookScene::make("a");
        RefPtr<HookScene> holdA = a;
        director->replaceScene(a);
        frames(1);
        hooks.clear();
        HookScene* b = HookScene::make("b");
        RefPtr<HookScene> holdB = b;
        director->replaceScene(TransitionFade::create(1.f, b));
        // Ten frames into a fade of one second, so the next change arrives well before its end.
        frames(10);
        HookScene* c = HookScene::make("c");
        RefPtr<HookScene> holdC = c;
        ticks = 0;
        c->schedule([&](float) { ++ticks; }, 0.f, "tick");
        // The cast gives both branches of the conditional a common type, Scene*.
        director->replaceScene(nextIsFade ? static_cast<Scene*>(TransitionFade::create(0.5f, c)) : c);
        // A half-second fade takes 1 + 30 frames, with one to spare; a plain replace takes one.
        frames(nextIsFade ? 32 : 1);
        EXPECT_EQ(director->getRunningScene(), c);
        EXPECT_TRUE(c->isRunning());
        EXPECT_FALSE(a->isRunning());
        EXPECT_FALSE(b->isRunning());
        EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
        // Both begin alike: the broken-off fade is completed first, a.exit and b.enterDone. Then a
        // fade lets c enter before b has left, while a plain replace has b leave first.
        const std::string expected =
            nextIsFade ? "a.exitStart b.enter a.exit b.enterDone b.exitStart c.enter b.exit c.enterDone"
                       : "a.exitStart b.enter a.exit b.enterDone b.exitStart b.exit c.enter c.enterDone";
        EXPECT_EQ(joined(hooks), expected);
        const int before = ticks;
        frames(3);
        // An interval of 0 means once per frame, so three frames give three calls: the timer is
        // neither paused nor registered twice after the cut.
        EXPECT_EQ(ticks, before + 3);
    }
}

TEST_F(DirectorTest, StoppedAnimationAdvancesNothing)
{
    Node* n = Node::create();
    scene->addChild(n);
    int calls = 0;
    n->schedule([&](float) { ++calls; }, 0.f, "t");
    const uint64_t f = director->getTotalFrames();
    director->stopAnimation();
    frames(10);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(director->getTotalFrames(), f);
    director->startAnimation();
    frames(2);
    // Two calls for two frames: the ten frames that passed while stopped are not made up for.
    EXPECT_EQ(calls, 2);
}

// The scale is the larger of frameW / designW and frameH / designH, and the visible size is the
// frame divided by it. For a 2048 x 1536 frame and a 960 x 640 design that is max(2.133, 2.4) =
// 2.4: 853.33 of the 960 units are visible and the origin is (960 - 853.33) / 2 = 53.33.
struct MetricsCase {
    float frameW, frameH, designW, designH;
    float scale;
    float visibleW, visibleH, originX, originY;
};

class MetricsTest : public SceneFixture, public ::testing::WithParamInterface<MetricsCase> {};

TEST_P(MetricsTest, CoverWithoutBorders)
{
    const MetricsCase& c = GetParam();
    director->setView(View::createWithRect("t", Rect(0, 0, c.frameW, c.frameH)));
    director->setDesignResolutionSize(c.designW, c.designH, ResolutionPolicy::NoBorder);
    EXPECT_EQ(director->getWinSize(), Size(c.designW, c.designH));
    EXPECT_EQ(director->getFrameSize(), Size(c.frameW, c.frameH));
    View* v = director->getView();
    EXPECT_NEAR(v->getScaleX(), c.scale, 1e-4);
    EXPECT_NEAR(v->getScaleY(), c.scale, 1e-4);
    EXPECT_NEAR(director->getVisibleSize().width, c.visibleW, 1e-2);
    EXPECT_NEAR(director->getVisibleSize().height, c.visibleH, 1e-2);
    EXPECT_NEAR(director->getVisibleOrigin().x, c.originX, 1e-2);
    EXPECT_NEAR(director->getVisibleOrigin().y, c.originY, 1e-2);
    // The window's top-left pixel is the visible area's top-left corner in design units.
    const Vec2 tl = v->frameToDesign({0, 0});
    EXPECT_NEAR(tl.x, c.originX, 1e-2);
    // Window y grows downwards and design y upwards, so the top edge is the visible origin plus
    // the visible height.
    EXPECT_NEAR(tl.y, c.originY + c.visibleH, 1e-2);
    const Vec2 back = v->designToFrame(tl);
    EXPECT_NEAR(back.x, 0, 1e-2);
    EXPECT_NEAR(back.y, 0, 1e-2);
}

INSTANTIATE_TEST_SUITE_P(Cases, MetricsTest,
                         ::testing::Values(
                             // Same aspect: everything visible.
                             MetricsCase{1920, 1080, 1137.7778f, 640, 1.6875f, 1137.7778f, 640, 0, 0},
                             MetricsCase{960, 640, 960, 640, 1, 960, 640, 0, 0},
                             // Wider frame than design: the scale follows the width, top and
                             // bottom are cut.
                             MetricsCase{1136, 640, 960, 640, 1136.f / 960.f, 960, 640 * 960.f / 1136.f, 0,
                                         (640 - 640 * 960.f / 1136.f) / 2},
                             // Taller frame: the sides are cut.
                             MetricsCase{2048, 1536, 960, 640, 2.4f, 2048 / 2.4f, 640, (960 - 2048 / 2.4f) / 2, 0}),
                         [](const ::testing::TestParamInfo<MetricsCase>& i) {
                             // The names come from the frame size alone, so two cases with the
                             // same frame size would clash.
                             return "frame" + std::to_string(int(i.param.frameW)) + "x" +
                                    std::to_string(int(i.param.frameH));
                         });
