// The level's result dialogs: victory (stars, time used, deaths, coins, gems, replay and
// go on) and failure (revive on the spot, replay, return), against a real level 101 and
// the local server's store in a temporary folder.
#include "../level/LevelFixture.h"

#include <json/json.h>

#include <algorithm>

#include "GameScene.h"
#include "KeyFeed.h"
#include "HeroNew.h"
#include "NetMessage.h"
#include "NoTouchLayer.h"
#include "PinEmitter.h"
#include "ProcessMsg.h"
#include "UIGameLayer.h"
#include "UITaskFail.h"
#include "UITaskWin.h"
#include "UITaskWinLoader.h"
#include "engine/base/Random.h"
#include "engine/scene/Director.h"
#include "engine/scene/Label.h"
#include "engine/ui/AnimationManager.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/FocusScope.h"
#include "engine/ui/LabelBMFont.h"

namespace {

// Runs each test in a started level with a logged-in account. Win, Fail and UntilFailDialog bring
// up a dialog and keep one reference to it, so a test can press its handlers directly and still
// read getParent() after the dialog has left the tree.
class Results : public LevelFixture {
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        // A fatal failure or skip in the base SetUp returns only from that function, so it has to
        // be checked here before anything uses the level.
        if (HasFatalFailure() || IsSkipped()) return;
        qe::FileUtils::instance().setSearchPaths({});
        Login();
        Start();
    }
    void TearDown() override
    {
        // These releases balance the retains in Win, UntilFailDialog and the coin test that fills
        // mpWin itself. Both pointers are null in a test that opened no dialog. They come before
        // Stop and the base TearDown, so the dialogs are let go while the engine is still up.
        if (mpWin) mpWin->release();
        if (mpFail) mpFail->release();
        if (director_) Stop();
        LevelFixture::TearDown();
    }
    // Asks the local server for the account and copies its balances and progress into mUserInfo,
    // which the tests later compare with what is saved. The reply is popped right after the send,
    // with no frame played between. The parsed Json::Value holds its own copies, so the message
    // can be released before the fields are read.
    void Login()
    {
        CNetClient::GetMe()->SendMsg(0, R"({"n_ss_id":77})", nullptr, nullptr);
        CNetMessage* login = g_pGameinfo->PopMessage(0, nullptr, nullptr);
        ASSERT_NE(login, nullptr);
        Json::Value account;
        ASSERT_TRUE(Json::Reader().parse(login->mstrData, account));
        login->release();
        g_pGameinfo->mUserInfo.mnUserId = account["n_user_id"].asInt();
        g_pGameinfo->mUserInfo.mnGem = account["n_gem"].asInt();
        g_pGameinfo->mUserInfo.mnMoney = account["n_money"].asInt();
        g_pGameinfo->mUserInfo.mnSceneId = account["n_scene_id"].asInt();
    }
    // Wins with this much time left; the dialog is kept alive past its removal.
    CUITaskWin* Win(float timeLeft)
    {
        CGameLayer* level = g_pGameinfo->mpGameLayer;
        EXPECT_NE(level, nullptr);
        if (!level) return nullptr;
        // Set before the level ends, because the stars and the time used depend on it: with a
        // limit of 300, Win(61) leaves 239 s used, shown as 00`03`59.
        g_pGameinfo->mfTimeLeft = timeLeft;
        level->EndGame(true);
        // Collects the server's reply by a direct call instead of playing frames until the level
        // polls for it, so the dialog is there when Win returns and its star timeline has not
        // advanced.
        level->ReceiveEndGame(0.f);
        qe::Node* hud = CGameScene::HudNode();
        EXPECT_NE(hud, nullptr);
        // A test may win more than once. The earlier dialog's reference is dropped here, so a
        // pointer kept from a previous Win must not be used after this call.
        if (mpWin) mpWin->release();
        mpWin = hud ? hud->getChildByTag<CUITaskWin*>(4500) : nullptr;
        if (mpWin) mpWin->retain();
        return mpWin;
    }
    // Lets the clock run out and the hero's death play until the failure dialog opens.
    CUITaskFail* Fail()
    {
        // Only the time left is changed, not the limit, so the life that ends here counts as the
        // whole limit in the time used: 300 s when the limit is 300.
        g_pGameinfo->mfTimeLeft = 0.05f;
        return UntilFailDialog();
    }
    // Plays frames until the failure dialog opens (after a death already under way).
    CUITaskFail* UntilFailDialog()
    {
        // The old pointer must be cleared as well as released, or the loop below would stop at
        // once and hand back the previous dialog.
        if (mpFail) mpFail->release();
        mpFail = nullptr;
        // Gives up after 600 frames and returns null, which the callers turn into a test failure
        // instead of an endless wait.
        for (int i = 0; i < 600 && !mpFail; ++i) {
            frames(1);
            qe::Node* hud = CGameScene::HudNode();
            if (!hud) continue;
            // The failure dialog is not a direct child of the HUD: it sits inside a CNoTouchLayer,
            // so the search goes two levels down and goes by type, whereas the victory dialog is
            // found by its tag.
            for (qe::Node* child : hud->getChildren())
                if (dynamic_cast<CNoTouchLayer*>(child))
                    for (qe::Node* inner : child->getChildren())
                        if (auto* fail = dynamic_cast<CUITaskFail*>(inner)) mpFail = fail;
        }
        if (mpFail) mpFail->retain();
        return mpFail;
    }
    // A missing label gives a text that no expectation matches, so the test reports a readable
    // mismatch instead of crashing on a null pointer.
    static std::string Text(qe::Label* label) { return label ? label->getString() : "<no label>"; }
    static std::string Text(qe::LabelBMFont* label) { return label ? label->getString() : "<no label>"; }
    // The text of every label in the tree under `node`.
    static void Texts(qe::Node* node, std::vector<std::string>& out)
    {
        // Both label classes are tried, since a dialog may mix them. Texts are appended parent
        // first, then child by child, and `out` is not cleared, so the caller passes an empty
        // vector.
        if (auto* label = dynamic_cast<qe::Label*>(node)) out.push_back(label->getString());
        if (auto* label = dynamic_cast<qe::LabelBMFont*>(node)) out.push_back(label->getString());
        for (qe::Node* child : node->getChildren()) Texts(child, out);
    }
    // A shower of three coins of 10 inside the hero: collected at once, and a few frames
    // later still on their way to the HUD's counter.
    void CollectThreeCoins(CGameLayer* level)
    {
        const int gathered = g_pGameinfo->mnGatherCoins;
        CPinEmitter shower;
        shower.mpLayer = level;
        shower.mnOwnerKind = COBY_MONSTER;
        shower.mstrCoinEffect = "ress/effect/jinbi.ccbi";
        // Equal bounds take the chance out of the count: exactly three coins of 10, so the tests
        // can expect 30 more.
        shower.mnMinCoins = shower.mnMaxCoins = 3;
        shower.mnCoinValue = 10;
        shower.OnFire(mpHero->GetPos());
        frames(3);
        // Guards the premise of the tests that use this: if the counter had already risen, they
        // would pass without covering coins in flight.
        ASSERT_EQ(g_pGameinfo->mnGatherCoins, gathered) << "the coins are still on their way to the counter";
    }
    // The SaveGInfo requests sent so far.
    std::vector<Json::Value> Saves()
    {
        // Picks the save requests out of the trace and keeps only their bodies. Callers check that
        // there is exactly one, which also shows that a win is not saved twice.
        std::vector<Json::Value> out;
        for (const auto& r : traced("request"))
            if (r["type"].asInt() == int(NETP_SAVEGINFO)) out.push_back(r["body"]);
        return out;
    }

