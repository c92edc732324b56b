/*
 * Feeds touches and keys straight into the director's event dispatcher and checks which listeners
 * hear them, and in what order. Listeners are tied to a node of the scene graph or to a fixed
 * priority, and most are made by listen(), which writes each phase to a Log as a short text. A
 * listener that returns true from onTouchBegan claims the touch and gets its later phases; one
 * that also swallows keeps it from those below. The tests also remove or pause nodes between and
 * during events.
 */
#include "SceneFixture.h"

#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Node.h"
#include "engine/scene/Transition.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace qe;

namespace {

// Collects the events of a test in the order they arrive; str() joins them with spaces so that a
// whole sequence can be compared at once.
struct Log {
    std::vector<std::string> lines;
    std::string str() const
    {
        std::string s;
        for (const auto& x : lines) s += (s.empty() ? "" : " ") + x;
        return s;
    }
};

// A listener that logs every phase under `name` and claims when told to.
EventListenerTouchOneByOne* listen(Log& log, const std::string& name, bool claim, bool swallow)
{
    // name and claim are captured by value because the callbacks outlive this call. The log is
    // captured by reference, so it must still exist whenever a touch is delivered to the listener.
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(swallow);
    l->onTouchBegan = [&log, name, claim](Touch* t, Event*) {
        log.lines.push_back(name + ".began@" + std::to_string(int(t->getLocation().x)));
        return claim;
    };
    l->onTouchMoved = [&log, name](Touch* t, Event*) {
        // Writes the current x and, after the "<", the previous one: a move from 2 to 3 gives
        // "moved@3<2".
        log.lines.push_back(name + ".moved@" + std::to_string(int(t->getLocation().x)) + "<" +
                            std::to_string(int(t->getPreviousLocation().x)));
    };
    l->onTouchEnded = [&log, name](Touch* t, Event*) {
        // Here the "^" is followed by the x where the touch began: a touch from 2 to 4 gives
        // "ended@4^2".
        log.lines.push_back(name + ".ended@" + std::to_string(int(t->getLocation().x)) + "^" +
                            std::to_string(int(t->getStartLocation().x)));
    };
    l->onTouchCancelled = [&log, name](Touch*, Event*) { log.lines.push_back(name + ".cancelled"); };
    return l;
}

} // namespace

class TouchTest : public SceneFixture {
protected:
    EventDispatcher* dispatcher() { return director->getEventDispatcher(); }
    // Starts and ends one touch at the same point. The end frees id 0, so taps can follow one
    // another with the same id.
    void tap(float x)
    {
        dispatcher()->handleTouchBegan(0, {x, 10});
        dispatcher()->handleTouchEnded(0, {x, 10});
    }
};

TEST_F(TouchTest, TheNodeDrawnOnTopHearsFirstAndASwallowedTouchGoesNoFurther)
{
    Log log;
    Node* bottom = Node::create();
    Node* top = Node::create();
    Node* middle = Node::create();
    scene->addChild(bottom, 0);
    scene->addChild(top, 10);
    scene->addChild(middle, 5);
    Node* topChild = Node::create();
    top->addChild(topChild, -1); // drawn before its parent: below it
    // The listeners are added in an order that differs from the drawing order, so the expected
    // sequence can come only from the scene graph: top, topChild, middle, bottom.
    dispatcher()->addEventListenerWithSceneGraphPriority(listen(log, "bottom", true, false), bottom);
    dispatcher()->addEventListenerWithSceneGraphPriority(listen(log, "middle", false, true), middle);
    dispatcher()->addEventListenerWithSceneGraphPriority(listen(log, "topChild", true, false), topChild);
    dispatcher()->addEventListenerWithSceneGraphPriority(listen(log, "top", true, false), top);

    tap(1);
    // Claimed without swallowing: lower nodes still see the start. middle swallows but
    // did not claim, so it passes the touch on.
    EXPECT_EQ(log.str(), "top.began@1 topChild.began@1 middle.began@1 bottom.began@1 top.ended@1^1 "
                         "topChild.ended@1^1 bottom.ended@1^1");

    log.lines.clear();
    // Its z order of 7 puts it below top and above middle. It claims and swallows, so middle and
    // bottom must hear nothing, while top and topChild have already had the touch.
    Node* cover = Node::create();
    scene->addChild(cover, 7);
    dispatcher()->addEventListenerWithSceneGraphPriority(listen(log, "cover", true, true), cover);
    dispatcher()->handleTouchBegan(0, {2, 0});
    dispatcher()->handleTouchMoved(0, {3, 0});
    // The start stays at 2 through the move, which is why the end is logged as 4^2 and not 4^3.
    dispatcher()->handleTouchEnded(0, {4, 0});
    EXPECT_EQ(log.str(), "top.began@2 topChild.began@2 cover.began@2 top.moved@3<2 topChild.moved@3<2 "
                         "cover.moved@3<2 top.ended@4^2 topChild.ended@4^2 cover.ended@4^2");
}

