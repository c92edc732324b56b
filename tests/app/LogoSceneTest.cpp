// The logo scene run headless on a first start: the logo fades in for 2 s and out for 2 s,
// then the Login goes out and its reply is taken at the first poll.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "AppDelegate.h"
#include "GameInfo.h"
#include "NetClient.h"
#include "NetMessage.h"
#include "NetwordLoading.h"
#include "UIProblemLayer.h"
#include "UIQuorelLogoScene.h"
#include "engine/base/FileUtils.h"
#include "engine/base/UserDefault.h"
#include "engine/scene/Director.h"
#include "support/GameEnvironmentTest.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include <json/json.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class LogoScene : public GameEnvironmentTest {
protected:
    void SetUp() override
    {
        GameEnvironmentTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mDir = env_.folder();
        CNetClient::SetStorePath((mDir / "serverdata.db").string());
        director = env_.director();
    }
    void TearDown() override
    {
        if (director) {
            director->reset();
            CNetClient::Destroy();
        }
        GameEnvironmentTest::TearDown();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) director->mainLoop(1.f / 60.f);
    }
    qe::Sprite* Logo()
    {
        qe::Scene* scene = director->getRunningScene();
        if (!scene || scene->getChildren().empty()) return nullptr;
        qe::Node* layer = scene->getChildren().front();
        for (qe::Node* child : layer->getChildren())
            if (auto* sprite = dynamic_cast<qe::Sprite*>(child)) return sprite;
        return nullptr;
    }

    fs::path mDir;
    qe::Director* director = nullptr;
};

TEST_F(LogoScene, FadesInThenOutThenLogsIn)
{
    director->runWithScene(CUIQuorelLogoScene::scene());
    // The settings are read as the logo appears: a first start draws the player id.
    EXPECT_GE(g_pGameinfo->mSsidInfo.mnSsid, 1);
    EXPECT_LE(g_pGameinfo->mSsidInfo.mnSsid, 999999);
    Frames(1); // the scene goes on; the fade starts with the next frame
    qe::Sprite* logo = Logo();
    ASSERT_NE(logo, nullptr) << "the logo image did not load";
    EXPECT_EQ(logo->getPosition(), g_Winsizehalf);
    EXPECT_LE(logo->getOpacity(), 5);

    Frames(120);
    EXPECT_EQ(logo->getOpacity(), 255) << "full opacity at 2 s";

    Frames(119);
    EXPECT_LT(logo->getOpacity(), 10);
    EXPECT_EQ(g_pGameinfo->mmMessages.count(0), 0u) << "no login before 4 s";

    Frames(1);
    EXPECT_EQ(g_pGameinfo->mmMessages.count(0), 1u) << "the login goes out at 4 s and its reply waits";

    Frames(12); // the first poll, 0.2 s later, takes it
    EXPECT_EQ(g_pGameinfo->mmMessages.count(0), 0u);
    EXPECT_EQ(NetwordLoading::current(), nullptr) << "the wait overlay never showed";
}

// The game class a scene stands for: the scene's own, else its first child's.
std::string SceneName(qe::Scene* scene)
{
    if (scene->getTraceName()[0] == 'C' || scene->getChildren().empty()) return scene->getTraceName();
    return scene->getChildren().front()->getTraceName();
}

struct HandOverCase {
    const char* label;
    int wonStars; // 0: the first level is not cleared yet
    const char* next;
};

class LogoHandOver : public LogoScene, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(LogoHandOver, LoginReplyOpensTheLoadingScreenOrTheTitle)
{
    const HandOverCase& c = GetParam();
    // A returning player whose progress is already in the store.
    qe::UserDefault::instance().setIntegerForKey("ssid", 4242);
    qe::UserDefault::instance().setBoolForKey("guide_begin", true);
    qe::UserDefault::instance().setStringForKey("guide_list", "");
    CNetClient::GetMe()->SendMsg(NETP_LOGIN, R"({"n_ss_id":4242})", nullptr, nullptr);
    if (c.wonStars > 0) {
        std::string won = R"({"n_user_id":1,"n_money":10,"n_scene_id":101,"n_star_num":)" + std::to_string(c.wonStars) +
                          R"(,"n_equip_num":0,"n_item_num":0})";
        CNetClient::GetMe()->SendMsg(NETP_SAVEGINFO, won.c_str(), nullptr, nullptr);
    }
    for (int type : {NETP_LOGIN, NETP_SAVEGINFO})
        if (CNetMessage* m = g_pGameinfo->PopMessage(type, nullptr, nullptr)) m->release();