    // Each pointer owns one reference while it is not null; the raw pointers handed to the tests
    // own none.
    CUITaskWin* mpWin = nullptr;
    CUITaskFail* mpFail = nullptr;
};

// Needs no level, as FormatTimeUsed is static. The time is limit - left + earlier, cut to whole
// seconds: 300 - 75.6 = 224.4 gives 224 s, or 00`03`44. An overrun clock is cut the same way: 60 +
// 0.4 gives one minute. The lives are summed before the cut, so 0.5 + 62.5 gives 63 s, where
// cutting each one first would give 62.
TEST(ResultsTime, TheTimeShownIsTheTimeUsedInWholeSeconds)
{
    struct Case {
        float limit, left, earlier; // earlier: seconds of the lives before a revival
        const char* shown;
    } cases[] = {
        {300.f, 75.6f, 0.f, "00`03`44"},    {300.f, 300.f, 0.f, "00`00`00"}, {4000.f, 299.5f, 0.f, "01`01`40"},
        {60.f, 0.f, 0.f, "00`01`00"},       {60.f, -0.4f, 0.f, "00`01`00"},  {300.f, 290.f, 300.f, "00`05`10"},
        {180.f, 179.5f, 62.5f, "00`01`03"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CUITaskWin::FormatTimeUsed(c.limit, c.left, c.earlier), c.shown)
            << c.earlier << " + " << c.limit << " - " << c.left;
}

TEST_F(Results, TheVictoryDialogShowsTheStarsAndTheResultAndWaitsForTheStars)
{
    g_pGameinfo->mfTimeLimit = 300.f;
    g_pGameinfo->mnGatherCoins = 37;
    g_pGameinfo->mnHeroDeaths = 2;
    CUITaskWin* win = Win(61.f); // a minute left, full health but two deaths: two stars
    ASSERT_NE(win, nullptr) << "the victory dialog opened on the HUD with tag 4500";
    auto dialogs = traced("dialog", "victory");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]["stars"].asInt(), 2);
    EXPECT_EQ(Text(win->m_task_time), "00`03`59");
    EXPECT_EQ(Text(win->m_death_num), "2");
    EXPECT_EQ(Text(win->m_get_coin), "37");
    // The gem count is compared with the one in the dialog's trace, not with a constant, so the
    // test does not depend on how many gems the win awards.
    EXPECT_EQ(Text(win->m_get_coin2), std::to_string(dialogs[0]["gems"].asInt()));

    auto* manager = win->mpAnimationManager;
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->getRunningTimeline(), "xingxing2");
    EXPECT_FALSE(win->mbReady);
    // Both handlers are called before mbReady is set. Neither may close the dialog or select
    // another scene, so a hasty press cannot cut the stars short.
    win->doNextTask(nullptr, qe::ControlEvent::TouchUpInside);
    win->doRegame(nullptr, qe::ControlEvent::TouchUpInside);
    EXPECT_NE(win->getParent(), nullptr) << "inert while the stars play";
    EXPECT_EQ(g_pGameinfo->mnSceneId, 101);

    // Enough frames for the star timeline to finish; its completion goes together with mbReady
    // turning true, which unlocks the buttons.
    frames(120);
    EXPECT_TRUE(win->mbReady);
    EXPECT_EQ(manager->getLastCompletedTimeline(), "xingxing2");
}

