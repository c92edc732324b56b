// Level 101 played by a scripted hero through the requests the move and jump pads make:
// through the first section's portal into the second with the same HUD, then the clock.
#include "LevelFixture.h"

#include "FSM_Base.h"
#include "FSM_Jump.h"
#include "FSM_Move.h"
#include "GameScene.h"
#include "HeroNew.h"
#include "LockPlayerObject.h"
#include "NetClient.h"
#include "NetMessage.h"
#include "UIGameLayer.h"
#include "engine/audio/Audio.h"
#include "engine/base/Random.h"
#include "engine/scene/Director.h"
#include "engine/skeleton/SkeletonNode.h"

namespace {

// The state hash at the end of the scripted run below, with seed 11. Play changed on
// purpose? Update it, and say so in the commit.
constexpr const char* kPinnedHash = "53dcd08de815f585";

class LevelPlay : public LevelFixture {
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        qe::FileUtils::instance().setSearchPaths({});
        Start();
    }
    void TearDown() override
    {
        Stop();
        LevelFixture::TearDown();
    }
    // Holds the move pad to the right and taps jump over the pit, for n frames or until
    // the level layer changes; a locked arena that closes on the hero sees its waves struck
    // down as they come.
    int RunRight(int n)
    {
        CGameLayer* start = g_pGameinfo->mpGameLayer;
        int i = 0;
        for (; i < n && g_pGameinfo->mpGameLayer == start; ++i) {
            if (start && mpHero->mpLayer == start && mpHero->IsLiving()) {
                if (const CLockPlayerObject* arena = start->HoldingArena(mpHero->GetPos().x))
                    for (CActionPlayer* m : start->GetMonsters()) {
                        const float x = m->GetPos().x;
                        if (m->IsLiving() && x > arena->Left() && x < arena->Right())
                            m->BeSkillCard(m->mfHp + 1.f, false);
                    }
                if (!mpHero->mbMoveHeld || mpHero->GetDir() < 0.f) {
                    mpHero->SetDir(1.f);
                    CFSM_Move(mpHero).Attach();
                }
                const float x = mpHero->GetPos().x;
                // Over the pit: a jump from its edge, the air jump on the way down.
                if (mpHero->mnJumpPhase == 0 && x > 1540.f && x < 1600.f) CFSM_Jump(mpHero).Attach();
                if (mpHero->mnJumpPhase == 1 && x > 1540.f && x < 1700.f && mpHero->mpBody &&
                    mpHero->mpBody->GetLinearVelocity().y < 0.f)
                    CFSM_Jump(mpHero).Attach();
            }
            if (start) mfViewX = start->getPositionX();
            frames(1);
        }
        return i;
    }
    // The whole script: section 1 run through, section 2 entered, the clock cut to 3 s
    // and left to run out. The level_end event of the run.
    Json::Value PlayToTheEnd()
    {
        RunRight(1500);
        frames(120);
        g_pGameinfo->mfTimeLeft = 3.f;
        RunRight(400);
        frames(400);
        auto ends = traced("level_end");
        return ends.empty() ? Json::Value() : ends.back();
    }
    float mfViewX = 0.f; // the level layer's x (the camera) before the last frame run
};

