/*
 * Starts the engine afresh for each test and puts it back afterwards. SetUp points the file lookup
 * at the folder named by QUOREL_RESOURCES and runs an empty scene; without the variable the test
 * is skipped. Time passes only through frames, and log messages are collected for tests to
 * inspect.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "CEffect.h"
#include "engine/backend/Backend.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/ui/LabelBMFont.h"
#include "engine/ui/LayoutReader.h"

// The built resource folder, a fresh director running one scene, an empty effect cache.
class ActorsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* res = std::getenv("QUOREL_RESOURCES");
        if (!res) GTEST_SKIP() << "QUOREL_RESOURCES is not set";
        std::string error;
        ASSERT_TRUE(qe::Backend::installPlatform(&error)) << error;
        auto& files = qe::FileUtils::instance();
        files.setResourceRoot(res);
        files.setSearchPaths({});
        director_ = qe::Director::getInstance();
        director_->reset();
        qe::LayoutReader::purgeDocumentCache();
        // The sink captures this fixture, so TearDown has to remove it before the fixture is gone.
        qe::setLogSink([this](const std::string& m) { logs_.push_back(m); });
        scene_ = qe::Scene::create();
        director_->runWithScene(scene_);
        frames(1);
    }
    void TearDown() override
    {
        // A skipped or failed SetUp never got as far as the director, so there is nothing to undo.
        if (!director_) return;
        // Effects go before the director is reset, while the scene holding their nodes still
        // stands.
        CCEffect::ClearAll();
        director_->reset();
        qe::setLogSink(nullptr);
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) director_->mainLoop(1.f / 60.f);
    }
    // Counts parked copies only; one that is playing or held is not included.
    static size_t Cached(const std::string& file) { return CCEffect::mmEffects.count(file); }

    qe::Director* director_ = nullptr;
    qe::Scene* scene_ = nullptr;
    std::vector<std::string> logs_;
};