TEST_F(Results, TheVictoryButtonsReplayOrGoHome)
{
    g_pGameinfo->mfTimeLimit = 300.f;
    CUITaskWin* win = Win(100.f);
    ASSERT_NE(win, nullptr);
    frames(120);
    ASSERT_TRUE(win->mbReady);
    win->doRegame(nullptr, qe::ControlEvent::TouchUpInside);
    EXPECT_EQ(win->getParent(), nullptr);
    EXPECT_EQ(g_pGameinfo->mnSceneId, 101) << "the same level again";
    // Replaying selects the whole level from its start, so both of its sections are listed again.
    EXPECT_EQ(g_pGameinfo->mvSceneInfo.size(), 2u);
    EXPECT_EQ(g_pGameinfo->mnHeroDeaths, 0) << "counters reset";

    // The first half only selected the level again. Restarting it gives the second win a fresh
    // run; Win then lets go of the first dialog.
    Stop();
    Start();
    win = Win(100.f);
    ASSERT_NE(win, nullptr);
    frames(120);
    win->doNextTask(nullptr, qe::ControlEvent::TouchUpInside);
    EXPECT_EQ(win->getParent(), nullptr);
    EXPECT_EQ(g_pGameinfo->mnSceneId, 1) << "back to the hub";
}

TEST_F(Results, TheFailureDialogRevivesOnTheSpotForFreeAndTwiceCountsBothDeaths)
{
    g_pGameinfo->mfTimeLimit = 300.f;
    // Noted before the first death, so that the balance can be compared after the revival.
    const int gems = g_pGameinfo->mUserInfo.mnGem;
    CUITaskFail* fail = Fail();
    ASSERT_NE(fail, nullptr) << "the failure dialog opened on a touch-swallowing layer";
    EXPECT_EQ(traced("dialog", "fuhuo").size(), 1u);
    ASSERT_NE(fail->mpAnimationManager, nullptr);
    EXPECT_EQ(fail->mpAnimationManager->getRunningTimeline(), "fuhuo_in");
    CGameLayer* level = g_pGameinfo->mpGameLayer;
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(level->mbPaused);
    EXPECT_EQ(g_pGameinfo->mnHeroDeaths, 1);

    // The other buttons in these tests act on TouchUpInside. Revival ignores that event, so the
    // dialog stays and the level remains paused until the touch-down below.
    fail->doRevive(nullptr, qe::ControlEvent::TouchUpInside);
    EXPECT_NE(fail->getParent(), nullptr) << "revival answers the touch-down only";
    EXPECT_TRUE(level->mbPaused);

    fail->doRevive(nullptr, qe::ControlEvent::TouchDown);
    EXPECT_EQ(fail->getParent(), nullptr) << "the dialog and its veil are gone";
    EXPECT_FALSE(level->mbPaused);
    EXPECT_TRUE(mpHero->IsLiving());
    EXPECT_FLOAT_EQ(g_pGameinfo->mfTimeLeft, 300.f) << "the clock restarts in full";
    EXPECT_EQ(g_pGameinfo->mUserInfo.mnGem, gems) << "reviving costs nothing";
    // An unchanged balance alone would not show that the server was left out of it, so the trace
    // is also searched for a revival request.
    for (const auto& r : traced("request")) EXPECT_NE(r["type"].asInt(), int(NETP_REVIVAL));

    // The revival refilled the clock, so Fail has to run it down again. This second death brings
    // mnHeroDeaths to 2, which the victory dialog must show although the hero was revived both
    // times.
    fail = Fail();
    ASSERT_NE(fail, nullptr) << "a second failure opens the dialog again";
    fail->doRevive(nullptr, qe::ControlEvent::TouchDown);
    EXPECT_FALSE(level->mbPaused);
    EXPECT_EQ(g_pGameinfo->mnHeroDeaths, 2);

    CUITaskWin* win = Win(10.f);
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(Text(win->m_death_num), "2") << "the victory counts every death";
}

