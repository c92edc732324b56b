#pragma once

#include <box2d/box2d.h>

#include <functional>
#include <string>
#include <vector>

#include "../screens/ScreensFixture.h"
#include "CollObject.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "GameScene.h"
#include "HeroNew.h"
#include "NetClient.h"
#include "UIGameLayer.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Random.h"
#include "engine/scene/Director.h"

// The built resources with tests/level/fixtures in front, a fresh level selection and a
// level layer that is not yet built.
class LevelFixture : public ScreensFixture {
protected:
    void SetUp() override
    {
        ScreensFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        const char* source = std::getenv("QUOREL_SOURCE");
        ASSERT_NE(source, nullptr);
        mFixtures = std::string(source) + "/tests/level/fixtures/";
        qe::FileUtils::instance().addSearchPath(mFixtures);
        CNetClient::Destroy();
        CNetClient::SetStorePath((dir_ / "save" / "serverdata.db").string());
        Select({"section"});
        g_pGameinfo->mSsidInfo.mmGuides.clear();
        g_pGameinfo->mSsidInfo.mmGuideIds.clear();
        g_pGameinfo->mfTimeLeft = g_pGameinfo->mfTimeLimit = 0.f;
    }
    void TearDown() override
    {
        // A test that ends inside a level lets its hero go as leaving the level would.
        if (mpHero) Stop();
        if (mpLayer) mpLayer->release();
        mpLayer = nullptr;
        g_pGameinfo->mvSceneInfo.clear();
        g_pGameinfo->mpGameLayer = nullptr;
        CNetClient::Destroy();
        ScreensFixture::TearDown();
    }
    // A fresh run of the shipped level 101: the seed, the level selected, a new hero, the
    // first section entered.
    void Start()
    {
        StartLevel(101);
        ASSERT_EQ(g_pGameinfo->mvSceneInfo.size(), 2u);
    }
    // The same for any shipped level: its first section entered with a new hero.
    void StartLevel(int id)
    {
        qe::Random::seed(11);
        ASSERT_TRUE(g_pGameinfo->InitSceneInfo(id));
        ASSERT_NE(EnterSelected(500.f), nullptr);
    }
    // The selected sections entered with a new hero (of `hp` hit points, or its own with 0);
    // the level after `warm` frames, or null.
    CGameLayer* EnterSelected(float hp = 0.f, int warm = 1)
    {
        std::string error;
        mpHero = CHeroNew::create(1, error); // the one reference is the fixture's
        if (!mpHero) {
            ADD_FAILURE() << "no hero: " << error;
            return nullptr;
        }
        if (hp > 0.f) mpHero->mfHp = mpHero->mfHpMax = hp;
        g_pGameinfo->mUserInfo.mpHero = mpHero;
        director_->runWithScene(CGameScene::create());
        frames(warm);
        return g_pGameinfo->mpGameLayer;
    }
    void Stop()
    {
        director_->reset();
        CUIGameLayer::Detach(true);
        if (mpHero) {
            g_pGameinfo->mUserInfo.mpHero = nullptr;
            if (mpHero->mpLayer) mpHero->Detach();
            mpHero->release();
            mpHero = nullptr;
        }
    }
    // Selects a level 101 whose sections are the fixture maps of these names.
    void Select(const std::vector<std::string>& maps)
    {
        g_pGameinfo->mnSceneId = 101;
        g_pGameinfo->mvSceneInfo.clear();
        for (const auto& m : maps) {
            SSceneSInfo s;
            s.mstrCcbi = "ress/scene/section.ccbi";
            s.mstrTmx = "ress/scene/" + m + ".tmx";
            s.mstrTimeline = "run";
            g_pGameinfo->mvSceneInfo.push_back(s);
        }
    }
    CGameLayer* Build()
    {
        mpLayer = new CGameLayer();
        EXPECT_TRUE(mpLayer->init());
        std::string error;
        EXPECT_TRUE(mpLayer->BuildSection(error)) << error;
        return mpLayer;
    }
    template <class T>
    std::vector<std::pair<b2Body*, T*>> Objects() const
    {
        std::vector<std::pair<b2Body*, T*>> out;
        for (b2Body* b = mpLayer->GetWorld()->GetBodyList(); b; b = b->GetNext())
            if (auto* o = dynamic_cast<T*>(CCollObject::FromBody(b))) out.push_back({b, o});
        return out;
    }
    int BodyCount() const { return mpLayer->GetWorld()->GetBodyCount(); }

    std::string mFixtures;
    CHeroNew* mpHero = nullptr;
    CGameLayer* mpLayer = nullptr;
};
