// The road of a request through the client, the mailbox and a polling receiver, and the
// wait overlay and touch blocker that go with it.
#include <gtest/gtest.h>

#include "GameInfo.h"
#include "NetClient.h"
#include "NetMessage.h"
#include "NetwordLoading.h"
#include "NoTouchLayer.h"
#include "ServerHarness.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Event.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Scheduler.h"

namespace {

// A screen that polls for its reply as the screens do.
class Receiver : public qe::Node {
public:
    static Receiver* create(int type)
    {
        auto* r = qe::makeAutoreleased<Receiver>();
        r->mnType = type;
        return r;
    }
    // Has the shape of a scheduler callback, so each timer tick is one poll. It never unschedules
    // itself: it passes itself and its own selector to PopMessage, and the first test below
    // expects the timer to be gone after a hit.
    void Receive(float)
    {
        ++mnPolls;
        CNetMessage* m = g_pGameinfo->PopMessage(mnType, this, qe::scheduleFn(&Receiver::Receive));
        if (!m) {
            NetwordLoading::show(mnType == NETP_LOGIN ? "101" : "302");
            mbOverlaySeen = true;
            return;
        }
        // Called on a hit even if no overlay was shown; closing with nothing up does nothing.
        NetwordLoading::close();
        // The text is copied out before release, because the message may be gone afterwards.
        mstrReply = m->mstrData;
        m->release();
    }
    int mnType = 0;
    int mnPolls = 0;
    // Stays true once set, so a test can tell that an overlay was up even after it has closed.
    bool mbOverlaySeen = false;
    std::string mstrReply;
};

class Mailbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FileUtils is shared by the whole process, so the old root is kept and put back in
        // TearDown.
        mstrOldRoot = qe::FileUtils::instance().resourceRoot();
        if (const char* res = std::getenv("QUOREL_RESOURCES")) qe::FileUtils::instance().setResourceRoot(res);
        CreateStore(mDir.File("serverdata.db"));
        // The path is set before GetMe is called here, so that the client's server works on the
        // temporary store.
        CNetClient::SetStorePath(mDir.File("serverdata.db"));
        mTables.Attach(*CNetClient::GetMe()->GetServer());
        mpScene = qe::Scene::create();
        qe::Director::getInstance()->runWithScene(mpScene);
        Run(1.f / 60);
    }
    // Runs before the fixture's members are destroyed, so the client goes while its tables and its
    // directory still exist. The mailbox is global and is emptied first, or a leftover reply would
    // reach the next test.
    void TearDown() override
    {
        while (CNetMessage* m = PopAny()) m->release();
        qe::Director::getInstance()->reset();
        CNetClient::Destroy();
        CNetClient::SetStorePath("");
        qe::FileUtils::instance().setResourceRoot(mstrOldRoot);
    }
    // Takes one waiting message of the lowest type that has one, or returns null. The caller must
    // release it.
    CNetMessage* PopAny()
    {
        for (int t = 0; t < NETP_COUNT; ++t)
            if (CNetMessage* m = g_pGameinfo->PopMessage(t, nullptr, nullptr)) return m;
        return nullptr;
    }
    // Frames of 1/60 s for `seconds`.
    void Run(float seconds)
    {
        // The added 0.5 rounds to the nearest frame: 0.15 s gives 9 frames and 1.05 s gives 63. A
        // time too short for one frame still runs one.
        for (int i = 0; i < std::max(1, static_cast<int>(seconds * 60 + 0.5f)); ++i)
            qe::Director::getInstance()->mainLoop(1.f / 60);
    }
    Receiver* AddReceiver(int type)
    {
        // The tests use the returned pointer across many frames, so the autoreleased node is
        // handed to the scene at once.
        Receiver* r = Receiver::create(type);
        mpScene->addChild(r);
        return r;
    }
    std::string mstrOldRoot;
    TempDir mDir;
    SFixture mFix = SFixture::Standard();
    // Built from mFix, so it must be declared after it.
    SFixtureTables mTables{mFix};
    qe::Scene* mpScene = nullptr;
};

TEST_F(Mailbox, TheFirstPollFindsTheReplyAndStopsPolling)
{
    Receiver* r = AddReceiver(NETP_LOGIN);
    CNetClient::GetMe()->SendMsg(NETP_LOGIN, std::string("{\"n_ss_id\":42}"), r, &Receiver::Receive);
    // Nine frames pass without a poll and six more bring the first, which fits an interval of 0.2
    // s, or 12 frames.
    Run(0.15f);
    EXPECT_EQ(r->mnPolls, 0);
    Run(0.1f);
    EXPECT_EQ(r->mnPolls, 1);
    EXPECT_NE(r->mstrReply.find("\"b_result\":true"), std::string::npos);
    EXPECT_FALSE(r->mbOverlaySeen);
    // A timer still alive would poll several more times in this second.
    Run(1.f);
    EXPECT_EQ(r->mnPolls, 1);
    EXPECT_FALSE(qe::Director::getInstance()->getScheduler()->isScheduled(qe::scheduleFn(&Receiver::Receive), r));
}

TEST_F(Mailbox, WithNoReplyThePollingGoesOnBehindTheOverlay)
{
    Receiver* r = AddReceiver(NETP_SAVEBILL);
    // A credit that asks for no reply: nothing ever arrives.
    CNetClient::GetMe()->SendMsg(NETP_SAVEBILL, std::string("{\"b_ret_val\":false}"), r, &Receiver::Receive);
    // At one poll every 12 frames, 63 frames hold five, at 12, 24, 36, 48 and 60. The extra 0.05 s
    // keeps the fifth clear of the edge.
    Run(1.05f);
    EXPECT_EQ(r->mnPolls, 5);
    ASSERT_NE(NetwordLoading::current(), nullptr);
    EXPECT_EQ(NetwordLoading::current()->mpLabel->getString(), "302");
    EXPECT_EQ(mpScene->getChildByTag(NetwordLoading::kTag), NetwordLoading::current());
}