TEST_F(TouchTest, FixedPrioritiesSurroundTheSceneGraph)
{
    Log log;
    Node* n = Node::create();
    scene->addChild(n);
    // Negative priorities are heard before the nodes and positive ones after, the lowest first.
    // Adding "late" first and "first" third shows that the order of adding does not decide. Nobody
    // claims the touch, so no end is logged.
    dispatcher()->addEventListenerWithFixedPriority(listen(log, "late", false, false), 3);
    dispatcher()->addEventListenerWithSceneGraphPriority(listen(log, "node", false, false), n);
    dispatcher()->addEventListenerWithFixedPriority(listen(log, "first", false, false), -2);
    dispatcher()->addEventListenerWithFixedPriority(listen(log, "early", false, false), -1);
    tap(0);
    EXPECT_EQ(log.str(), "first.began@0 early.began@0 node.began@0 late.began@0");
}

TEST_F(TouchTest, ListenersOfNodesNotRunningOrPausedHearNothing)
{
    Log log;
    RefPtr<Node> detached = Node::create();
    Node* paused = Node::create();
    Node* live = Node::create();
    scene->addChild(paused, 2);
    scene->addChild(live, 1);
    // A scene that is never run. Its child has a parent and a scene, but must stay as silent as
    // the detached node.
    Scene* other = Scene::create();
    Node* elsewhere = Node::create();
    other->addChild(elsewhere);
    RefPtr<Scene> keepOther = other;
    dispatcher()->addEventListenerWithSceneGraphPriority(listen(log, "detached", true, true), detached.get());
    dispatcher()->addEventListenerWithSceneGraphPriority(listen(log, "paused", true, true), paused);
    dispatcher()->addEventListenerWithSceneGraphPriority(listen(log, "elsewhere", true, true), elsewhere);
    dispatcher()->addEventListenerWithSceneGraphPriority(listen(log, "live", true, true), live);
    // All four listeners claim and swallow. paused is drawn above live, so if it still heard the
    // touch it would take it away from live.
    paused->pause();
    tap(5);
    EXPECT_EQ(log.str(), "live.began@5 live.ended@5^5");

    log.lines.clear();
    paused->resume();
    tap(6);
    EXPECT_EQ(log.str(), "paused.began@6 paused.ended@6^6");

    // Taken off the stage (without clean-up), it goes quiet; back on, it hears again.
    log.lines.clear();
    // Removal would otherwise drop the scene's hold on the node; this reference keeps it alive, so
    // the silence that follows is not due to its being destroyed.
    RefPtr<Node> hold = paused;
    paused->removeFromParentAndCleanup(false);
    tap(7);
    EXPECT_EQ(log.str(), "live.began@7 live.ended@7^7");
}

