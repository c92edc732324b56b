/*
 * Steps a scene frame by frame and checks on exactly which frames the scheduler calls timers and
 * per-frame updates, and in what order. Callbacks write to a log or counter, the test advances
 * time, and the record is compared with frames worked out by hand. A frame counts as 1/60 second,
 * so 0.2 s is 12 frames and 0.5 s is 30. Expected frames are offsets from the director's running
 * total, which has to be read before scheduling. The last two tests call the scheduler's update
 * themselves, and the final one uses a scheduler of its own without a scene.
 */
#include "SceneFixture.h"

#include "engine/scene/Node.h"
#include "engine/scene/Scheduler.h"

#include <string>
#include <vector>

using namespace qe;

namespace {

// A target with member-function timers that log their calls by frame.
class Ticker : public Node {
public:
    QE_CREATE_FUNC(Ticker)
    void onA(float)
    {
        // An entry is a letter and the absolute frame, such as "A112", so one string comparison
        // checks order and timing together.
        log.push_back("A" + std::to_string(frame()));
        // The hook runs after the entry is logged, so a call that unschedules its own timer still
        // shows up. The test for an empty hook is needed because calling an empty std::function
        // throws.
        if (onAHook) onAHook();
    }
    void onB(float) { log.push_back("B" + std::to_string(frame())); }
    void update(float) override { log.push_back("U" + std::to_string(frame())); }
    // The count runs on from frames already stepped, so tests add their own starting frame to it.
    static uint64_t frame() { return Director::getInstance()->getTotalFrames(); }
    std::vector<std::string> log;
    std::function<void()> onAHook;
};

// Puts single spaces between entries and none in front: {"A1", "B1"} gives "A1 B1", and an empty
// log gives an empty string.
std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
    return s;
}

} // namespace

using SchedulerTest = SceneFixture;

TEST_F(SchedulerTest, AFifthOfASecondFiresEveryTwelfthFrame)
{
    Ticker* t = Ticker::create();
    scene->addChild(t);
    const uint64_t start = director->getTotalFrames();
    t->schedule(scheduleFn(&Ticker::onA), 0.2f);
    // 48 frames are four intervals of 12, so the fourth call is due on the very last frame; a
    // timer one frame late would leave it out.
    frames(48);
    std::vector<std::string> want;
    for (uint64_t k = 1; k <= 4; ++k) want.push_back("A" + std::to_string(start + 12 * k));
    EXPECT_EQ(joined(t->log), joined(want));
}

// 6000 frames are 100 seconds, and call 500 is due on the last of them. Neither 0.2 nor 1/60 is
// exact in binary, so a rounding error that built up to a whole frame late would give 499.
TEST_F(SchedulerTest, LongRunsDoNotDrift)
{
    Ticker* t = Ticker::create();
    scene->addChild(t);
    int calls = 0;
    t->schedule([&calls](float) { ++calls; }, 0.2f, "count");
    frames(12 * 500);
    EXPECT_EQ(calls, 500);
}

struct RepeatCase {
    float interval;
    // Calls after the first one, so a timer makes repeat + 1 calls in all.
    unsigned repeat;
    // Seconds until the first call, in place of the first interval and not on top of it: interval
    // 0.25 with delay 1 fires on frame 60, not 75. With no delay the first call comes after one
    // interval.
    float delay;
    std::vector<int> frames; // relative to the frame before scheduling
};

// Adds only the parameter interface, because SceneFixture already brings the test base class.
class SchedulerRepeatTest : public SceneFixture, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(SchedulerRepeatTest, FiresOnTheExpectedFrames)
{
    const RepeatCase& c = GetParam();
    Ticker* t = Ticker::create();
    scene->addChild(t);
    const uint64_t start = director->getTotalFrames();
    std::vector<int> got;
    t->schedule([&](float) { got.push_back(int(director->getTotalFrames() - start)); }, c.interval, c.repeat, c.delay,
                "r");
    // Runs well past the last expected frame, 90, so that a call too many would also land in the
    // list.
    frames(120);
    EXPECT_EQ(got, c.frames);
}

INSTANTIATE_TEST_SUITE_P(Cases, SchedulerRepeatTest,
                         ::testing::Values(
                             // interval 0 is every frame; repeat 2 means three calls
                             RepeatCase{0.f, 2, 0.f, {1, 2, 3}}, RepeatCase{0.5f, 1, 0.f, {30, 60}},
                             // a delay moves the first call; the rest follow at the interval
                             RepeatCase{0.25f, 2, 1.f, {60, 75, 90}},
                             // once, after a delay
                             RepeatCase{0.f, 0, 0.5f, {30}}),
                         [](const ::testing::TestParamInfo<RepeatCase>& i) {
                             return "case" + std::to_string(i.index);
                         });