TEST_F(Mailbox, ASecondReplyOfTheSameTypeIsDiscarded)
{
    CNetClient* client = CNetClient::GetMe();
    client->SendMsg(NETP_LOGIN, "{\"n_ss_id\":42}", nullptr, nullptr);
    g_pGameinfo->PopMessage(NETP_LOGIN, nullptr, nullptr)->release();
    // Counted after the login, so that only timers added by the revivals could change the number.
    const size_t timers = qe::Director::getInstance()->getScheduler()->getTimerCount();
    // Two revivals: the store is charged twice, the mailbox keeps the first reply only.
    client->SendMsg(NETP_REVIVAL, "{}", nullptr, nullptr);
    client->SendMsg(NETP_REVIVAL, "{}", nullptr, nullptr);
    EXPECT_EQ(qe::Director::getInstance()->getScheduler()->getTimerCount(), timers); // no target, no polling
    CNetMessage* first = g_pGameinfo->PopMessage(NETP_REVIVAL, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->mstrData.find("\"b_Deposit\":20"), std::string::npos) << first->mstrData;
    // The length stays 0 although mstrData holds the text, so a reader must take the size from the
    // string.
    EXPECT_EQ(first->GetDataLen(), 0);
    first->release();
    // The first pop emptied the slot; a second reply queued behind it would show up here.
    EXPECT_EQ(g_pGameinfo->PopMessage(NETP_REVIVAL, nullptr, nullptr), nullptr);
}

TEST_F(Mailbox, TheOverlayKeepsItsFirstTextAndEndsWithItsScene)
{
    NetwordLoading::close(); // nothing up: nothing happens
    NetwordLoading::show("101");
    NetwordLoading* shown = NetwordLoading::current();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getTag(), NetwordLoading::kTag);
    EXPECT_EQ(shown->getLocalZOrder(), NetwordLoading::kTag);
    // While an overlay is up, show leaves both the object and its label as they are.
    NetwordLoading::show("302");
    EXPECT_EQ(NetwordLoading::current(), shown);
    EXPECT_EQ(shown->mpLabel->getString(), "101");
    NetwordLoading::close();
    EXPECT_EQ(NetwordLoading::current(), nullptr);
    EXPECT_EQ(mpScene->getChildByTag(NetwordLoading::kTag), nullptr);

    // This overlay is never closed by hand, so current() can turn null only through the change of
    // scene.
    NetwordLoading::show("101");
    qe::Scene* next = qe::Scene::create();
    qe::Director::getInstance()->replaceScene(next);
    Run(0.1f);
    EXPECT_EQ(NetwordLoading::current(), nullptr); // ended with the old scene
    // A stale pointer to the old overlay would make this call do nothing, as the second show above
    // did.
    NetwordLoading::show("302");
    ASSERT_NE(NetwordLoading::current(), nullptr);
    EXPECT_EQ(next->getChildByTag(NetwordLoading::kTag), NetwordLoading::current());
    EXPECT_EQ(NetwordLoading::current()->mpLabel->getString(), "302");
}

TEST_F(Mailbox, BlockersTakeEveryTouch)
{
    int below = 0;
    qe::Node* screen = qe::Node::create();
    mpScene->addChild(screen);
    auto* listener = qe::EventListenerTouchOneByOne::create();
    // Returning true claims the touch; the counter tells whether it got past whatever lies above
    // the screen.
    listener->onTouchBegan = [&](qe::Touch*, qe::Event*) {
        ++below;
        return true;
    };
    qe::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, screen);
    // Each touch is begun and ended under one id, so none is left open for the next step.
    auto touch = [&](int id, qe::Vec2 at) {
        auto* d = qe::Director::getInstance()->getEventDispatcher();
        d->handleTouchBegan(id, at);
        d->handleTouchEnded(id, at);
    };
    touch(1, {100, 100});
    EXPECT_EQ(below, 1);

    CNoTouchLayer* blocker = CNoTouchLayer::create(qe::Color4B{0, 0, 0, 60});
    ASSERT_NE(blocker, nullptr);
    mpScene->addChild(blocker, 10);
    // The last point lies far outside the others and has a negative y: the blocker takes touches
    // wherever they fall.
    for (qe::Vec2 at : {qe::Vec2{1, 1}, qe::Vec2{480, 320}, qe::Vec2{959, 639}, qe::Vec2{5000, -20}}) touch(2, at);
    EXPECT_EQ(below, 1);
    blocker->removeFromParent();
    // Once the blocker is removed, its listener must be gone too and the screen gets touches
    // again.
    touch(3, {100, 100});
    EXPECT_EQ(below, 2);

    NetwordLoading::show("302");
    std::vector<std::string> logged;
    // The sink holds a reference to a local vector, so it is unset before the test ends. One whole
    // touch, began and ended, must log exactly one line.
    qe::setLogSink([&](const std::string& m) { logged.push_back(m); });
    touch(4, {100, 100});
    qe::setLogSink(nullptr);
    EXPECT_EQ(below, 2);
    EXPECT_EQ(logged, std::vector<std::string>{"loading layer"});
}

} // namespace