// The time used is 300 s for the first life plus 300 - 290 = 10 s for the second, 310 s in all,
// shown as 00`05`10. The star count is checked both in the save request and in the dialog's trace,
// so the two cannot drift apart.
TEST_F(Results, ADeathCostsTheFullHealthStarAndTheTimeUsedCountsEveryLife)
{
    g_pGameinfo->mfTimeLimit = 300.f;
    CUITaskFail* fail = Fail(); // the first life runs the whole clock out: 300 s
    ASSERT_NE(fail, nullptr);
    fail->doRevive(nullptr, qe::ControlEvent::TouchDown);
    ASSERT_TRUE(mpHero->IsLiving());
    // With the hit points known to be full, the missing third star can only come from the death,
    // not from damage.
    ASSERT_FLOAT_EQ(mpHero->mfHp, mpHero->mfHpMax) << "the revival refills the hit points";

    CUITaskWin* win = Win(290.f); // 10 s of the second life, at full health, a minute left
    ASSERT_NE(win, nullptr);
    auto saves = Saves();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0]["n_star_num"].asInt(), 2) << "no full-health star for a run with a death";
    auto dialogs = traced("dialog", "victory");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]["stars"].asInt(), 2);
    EXPECT_EQ(Text(win->m_task_time), "00`05`10") << "the time of both lives";
}

