#pragma once

#include <box2d/box2d.h>

#include <functional>
#include <string>
#include <vector>

#include "../screens/ScreensFixture.h"
#include "CollObject.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "NetClient.h"
#include "engine/base/FileUtils.h"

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
        CGameLayer::mdAccumulator = 0.0;
        CGameLayer::ResetCamera();
    }
    void TearDown() override
    {
        if (mpLayer) mpLayer->release();
        mpLayer = nullptr;
        g_pGameinfo->mvSceneInfo.clear();
        g_pGameinfo->mpGameLayer = nullptr;
        CNetClient::Destroy();
        ScreensFixture::TearDown();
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
    CGameLayer* mpLayer = nullptr;
};