TEST_F(TouchTest, ListenersDieWithTheirNode)
{
    Log log;
    // The dispatcher belongs to the director and may hold other listeners, so the test compares
    // with this count and not with zero.
    const size_t before = dispatcher()->getListenerCount();
    {
        Node* n = Node::create();
        scene->addChild(n);
        dispatcher()->addEventListenerWithSceneGraphPriority(listen(log, "n", true, true), n);
        EXPECT_EQ(dispatcher()->getListenerCount(), before + 1);
        n->removeFromParent();
    }
    frames(1); // the pool lets the node go
    EXPECT_EQ(dispatcher()->getListenerCount(), before);
    tap(1);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(TouchTest, ANodeRemovedDuringItsOwnHandlerIsSafe)
{
    Log log;
    Node* n = Node::create();
    Node* below = Node::create();
    scene->addChild(below, 0);
    scene->addChild(n, 1);
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [n](Touch*, Event*) {
        // This can drop the last reference to the node whose listener is being called. The
        // dispatcher must get through that and, as the handler returns false, still offer the
        // touch to below.
        n->removeFromParent();
        return false;
    };
    dispatcher()->addEventListenerWithSceneGraphPriority(l, n);
    dispatcher()->addEventListenerWithSceneGraphPriority(listen(log, "below", true, true), below);
    frames(1); // n is held only by the scene now
    tap(3);
    EXPECT_EQ(log.str(), "below.began@3 below.ended@3^3");
}

TEST_F(TouchTest, MovesAndEndsGoOnlyToTheClaimantsOfThatTouch)
{
    Log log;
    Node* a = Node::create();
    Node* b = Node::create();
    scene->addChild(a, 1);
    scene->addChild(b, 0);
    dispatcher()->addEventListenerWithSceneGraphPriority(listen(log, "a", true, true), a);
    dispatcher()->addEventListenerWithSceneGraphPriority(listen(log, "b", true, true), b);
    // a is on top, claims the touch and swallows it, so b never hears it begin and has no part in
    // its later phases.
    dispatcher()->handleTouchBegan(1, {1, 0});
    a->pause(); // the claimant stops listening: its touch is not taken over by b
    dispatcher()->handleTouchMoved(1, {2, 0});
    dispatcher()->handleTouchEnded(1, {3, 0});
    EXPECT_EQ(log.str(), "a.began@1");
    // An end without a start is ignored.
    dispatcher()->handleTouchEnded(9, {3, 0});
    EXPECT_EQ(log.str(), "a.began@1");
}

TEST_F(TouchTest, KeysReachRunningListenersWithSdlNames)
{
    std::vector<std::string> keys;
    Node* n = Node::create();
    scene->addChild(n);
    auto* k = EventListenerKeyboard::create();
    // Presses are stored with a plus and releases with a minus, so one list shows both the kind of
    // event and the order.
    k->onKeyPressed = [&](const std::string& key, Event*) { keys.push_back("+" + key); };
    k->onKeyReleased = [&](const std::string& key, Event*) { keys.push_back("-" + key); };
    dispatcher()->addEventListenerWithSceneGraphPriority(k, n);
    dispatcher()->handleKey("Right", true);
    dispatcher()->handleKey("Space", true);
    dispatcher()->handleKey("Right", false);
    n->pause();
    // The node is paused by now, so this press must not appear in the list.
    dispatcher()->handleKey("J", true);
    EXPECT_EQ(keys, (std::vector<std::string>{"+Right", "+Space", "-Right"}));
}

TEST_F(TouchTest, TouchesAreOffDuringATransition)
{
    Log log;
    Scene* next = Scene::create();
    Node* n = Node::create();
    next->addChild(n);
    dispatcher()->addEventListenerWithSceneGraphPriority(listen(log, "n", true, true), n);
    // A fade of 0.5 s lasts 30 frames. The first tap comes after 2 of them, when the listener's
    // node already belongs to the incoming scene.
    director->replaceScene(TransitionFade::create(0.5f, next));
    frames(2);
    tap(1);
    EXPECT_TRUE(log.lines.empty());
    // Together with the 2 frames before, this makes 42, well past the end of the fade.
    frames(40);
    ASSERT_EQ(director->getRunningScene(), next);
    tap(2);
    EXPECT_EQ(log.str(), "n.began@2 n.ended@2^2");
}

// Listeners on many nodes coming and going (by node death and by removal): a touch reaches
// every live one once, the node drawn on top first.
TEST_F(TouchTest, ChurnOfManyListenersKeepsTheDeliveryOrder)
{
    Layer* layer = Layer::create();
    scene->addChild(layer);
    // The pointers are not owning. An entry is erased in the same step that removes its node or
    // its listener, so those still in the list can be used.
    struct Entry {
        Node* node;
        EventListenerTouchOneByOne* listener;
        int id;
    };
    std::vector<Entry> live;
    std::vector<int> heard;
    int nextId = 0;
    uint32_t seed = 5;
    // The seed is fixed, so a failing round can be repeated exactly.
    auto rnd = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int round = 0; round < 30; ++round) {
        for (int k = 0; k < 20; ++k) {
            // About two steps in three add a listener and the rest remove one, so the list grows
            // over the rounds. The test for an empty list comes first, which keeps the modulo by
            // live.size() below from dividing by zero.
            if (live.empty() || rnd() % 3 != 0) {
                Node* n = Node::create();
                // With only four z orders many siblings share one, so the order of arrival is
                // tested as well.
                layer->addChild(n, int(rnd() % 4));
                auto* l = EventListenerTouchOneByOne::create();
                const int id = nextId++;
                l->onTouchBegan = [&heard, id](Touch*, Event*) {
                    heard.push_back(id);
                    // Not claiming lets the touch go on, so a single start reaches all the
                    // listeners.
                    return false;
                };
                dispatcher()->addEventListenerWithSceneGraphPriority(l, n);
                live.push_back({n, l, id});
            } else {
                const size_t i = rnd() % live.size();
                // One half of the removals take the node away and its listener with it. The other
                // half take only the listener, and the node stays in the layer without one.
                if (rnd() % 2) {
                    live[i].node->removeFromParent();
                } else {
                    dispatcher()->removeEventListener(live[i].listener);
                }
                live.erase(live.begin() + long(i));
            }
        }
        // Runs a frame before the check, so that nodes removed in this round can be released
        // first.
        frames(1);
        std::vector<Entry> want = live;
        std::stable_sort(want.begin(), want.end(), [](const Entry& a, const Entry& b) {
            if (a.node->getLocalZOrder() != b.node->getLocalZOrder())
                return a.node->getLocalZOrder() > b.node->getLocalZOrder();
            // Of two siblings with the same z order the later arrival is drawn over the earlier
            // one, so it hears the touch first.
            return a.node->getOrderOfArrival() > b.node->getOrderOfArrival();
        });
        std::vector<int> wantIds;
        for (const Entry& e : want) wantIds.push_back(e.id);
        heard.clear();
        dispatcher()->handleTouchBegan(1, {10, 10});
        dispatcher()->handleTouchEnded(1, {10, 10});
        // Comparing the full lists catches a wrong order, a listener left out, one called twice,
        // and one that should be gone.
        ASSERT_EQ(heard, wantIds) << "round " << round;
    }
}