TEST_F(Results, ATimeUsedOverSeveralLivesRestartsWithTheLevel)
{
    g_pGameinfo->mfTimeLimit = 300.f;
    // Leaves a full 300 s life behind. If the replay carried it over, the time below would read
    // 00`05`10 instead of 00`00`10.
    CUITaskFail* fail = Fail();
    ASSERT_NE(fail, nullptr);
    fail->doRegame(nullptr, qe::ControlEvent::TouchUpInside); // replayed: a new run
    Stop();
    Start();
    // Set again for the new run, so the 10 s expected below do not depend on the limit the
    // restarted level brings with it.
    g_pGameinfo->mfTimeLimit = 300.f;
    CUITaskWin* win = Win(290.f);
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(Text(win->m_task_time), "00`00`10") << "only the new run's time";
    auto saves = Saves();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0]["n_star_num"].asInt(), 3) << "the new run has no death";
}

TEST_F(Results, CoinsStillFlyingToTheCounterAtTheWinAreSavedAndShownAlike)
{
    CGameLayer* level = g_pGameinfo->mpGameLayer;
    ASSERT_NE(level, nullptr);
    const int moneyBefore = g_pGameinfo->mUserInfo.mnMoney;
    const int gathered = g_pGameinfo->mnGatherCoins;
    CollectThreeCoins(level);

    // The kill target is met as they fly: the win comes and its reply is polled.
    level->EndGame(true);
    // Unlike Win, this plays frames until the dialog appears, so the coins go on flying while the
    // level itself polls for the reply.
    for (int i = 0; i < 60 && !CGameScene::HudNode()->getChildByTag(4500); ++i) frames(1);
    mpWin = CGameScene::HudNode()->getChildByTag<CUITaskWin*>(4500);
    ASSERT_NE(mpWin, nullptr);
    // This test does not go through Win, so it takes the reference that TearDown will release.
    mpWin->retain();
    frames(60); // whatever was still flying has landed
    auto saves = Saves();
    ASSERT_EQ(saves.size(), 1u);
    const int saved = saves[0]["n_money"].asInt();
    EXPECT_EQ(saved, gathered + 30) << "every collected coin is saved";
    EXPECT_EQ(Text(mpWin->m_get_coin), std::to_string(saved)) << "the dialog shows what was saved";
    ASSERT_NE(g_pGameinfo->mpUIGameLayer, nullptr);
    EXPECT_EQ(Text(g_pGameinfo->mpUIGameLayer->mpMoneyLabel), std::to_string(saved)) << "and so does the HUD";
    // n_money in the request is the run's gain, not the new balance: the account grows by exactly
    // that amount, so flying coins may be neither lost nor added twice.
    EXPECT_EQ(g_pGameinfo->mUserInfo.mnMoney, moneyBefore + saved) << "and the store";
}

TEST_F(Results, CoinsStillFlyingWhenThePortalIsTakenCountForTheNextSection)
{
    CGameLayer* level = g_pGameinfo->mpGameLayer;
    ASSERT_NE(level, nullptr);
    // The level needs a second section for NextSection to lead to.
    ASSERT_EQ(g_pGameinfo->mvSceneInfo.size(), 2u);
    const int gathered = g_pGameinfo->mnGatherCoins;
    CollectThreeCoins(level);
    level->NextSection();
    // Checked before any frame is played: leaving the section must itself count the 30 still in
    // flight, without waiting for the coins to land.
    EXPECT_EQ(g_pGameinfo->mnGatherCoins, gathered + 30);
    frames(120); // the fade and the next section
    ASSERT_NE(g_pGameinfo->mpGameLayer, nullptr);
    EXPECT_NE(g_pGameinfo->mpGameLayer, level);
    // The same total after the change of section shows that no coin was added a second time by
    // landing later.
    EXPECT_EQ(g_pGameinfo->mnGatherCoins, gathered + 30) << "counted once";
    ASSERT_NE(g_pGameinfo->mpUIGameLayer, nullptr);
    EXPECT_EQ(Text(g_pGameinfo->mpUIGameLayer->mpMoneyLabel), std::to_string(gathered + 30));
}

