#pragma once

#include "engine/backend/Backend.h"
#include "engine/base/Ref.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

// A clean director with a running scene; frames advance exactly 1/60 s.
class SceneFixture : public ::testing::Test {
protected:
    static constexpr float kDt = 1.f / 60.f;

    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(qe::Backend::installPlatform(&error)) << error;
        director = qe::Director::getInstance();
        director->reset();
        director->setRenderer(nullptr);
        director->setView(nullptr);
        scene = qe::Scene::create();
        director->runWithScene(scene);
        director->mainLoop(kDt); // frame 1 puts the scene on
        ASSERT_EQ(director->getRunningScene(), scene);
    }

    void TearDown() override
    {
        director->setRenderer(nullptr);
        director->reset();
    }

    // Runs n frames; returns the number of the last one.
    uint64_t frames(int n)
    {
        for (int i = 0; i < n; ++i) director->mainLoop(kDt);
        return director->getTotalFrames();
    }

    qe::Director* director = nullptr;
    qe::Scene* scene = nullptr;
};