TEST_F(SchedulerTest, UpdatesRunByPriorityThenOrderOfScheduling)
{
    std::vector<std::string> order;
    Scheduler* s = director->getScheduler();
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    Node* d = Node::create();
    for (Node* n : {a, b, c, d}) scene->addChild(n);
    // The numbers are chosen so that scheduling order alone would fail: b comes second but has the
    // lowest priority and must run first, while a and c share 0 and must keep their order.
    s->scheduleUpdate(a, 0, false, [&](float) { order.push_back("a0"); });
    s->scheduleUpdate(b, -1, false, [&](float) { order.push_back("b-1"); });
    s->scheduleUpdate(c, 0, false, [&](float) { order.push_back("c0"); });
    s->scheduleUpdate(d, 5, false, [&](float) { order.push_back("d5"); });
    frames(1);
    EXPECT_EQ(joined(order), "b-1 a0 c0 d5");
}

TEST_F(SchedulerTest, PausedTargetsNeitherRunNorAccumulateTime)
{
    Ticker* t = Ticker::create();
    scene->addChild(t);
    const uint64_t start = director->getTotalFrames();
    t->schedule(scheduleFn(&Ticker::onA), 0.2f);
    t->scheduleUpdate();
    frames(6);
    // The timer holds 6 of its 12 frames here. The 30 paused frames would be two and a half
    // intervals, so a timer that went on counting would fire before frame 42.
    t->pause();
    frames(30);
    t->resume();
    frames(6);
    // Updates on frames 1-6 and 37-42; the timer needs 12 unpaused frames: frame 42.
    std::vector<std::string> want;
    for (int f = 1; f <= 6; ++f) want.push_back("U" + std::to_string(start + f));
    for (int f = 37; f <= 42; ++f) want.push_back("U" + std::to_string(start + f));
    want.push_back("A" + std::to_string(start + 42)); // timers run after updates
    EXPECT_EQ(joined(t->log), joined(want));
}

TEST_F(SchedulerTest, UnschedulingItselfInsideItsCallbackStopsOnlyIt)
{
    Ticker* t = Ticker::create();
    scene->addChild(t);
    t->schedule(scheduleFn(&Ticker::onA), 0.f);
    t->schedule(scheduleFn(&Ticker::onB), 0.f);
    t->onAHook = [t] { t->unschedule(scheduleFn(&Ticker::onA)); };
    // frames() gives back the number of the last frame run, so f - 2 is the first of these three.
    const uint64_t f = frames(3);
    // With f = 10 this reads "A8 B8 B9 B10". B8 shows that removing A during the walk over the
    // timers did not skip the one behind it.
    EXPECT_EQ(joined(t->log), "A" + std::to_string(f - 2) + " B" + std::to_string(f - 2) + " B" +
                                  std::to_string(f - 1) + " B" + std::to_string(f));
}

TEST_F(SchedulerTest, UnschedulingAnotherTimerInsideACallbackSkipsNoneAndCallsNoneTwice)
{
    Node* n = Node::create();
    scene->addChild(n);
    std::vector<std::string> log;
    n->schedule([&](float) { log.push_back("1"); }, 0.f, "one");
    n->schedule(
        [&](float) {
            log.push_back("2");
            n->unschedule("three");                                       // later in this tick: must not run
            n->unschedule("one");                                         // already ran this tick
            n->schedule([&](float) { log.push_back("5"); }, 0.f, "five"); // from the next tick
        },
        0.f, "two");
    n->schedule([&](float) { log.push_back("3"); }, 0.f, "three");
    n->schedule([&](float) { log.push_back("4"); }, 0.f, "four");
    frames(1);
    EXPECT_EQ(joined(log), "1 2 4");
    log.clear();
    // "two" runs again and schedules "five" under a key that is already in use; the log still
    // shows a single 5.
    frames(1);
    EXPECT_EQ(joined(log), "2 4 5");
}

TEST_F(SchedulerTest, UnschedulingEverythingFromACallbackIsSafe)
{
    Node* n = Node::create();
    scene->addChild(n);
    int after = 0;
    // This timer is scheduled first, so on the first frame it removes itself, "after" and the
    // update before "after" has had its turn.
    n->schedule([&](float) { n->unscheduleAllCallbacks(); }, 0.f, "all");
    n->schedule([&](float) { ++after; }, 0.f, "after");
    n->scheduleUpdate();
    frames(3);
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(n->isScheduled("after"));
}

TEST_F(SchedulerTest, TimeScaleStretchesTime)
{
    Node* n = Node::create();
    scene->addChild(n);
    int calls = 0;
    // At half speed a frame adds 1/120 s, so 0.2 s takes 24 frames: none after 23, one after the
    // next.
    director->getScheduler()->setTimeScale(0.5f);
    n->schedule([&](float) { ++calls; }, 0.2f, "slow");
    frames(23);
    EXPECT_EQ(calls, 0);
    frames(1);
    EXPECT_EQ(calls, 1);
}

TEST_F(SchedulerTest, TimersOfANodeWaitUntilItRuns)
{
    // The node has no parent yet, so this reference keeps it alive while frames pass and the pool
    // lets go of its own.
    RefPtr<Node> n = Node::create();
    int calls = 0;
    n->schedule([&](float) { ++calls; }, 0.f, "wait");
    frames(3);
    EXPECT_EQ(calls, 0);
    scene->addChild(n.get());
    frames(2);
    // Two and not five: the frames before the node joined the scene are not made up for.
    EXPECT_EQ(calls, 2);
}