TEST_F(LevelPlay, TheHeroRunsThroughThePortalIntoTheNextSectionWithTheSameHud)
{
    CGameLayer* first = g_pGameinfo->mpGameLayer;
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->GetBuildError().empty()) << first->GetBuildError();
    CUIGameLayer* hud = g_pGameinfo->mpUIGameLayer;
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(mpHero->mpLayer, first);
    EXPECT_NEAR(mpHero->GetPos().x, first->GetStartPoint().x, 1.f);

    const int ran = RunRight(1500);
    const float viewAtPortal = mfViewX;
    EXPECT_TRUE(traced("hero_died").empty()) << "cleared the pit";
    // Taking the portal removes the section left behind, so two entries become one.
    ASSERT_EQ(g_pGameinfo->mvSceneInfo.size(), 1u) << "through the portal after " << ran << " frames";
    frames(120);
    CGameLayer* second = g_pGameinfo->mpGameLayer;
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(g_pGameinfo->mpUIGameLayer, hud) << "the same HUD object";
    EXPECT_EQ(hud->getParent(), director_->getRunningScene());
    EXPECT_EQ(mpHero->mpLayer, second);
    EXPECT_NEAR(mpHero->GetPos().x, second->GetStartPoint().x, 1.f);
    auto starts = traced("level_start");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0]["section"].asInt(), 1);
    EXPECT_EQ(starts[1]["section"].asInt(), 2);

    // The layer slides left as the camera goes right, hence a negative x.
    EXPECT_LT(viewAtPortal, -1500.f) << "the camera followed the hero to the portal";
}

TEST_F(LevelPlay, TheClockRunsOutAndTheSameScriptEndsWithTheSameHash)
{
    const Json::Value end = PlayToTheEnd();
    ASSERT_TRUE(end.isObject()) << "the level ended";
    EXPECT_FALSE(end["win"].asBool()) << "out of time";
    EXPECT_EQ(traced("hero_died").size(), 1u);
    const std::string hash = end["hash"].asString();
    EXPECT_EQ(hash.size(), 16u);

    // Start sets the seed, the accumulator and the camera back, without which the second run could
    // not repeat the first.
    Stop();
    Start();
    const Json::Value again = PlayToTheEnd();
    ASSERT_TRUE(again.isObject());
    // This fails when a run is not repeatable. If only the pinned value below differs, the game is
    // still repeatable but plays differently.
    EXPECT_EQ(again["hash"].asString(), hash) << "same seed, same script, same game";
    EXPECT_EQ(hash, kPinnedHash);
}

// A run with a seed from the command line draws from one generator from start to end: the
// level after a restart plays on from the draws the first one made, not from the seed again.
TEST_F(LevelPlay, TheNextLevelOfASeededRunPlaysOnFromTheSameGenerator)
{
    qe::Random::setFixedSeed(true);
    // Level 101 for ten seconds, a restart through the loading screen, ten seconds of the
    // level again: the state hash then. `reseed` starts the second level from the seed, as
    // a run of its own would.
    auto secondLevel = [&](bool reseed) -> std::string {
        Stop();
        Start();
        frames(600);
        if (!g_pGameinfo->mpGameLayer) return "no first level";
        if (reseed) qe::Random::seed(11);
        g_pGameinfo->mpGameLayer->RestartGame();
        auto inGame = [&] { return dynamic_cast<CGameScene*>(director_->getRunningScene()) != nullptr; };
        int waited = 0;
        for (; waited < 3000 && (inGame() || director_->getNextScene()); ++waited) frames(1);
        for (; waited < 3000 && !inGame(); ++waited) frames(1);
        if (!inGame() || !g_pGameinfo->mpGameLayer) return "the level did not start again";
        frames(600);
        return g_pGameinfo->mpGameLayer->StateHash();
    };
    const size_t startsBefore = traced("level_start").size();
    const std::string onePlay = secondLevel(false);
    const std::string reseeded = secondLevel(true);
    qe::Random::setFixedSeed(false);
    ASSERT_EQ(onePlay.size(), 16u) << onePlay;
    ASSERT_EQ(reseeded.size(), 16u) << reseeded;
    EXPECT_NE(onePlay, reseeded) << "the loading screen put the generator back to the seed";
    EXPECT_EQ(traced("level_start").size(), startsBefore + 4) << "two runs of two levels";
}