TEST_F(Results, TheTimeUsedIsDrawnWithTheClocksFontWhoseBackQuoteIsAColon)
{
    g_pGameinfo->mfTimeLimit = 300.f;
    CUITaskWin* win = Win(75.6f);
    ASSERT_NE(win, nullptr);
    // Going through qe::Node makes the cast a real run-time check of the label's class, whatever
    // type the member is declared with.
    auto* time = dynamic_cast<qe::LabelBMFont*>(static_cast<qe::Node*>(win->m_task_time));
    ASSERT_NE(time, nullptr) << "a bitmap-font label, as the HUD's clock";
    EXPECT_EQ(time->getString(), "00`03`44");
    const qe::BMFontData& font = time->getFont();
    const qe::BMFontGlyph* quote = font.glyph('`');
    const qe::BMFontGlyph* colon = font.glyph(':');
    ASSERT_NE(quote, nullptr) << time->getFntFile() << " has a back-quote";
    ASSERT_NE(colon, nullptr);
    // Equal position and width mean that both characters cut the same picture out of the font's
    // texture, which is why the time can be written with back-quotes.
    EXPECT_EQ(quote->x, colon->x) << "drawn as the colon";
    EXPECT_EQ(quote->y, colon->y);
    EXPECT_EQ(quote->width, colon->width);
    for (char c : time->getString()) EXPECT_NE(font.glyph(uint32_t(c)), nullptr) << "no glyph for '" << c << "'";
    // One quad for each character: 8 for 00`03`44. A character without a picture would leave the
    // count short.
    EXPECT_EQ(time->getQuadCount(), time->getString().size()) << "every character drawn";
}

TEST_F(Results, TheFailureDialogNamesWhatEndedTheRun)
{
    struct Case {
        const char* cause;
        const char* caption;
    } cases[] = {{"time", "TIME'S UP!"}, {"fall", "YOU FELL!"}, {"defeat", "YOU WERE BEATEN!"}};
    // All three causes run in one level. Each pass ends with a revival, so the next one starts
    // with a living hero, which the assertion below checks.
    for (const auto& c : cases) {
        const std::string cause = c.cause;
        CGameLayer* level = g_pGameinfo->mpGameLayer;
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(mpHero->IsLiving());
        CUITaskFail* fail = nullptr;
        if (cause == "time") {
            fail = Fail();
        } else if (cause == "fall") {
            level->ActorDied(mpHero, mpHero->GetPos()); // what a death zone does
            fail = UntilFailDialog();
        } else {
            // Twice the full hit points, so that a single blow kills.
            mpHero->BeAttack(mpHero->mfHpMax * 2.f, 0, 0);
            fail = UntilFailDialog();
        }
        ASSERT_NE(fail, nullptr) << cause;
        std::vector<std::string> texts;
        Texts(fail, texts);
        int captions = 0;
        for (const auto& other : cases) {
            const bool shown = std::find(texts.begin(), texts.end(), other.caption) != texts.end();
            // Compares addresses, so the caption must be shown for the case being run and for no
            // other. A dialog that always listed all three captions would fail here.
            EXPECT_EQ(shown, &other == &c) << cause << ": \"" << other.caption << "\"";
            captions += shown;
        }
        EXPECT_EQ(captions, 1) << cause;
        auto dialogs = traced("dialog", "fuhuo");
        ASSERT_FALSE(dialogs.empty());
        // The trace keeps the dialogs of the earlier passes, so only the last entry belongs to
        // this cause.
        EXPECT_EQ(dialogs.back()["cause"].asString(), cause);
        fail->doRevive(nullptr, qe::ControlEvent::TouchDown);
        frames(2);
    }
}