    std::vector<std::string> scenes;
    director->setSceneObserver([&](qe::Scene* scene) { scenes.push_back(SceneName(scene)); });
    director->runWithScene(CUIQuorelLogoScene::scene());
    Frames(241 + 12 + 2);
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[0], "CUIQuorelLogoScene");
    EXPECT_EQ(scenes[1], c.next);
    EXPECT_EQ(g_pGameinfo->mSsidInfo.mnSsid, 4242);
    EXPECT_EQ(g_pGameinfo->mnSceneId, c.wonStars > 0 ? 1 : 101);
    director->setSceneObserver(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Progress, LogoHandOver,
                         ::testing::Values(HandOverCase{"FirstLevelNotCleared", 0, "CLoadRessLayer"},
                                           HandOverCase{"FirstLevelCleared", 2, "CUIStartgameScene"}),
                         [](const auto& tp) { return std::string(tp.param.label); });

// The logo's receiver on replies that cannot be taken over: the logo stays, nothing
// throws; the last case shows the same path moving on when the reply fits.
TEST_F(LogoScene, AReplyThatIsRefusedOrDoesNotFitKeepsTheLogo)
{
    const std::string deep = std::string(2000, '[') + std::string(2000, ']');
    struct Case {
        const char* what;
        std::string reply;
        bool movesOn;
    } cases[] = {
        {"not JSON", "{", false},
        {"nested too deep", deep, false},
        {"refused", R"({"b_result":false,"n_scene_id":102})", false},
        {"result as text", R"({"b_result":"true","n_scene_id":102})", false},
        {"coins beyond int", R"({"b_result":true,"n_money":1e12,"n_scene_id":102})", false},
        {"progress as text", R"({"b_result":true,"n_scene_id":"102"})", false},
        {"accepted", R"({"b_result":true,"n_csv_id":1,"n_money":5,"n_scene_id":102})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        director->reset();
        g_pGameinfo->mUserInfo.mnMoney = 1;
        qe::Scene* logoScene = CUIQuorelLogoScene::scene();
        director->runWithScene(logoScene);
        Frames(1);
        auto* logo = dynamic_cast<CUIQuorelLogoScene*>(logoScene->getChildren().front());
        ASSERT_NE(logo, nullptr);
        g_pGameinfo->PushMessage(NETP_LOGIN, new CNetMessage(c.reply));
        EXPECT_NO_THROW(logo->receiveLoginData(0.f));
        Frames(2);
        EXPECT_EQ(director->getRunningScene() != logoScene, c.movesOn);
        EXPECT_EQ(g_pGameinfo->mUserInfo.mnMoney, c.movesOn ? 5 : 1);
    }
}

// Files broken after the start-up check (or never checked): a login that builds no hero
// shows why instead of starting a level without one.
TEST_F(LogoScene, ALoginWhoseHeroCannotBeBuiltShowsWhy)
{
    const fs::path front = mDir / "front";
    fs::create_directories(front / "ress" / "actor");
    std::ofstream(front / "ress" / "actor" / "hero_quorel.json") << "{ \"bones\": [";
    qe::FileUtils::instance().setSearchPaths({front.string() + "/"});
    qe::Scene* logoScene = CUIQuorelLogoScene::scene();
    director->runWithScene(logoScene);
    Frames(1);
    auto* logo = dynamic_cast<CUIQuorelLogoScene*>(logoScene->getChildren().front());
    ASSERT_NE(logo, nullptr);
    g_pGameinfo->PushMessage(NETP_LOGIN,
                             new CNetMessage(R"({"b_result":true,"n_csv_id":1,"n_money":5,"n_scene_id":102})"));
    logo->receiveLoginData(0.f);
    Frames(2);
    qe::FileUtils::instance().setSearchPaths({});
    EXPECT_EQ(director->getRunningScene(), logoScene) << "no level, no title without a hero";
    EXPECT_EQ(g_pGameinfo->mUserInfo.mpHero, nullptr);
    CUIProblemLayer* problem = nullptr;
    for (qe::Node* child : logo->getChildren())
        if (auto* p = dynamic_cast<CUIProblemLayer*>(child)) problem = p;
    ASSERT_NE(problem, nullptr);
    EXPECT_NE(problem->mstrProblem.find("The hero cannot be built: skeleton: ress/actor/hero_quorel.json"),
              std::string::npos)
        << problem->mstrProblem;
}

} // namespace