TEST_F(LevelPlay, PauseHoldsTheLevelAndResumeLetsItRun)
{
    CGameLayer* level = g_pGameinfo->mpGameLayer;
    ASSERT_NE(level, nullptr);
    g_pGameinfo->mfTimeLimit = g_pGameinfo->mfTimeLeft = 100.f;
    level->mfEndDelay = 1.5f; // the kill target was met just now
    frames(10);
    const float delay = level->mfEndDelay;
    EXPECT_LT(delay, 1.5f);
    level->PauseGame(false);
    level->PauseGame(false); // already paused: nothing more
    EXPECT_TRUE(level->mbPaused);
    EXPECT_TRUE(level->GetActorLayer()->isPaused());
    frames(120);
    EXPECT_FLOAT_EQ(level->mfEndDelay, delay) << "a pause stops the end delay";
    EXPECT_TRUE(traced("level_end").empty()) << "no end while paused";
    level->ResumeGame();
    EXPECT_FALSE(level->mbPaused);
    EXPECT_FALSE(level->GetActorLayer()->isPaused());
    frames(40);
    ASSERT_EQ(traced("level_end").size(), 1u) << "the delay ran on and won";
    EXPECT_TRUE(traced("level_end")[0]["win"].asBool());
}

// Whatever paused the level (a dialog, the switcher, a tutorial step, a lost focus), an
// end that comes meanwhile waits for the resume, and then happens once.
TEST_F(LevelPlay, AnEndThatComesDuringAPauseTakesEffectWhenTheLevelResumes)
{
    auto saves = [this] {
        size_t n = 0;
        for (const auto& r : traced("request")) n += r["type"].asInt() == 1;
        return n;
    };
    for (bool win : {false, true}) {
        SCOPED_TRACE(win ? "a win" : "a failure");
        const size_t ends = traced("level_end").size();
        const size_t fails = traced("dialog", "fuhuo").size();
        const size_t sent = saves();
        CGameLayer* level = g_pGameinfo->mpGameLayer;
        ASSERT_NE(level, nullptr);
        g_pGameinfo->mfTimeLimit = g_pGameinfo->mfTimeLeft = 100.f;
        frames(10);
        level->PauseGame(false);
        level->EndGame(win);
        level->EndGame(!win); // a second end in the same pause changes nothing
        frames(60);
        EXPECT_EQ(traced("level_end").size(), ends) << "nothing ends behind the pause";
        EXPECT_EQ(traced("dialog", "fuhuo").size(), fails);
        EXPECT_EQ(saves(), sent);

        level->ResumeGame();
        auto after = traced("level_end");
        ASSERT_EQ(after.size(), ends + 1) << "the end came with the resume";
        EXPECT_EQ(after.back()["win"].asBool(), win);
        EXPECT_EQ(traced("dialog", "fuhuo").size(), fails + (win ? 0 : 1));
        EXPECT_EQ(saves(), sent + (win ? 1 : 0));
        EXPECT_TRUE(level->mbPaused) << "ended";
        level->ResumeGame(); // a resume that is not the revival's keeps the level ended
        EXPECT_TRUE(level->mbPaused);
        frames(60);
        EXPECT_EQ(traced("level_end").size(), ends + 1);
        Stop();
        Start();
    }
}

TEST_F(LevelPlay, RevivalBringsTheHeroBackWhereItDiedWithTheFullClock)
{
    CGameLayer* level = g_pGameinfo->mpGameLayer;
    ASSERT_NE(level, nullptr);
    // Moves the hero well away from the start, so that the place of death can be told from the
    // original start point.
    RunRight(120);
    // The limit and the time left differ on purpose: a revival must restore 90, not the 0.1 that
    // ran out.
    g_pGameinfo->mfTimeLimit = 90.f;
    g_pGameinfo->mfTimeLeft = 0.1f;
    frames(200);
    ASSERT_EQ(traced("level_end").size(), 1u);
    EXPECT_TRUE(level->mbPaused);
    EXPECT_FALSE(mpHero->IsLiving());
    const qe::Vec2 fell = level->GetStartPoint();
    EXPECT_GT(fell.x, 300.f) << "the death position became the revival point";

    level->RevivalPlayer();
    EXPECT_FALSE(level->mbPaused);
    // Exact, because no frame has run since the revival.
    EXPECT_FLOAT_EQ(g_pGameinfo->mfTimeLeft, 90.f);
    EXPECT_TRUE(mpHero->IsLiving());
    EXPECT_FLOAT_EQ(mpHero->mfHp, mpHero->mfHpMax);
    EXPECT_NEAR(mpHero->GetPos().x, fell.x, 1.f);
    frames(30);
    EXPECT_LT(g_pGameinfo->mfTimeLeft, 90.f) << "the clock runs again";
    EXPECT_EQ(traced("level_end").size(), 1u);
}