TEST_F(Results, GivingUpShowsTheChoicesAndReturnOnTheFirstLevelReplays)
{
    g_pGameinfo->mfTimeLimit = 300.f;
    struct Case {
        int progress; // the account's progress scene id
        int selected; // the level selected afterwards: 101 replays, 1 is the hub
    } cases[] = {{101, 101}, {102, 1}};
    for (const auto& c : cases) {
        // Overrides the progress from the login. At 101 the first level is still to be won, so
        // returning plays it again; at 102 the hub is open.
        g_pGameinfo->mUserInfo.mnSceneId = c.progress;
        CUITaskFail* fail = Fail();
        ASSERT_NE(fail, nullptr);
        fail->doCloseRevive(nullptr, qe::ControlEvent::TouchUpInside);
        EXPECT_EQ(fail->mpAnimationManager->getRunningTimeline(), "fuhuo_out");
        // No frame is played since the choices began to come up, so return is answered while
        // "fuhuo_out" is still running.
        fail->doCloseRegame(nullptr, qe::ControlEvent::TouchUpInside);
        EXPECT_EQ(fail->getParent(), nullptr);
        EXPECT_EQ(g_pGameinfo->mnSceneId, c.selected) << "progress " << c.progress;
        // Every pass needs a fresh level to fail in, and the last restart also serves the replay
        // check after the loop.
        Stop();
        Start();
    }
    CUITaskFail* fail = Fail();
    ASSERT_NE(fail, nullptr);
    fail->doRegame(nullptr, qe::ControlEvent::TouchUpInside);
    EXPECT_EQ(fail->getParent(), nullptr);
    EXPECT_EQ(g_pGameinfo->mnSceneId, 101);
    EXPECT_EQ(g_pGameinfo->mnHeroDeaths, 0);
}

// Counts outside 1 to 3 are brought to the nearest end: 0 plays xingxing1 and 7 plays xingxing3.
// The dialog is built straight from its layout file, without winning a level, so any count can be
// passed to Init.
TEST_F(Results, EachStarCountRunsItsOwnTimeline)
{
    struct Case {
        int stars;
        const char* timeline;
    } cases[] = {{1, "xingxing1"}, {2, "xingxing2"}, {3, "xingxing3"}, {0, "xingxing1"}, {7, "xingxing3"}};
    for (const auto& c : cases) {
        qe::NodeLoaderLibrary* library = qe::NodeLoaderLibrary::create();
        // Tells the reader which loader builds the layout's CUITaskWin node; the cast below fails
        // if the root comes out as another class.
        library->registerNodeLoader("CUITaskWin", CUITaskWinLoader::loader());
        qe::LayoutReader* reader = qe::LayoutReader::create(library);
        reader->setRootPath("ress/ui/");
        auto* win = dynamic_cast<CUITaskWin*>(reader->readNodeGraphFromFile("ress/ui/victory"));
        ASSERT_NE(win, nullptr) << reader->getLastError();
        win->Init(reader->getAnimationManager(), c.stars, 4);
        ASSERT_NE(win->mpAnimationManager, nullptr);
        EXPECT_EQ(win->mpAnimationManager->getRunningTimeline(), c.timeline) << c.stars << " stars";
        // No frame has been played, so the dialog must still be locked whichever timeline it runs.
        EXPECT_FALSE(win->mbReady);
        EXPECT_EQ(Text(win->m_get_coin2), "4");
    }
}

// --- the result dialogs by key ---------------------------------------------------------

