/*
 * Gives each test the game environment with a running scene, and gathers what the engine logs so a
 * test can count or read the lines. A derived fixture calls SetUp first and stops if the test was
 * skipped, because the director and scene stay null then.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "CEffect.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/ui/LabelBMFont.h"
#include "support/GameEnvironmentTest.h"

// The game environment on the built resources, one scene running, an empty effect cache
// and the log kept.
class ActorsFixture : public GameEnvironmentTest {
protected:
    void SetUp() override
    {
        GameEnvironmentTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        director_ = env_.director();
        qe::setLogSink([this](const std::string& m) { logs_.push_back(m); });
        scene_ = qe::Scene::create();
        director_->runWithScene(scene_);
        frames(1);
    }
    void TearDown() override
    {
        // Null when SetUp returned early.
        if (director_) {
            CCEffect::ClearAll();
            director_->reset();
            // The sink captures this fixture, so it must go before the fixture does.
            qe::setLogSink(nullptr);
        }
        GameEnvironmentTest::TearDown();
    }
    void frames(int n) { env_.frames(n); }
    static size_t Cached(const std::string& file) { return CCEffect::mmEffects.count(file); }

    qe::Director* director_ = nullptr;
    qe::Scene* scene_ = nullptr;
    std::vector<std::string> logs_;
};