TEST_F(LevelPlay, ARevivedHeroIsDrawnHereAndInTheNextSection)
{
    CGameLayer* level = g_pGameinfo->mpGameLayer;
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(mpHero->IsDrawn());
    g_pGameinfo->mfTimeLimit = 90.f;
    g_pGameinfo->mfTimeLeft = 0.1f;
    frames(200);
    ASSERT_EQ(traced("hero_died").size(), 1u);
    EXPECT_FALSE(mpHero->IsDrawn()) << "the death animation faded the hero out";

    level->RevivalPlayer();
    frames(2);
    EXPECT_TRUE(mpHero->IsDrawn()) << "revived where it fell";
    RunRight(1500);
    ASSERT_EQ(g_pGameinfo->mvSceneInfo.size(), 1u) << "through the portal";
    frames(120);
    ASSERT_NE(g_pGameinfo->mpGameLayer, level);
    EXPECT_EQ(mpHero->mpLayer, g_pGameinfo->mpGameLayer);
    EXPECT_TRUE(mpHero->IsDrawn()) << "and in the next section";
    EXPECT_FALSE(mpHero->mpSkeleton->isPaused()) << "the fade's pause stayed behind";
    const float t = mpHero->mpSkeleton->getCurrent(0)->getTime();
    frames(2);
    EXPECT_NE(mpHero->mpSkeleton->getCurrent(0)->getTime(), t) << "its animation runs";
}

TEST_F(LevelPlay, RestartAndReturnHomeLeaveWithAFreshSelectionAndNoHud)
{
    CGameLayer* level = g_pGameinfo->mpGameLayer;
    ASSERT_NE(level, nullptr);
    // Acts as if the first section were already played; the restart must bring back both.
    g_pGameinfo->mvSceneInfo.erase(g_pGameinfo->mvSceneInfo.begin());
    level->RestartGame();
    EXPECT_EQ(g_pGameinfo->mnSceneId, 101);
    EXPECT_EQ(g_pGameinfo->mvSceneInfo.size(), 2u) << "the level from its first section";
    EXPECT_EQ(g_pGameinfo->mpUIGameLayer, nullptr) << "the HUD was discarded";
    // Checked before the next frames, in which the director switches to this scene.
    ASSERT_NE(director_->getNextScene(), nullptr);
    EXPECT_STREQ(director_->getNextScene()->getChildren().front()->getTraceName(), "CLoadRessLayer");
    frames(2);

    Stop();
    Start();
    level = g_pGameinfo->mpGameLayer;
    ASSERT_NE(level, nullptr);
    level->ReturnHome();
    EXPECT_EQ(g_pGameinfo->mnSceneId, 1) << "no level selected";
    EXPECT_EQ(g_pGameinfo->mpUIGameLayer, nullptr);
    ASSERT_NE(director_->getNextScene(), nullptr);
    EXPECT_EQ(director_->getNextScene()->getSceneName(), "CUIInteractiveScene");
}