// Many targets coming and going, with and without frames in between (removed entries are
// swept lazily): exactly the live ones run, in priority order, and the counts agree.
TEST_F(SchedulerTest, ChurnOfManyTargetsRunsExactlyTheLiveOnesInOrder)
{
    Scheduler* s = director->getScheduler();
    // The director's scheduler may already hold timers, so counts are compared relative to this.
    const size_t timersBefore = s->getTimerCount();
    constexpr int kTargets = 300;
    // Only the addresses matter: the scheduler tells targets apart by pointer, and the values are
    // not read.
    static int slots[kTargets];
    std::vector<int> calls(kTargets, 0);
    std::vector<int> order;
    std::vector<bool> live(kTargets, false);
    uint32_t seed = 99;
    // A fixed seed repeats the same churn on each run. The shift drops the low bits, which cycle
    // quickly in a generator of this kind.
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int round = 0; round < 40; ++round) {
        for (int k = 0; k < 50; ++k) {
            // The same target can come up twice in a round, so it may be removed and added again
            // with no frame between.
            const int i = int(next() % kTargets);
            if (live[i]) {
                s->unscheduleAllForTarget(&slots[i]);
            } else {
                // The index is captured by copy, since the loop variable is gone by the time the
                // callback runs.
                s->scheduleUpdate(&slots[i], i % 3, false, [&, i](float) {
                    ++calls[i];
                    order.push_back(i);
                });
                s->schedule([](float) {}, &slots[i], 1.f, false, "t");
            }
            live[i] = !live[i];
        }
        size_t alive = 0;
        for (int i = 0; i < kTargets; ++i) {
            EXPECT_EQ(s->isUpdateScheduled(&slots[i]), bool(live[i])) << i;
            EXPECT_EQ(s->isScheduled("t", &slots[i]), bool(live[i])) << i;
            alive += live[i];
        }
        // A live target has an update and a timer but adds one here: updates are not part of this
        // count.
        EXPECT_EQ(s->getTimerCount(), timersBefore + alive);
        if (round % 4 == 3) continue; // sometimes no frame between two rounds
        std::fill(calls.begin(), calls.end(), 0);
        order.clear();
        s->update(1.f / 60.f);
        for (int i = 0; i < kTargets; ++i)
            ASSERT_EQ(calls[i], live[i] ? 1 : 0) << "target " << i << ", round " << round;
        for (size_t j = 1; j < order.size(); ++j) ASSERT_LE(order[j - 1] % 3, order[j] % 3) << "priority order";
    }
    // The callbacks refer to locals of this test, so they have to be gone before it returns.
    for (int i = 0; i < kTargets; ++i) s->unscheduleAllForTarget(&slots[i]);
    EXPECT_EQ(s->getTimerCount(), timersBefore);
}

// Entries are reused once they go: a timer or update scheduled into a reused entry starts
// afresh and belongs to its new target alone.
TEST(SchedulerReuseTest, ReusedEntriesStartAfresh)
{
    Scheduler s;
    int first = 0, second = 0, updates = 0;
    int a = 0, b = 0;
    // Due on ticks 6 and 12, after which the timer is used up and must remove itself.
    s.schedule([&first](float) { ++first; }, &a, 0.1f, 1, 0.f, false, "once-more");
    for (int i = 0; i < 30; ++i) s.update(1.f / 60.f);
    ASSERT_EQ(first, 2);
    ASSERT_FALSE(s.isScheduled("once-more", &a));
    s.pauseTarget(&a);
    s.resumeTarget(&a);
    s.scheduleUpdate(&a, 0, false, [&updates](float) { ++updates; });
    s.unscheduleUpdate(&a);
    // A tick lets the removed update be swept. It adds nothing to the counter, because the update
    // was unscheduled before it could run.
    s.update(1.f / 60.f);
    // The spare timer and map nodes now serve b: its count, delay and pause are its own.
    s.schedule([&second](float) { ++second; }, &b, 0.1f, 2, 0.5f, false, "three");
    s.scheduleUpdate(&b, 0, false, [&updates](float) { ++updates; });
    EXPECT_FALSE(s.isTargetPaused(&b));
    EXPECT_FALSE(s.isScheduled("once-more", &b));
    for (int i = 0; i < 29; ++i) s.update(1.f / 60.f);
    EXPECT_EQ(second, 0) << "the delay of the new timer, not the old one's elapsed time";
    for (int i = 0; i < 60; ++i) s.update(1.f / 60.f);
    EXPECT_EQ(second, 3);
    // 29 + 60 ticks of b's update. The callback of a adds to the same counter, so a leftover call
    // would show.
    EXPECT_EQ(updates, 89);
    EXPECT_EQ(s.getTimerCount(), 0u);
}