class ResultKeys : public Results {
protected:
    void SetUp() override
    {
        Results::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        // Notes each node that the focus scope presses, so a test can tell which button a key
        // reached and not only what came of it.
        qe::FocusScope::setPressObserver([this](qe::Node* n) { mvPressed.push_back(n); });
    }
    void TearDown() override
    {
        // The observer captures this fixture, so it is removed before the fixture is torn down.
        qe::FocusScope::setPressObserver(nullptr);
        Results::TearDown();
    }
    // Tells whether the last pressed control is bound to the given handler. It is false when
    // nothing was pressed or the node is not a control.
    template <class T>
    bool LastPressed(void (T::*fn)(qe::Ref*, qe::ControlEvent)) const
    {
        auto* control = mvPressed.empty() ? nullptr : dynamic_cast<qe::Control*>(mvPressed.back());
        return control && control->hasAction(qe::controlFn(fn));
    }
    // These pointers are not retained. A pressed button can still be examined after its dialog
    // closes because the fixture holds the dialog; once a new dialog replaces it, older entries
    // must not be read, and LastPressed looks only at the last one.
    std::vector<qe::Node*> mvPressed;
};

struct ResultKeyCase {
    const char* name;
    std::vector<std::string> keys;
    void (CUITaskWin::*pressed)(qe::Ref*, qe::ControlEvent);
    int sceneId; // the level selected after: 1 for the hub
};

TEST_F(ResultKeys, TheVictoryDialogTakesEnterAndEscapeOnceTheStarsHaveShown)
{
    // Return alone goes on, so that button has the focus at first, and Left moves the focus to
    // replay. Escape goes on without moving it.
    const ResultKeyCase cases[] = {
        {"enter goes on", {"Return"}, &CUITaskWin::doNextTask, 1},
        {"escape goes on", {"Escape"}, &CUITaskWin::doNextTask, 1},
        {"left to replay", {"Left", "Return"}, &CUITaskWin::doRegame, 101},
    };
    bool first = true;
    for (const ResultKeyCase& c : cases) {
        // SetUp has already started the level for the first case; each later one needs a new run,
        // since the last dialog was closed by a choice.
        if (!first) {
            Stop();
            Start();
        }
        first = false;
        CUITaskWin* win = Win(100.f);
        ASSERT_NE(win, nullptr) << c.name;
        // Win has just let go of the previous dialog, so the pointers to its buttons are dropped
        // too.
        mvPressed.clear();
        TapKey("Return");
        EXPECT_NE(win->getParent(), nullptr) << c.name << ": refused while the stars play, as a touch is";
        // Waits for the flag instead of a fixed number of frames, with a limit of 300 so that a
        // dialog that never unlocks fails the test.
        for (int i = 0; i < 300 && !win->mbReady; ++i) frames(1);
        ASSERT_TRUE(win->mbReady) << c.name;
        for (const std::string& k : c.keys) TapKey(k);
        EXPECT_TRUE(LastPressed(c.pressed)) << c.name;
        EXPECT_EQ(win->getParent(), nullptr) << c.name;
        EXPECT_EQ(g_pGameinfo->mnSceneId, c.sceneId) << c.name;
    }
}

TEST_F(ResultKeys, TheFailureDialogRevivesByEnterAndGivesUpByEscape)
{
    CUITaskFail* fail = Fail();
    ASSERT_NE(fail, nullptr);
    // Revival answers only a touch-down, so the dialog closing here also shows that the key
    // reaches the button with that event.
    TapKey("Return");
    EXPECT_TRUE(LastPressed(&CUITaskFail::doRevive));
    EXPECT_EQ(fail->getParent(), nullptr) << "revived on the spot";
    EXPECT_FALSE(g_pGameinfo->mpGameLayer->mbPaused);

    fail = Fail();
    ASSERT_NE(fail, nullptr);
    // Escape does not close the dialog: it gives up the revival, and a second key is needed to
    // choose what comes next.
    TapKey("Escape");
    EXPECT_TRUE(LastPressed(&CUITaskFail::doCloseRevive));
    frames(90); // "fuhuo_out": replay and return come up
    TapKey("Return");
    EXPECT_TRUE(LastPressed(&CUITaskFail::doRegame)) << "replay is the main button once given up";
    EXPECT_EQ(fail->getParent(), nullptr);
    EXPECT_EQ(g_pGameinfo->mnSceneId, 101) << "the level again";
}

} // namespace