// A win goes to the local server as SaveGInfo; its reply updates the account.
TEST_F(LevelPlay, LeavingStopsTheMusicAndShutsThePlayerDown)
{
    auto backend = std::make_unique<qe::RecordingAudioBackend>();
    // Audio takes ownership below, so this plain pointer is good only until the backend is
    // replaced at the end of the test.
    qe::RecordingAudioBackend* calls = backend.get();
    qe::Audio& audio = qe::Audio::getInstance();
    audio.setBackend(std::move(backend));
    audio.playBackgroundMusic("ress/sound/beijing_1.mp3", true);
    // Drops the calls made by starting the music, leaving only those that come from leaving the
    // level.
    calls->clearCalls();
    ASSERT_NE(g_pGameinfo->mpGameLayer, nullptr);
    g_pGameinfo->mpGameLayer->ReturnHome();
    frames(2);
    std::vector<std::string> names;
    for (const auto& c : calls->getCalls()) names.push_back(c.name);
    const auto stop = std::find(names.begin(), names.end(), "stopBackgroundMusic");
    ASSERT_NE(stop, names.end());
    // The search begins at the stop, so a shutdown before it would not count.
    EXPECT_NE(std::find(stop, names.end(), "shutDown"), names.end()) << "shut down after the stop";
    audio.setBackend(std::make_unique<qe::SilentAudioBackend>());
}

TEST_F(LevelPlay, AWinIsSavedAndTheStarRecordKeepsTheBest)
{
    // Logs in on the local server first, so that the wins below are saved for a real account.
    CNetClient::GetMe()->SendMsg(0, R"({"n_ss_id":77})", nullptr, nullptr);
    CNetMessage* login = g_pGameinfo->PopMessage(0, nullptr, nullptr);
    ASSERT_NE(login, nullptr);
    Json::Value account;
    ASSERT_TRUE(Json::Reader().parse(login->mstrData, account));
    login->release();
    g_pGameinfo->mUserInfo.mnUserId = account["n_user_id"].asInt();
    g_pGameinfo->mUserInfo.mmStars.clear();

    // The first win has 75 s and 500 of 500 health left and earns 3 stars. The second, with 10 s
    // and 200 health, sends 1, yet the record must stay at 3; simply storing the latest result
    // would leave 1.
    struct Run {
        float timeLeft;
        float hp;
        int stars;    // sent
        int recorded; // kept for the level afterwards
    } runs[] = {{75.f, 500.f, 3, 3}, {10.f, 200.f, 1, 3}};
    for (const auto& run : runs) {
        CGameLayer* level = g_pGameinfo->mpGameLayer;
        ASSERT_NE(level, nullptr);
        g_pGameinfo->mfTimeLeft = run.timeLeft;
        mpHero->mfHp = run.hp;
        g_pGameinfo->mnGatherCoins = 40;
        level->EndGame(true);
        // Called by hand to handle the end at once instead of running frames until it comes.
        level->ReceiveEndGame(0.f);
        auto ends = traced("level_end");
        ASSERT_FALSE(ends.empty());
        EXPECT_EQ(ends.back()["stars"].asInt(), run.stars);
        EXPECT_EQ(g_pGameinfo->mUserInfo.mmStars[101], run.recorded);
        EXPECT_EQ(g_pGameinfo->mUserInfo.mnSceneId, 102) << "level 101 cleared";
        EXPECT_EQ(g_pGameinfo->mpGameLayer, nullptr) << "the pads find no level after the win";
        auto dialogs = traced("dialog", "victory");
        ASSERT_FALSE(dialogs.empty());
        EXPECT_EQ(dialogs.back()["stars"].asInt(), run.stars);
        // A new level and a hero at full health for the next run, while the star record in
        // mUserInfo stays, which the second case depends on.
        Stop();
        Start();
    }
    auto requests = traced("request");
    int saves = 0;
    // Counts requests of type 1 only, so the login, sent as type 0, is left out.
    for (const auto& r : requests) saves += r["type"].asInt() == 1;
    EXPECT_EQ(saves, 2) << "one SaveGInfo per win";
}

} // namespace
