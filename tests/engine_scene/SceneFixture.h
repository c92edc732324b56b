#pragma once

#include "engine/base/Ref.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include "support/GameEnvironmentTest.h"

// The game environment (the files as they are) with a running scene; frames advance
// exactly 1/60 s.
class SceneFixture : public GameEnvironmentTest {
protected:
    static constexpr float kDt = 1.f / 60.f;

    SceneFixture() : GameEnvironmentTest(GameEnvironment::Resources::Kept) {}
    void SetUp() override
    {
        GameEnvironmentTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        director = env_.director();
        scene = qe::Scene::create();
        director->runWithScene(scene);
        director->mainLoop(kDt); // frame 1 puts the scene on
        ASSERT_EQ(director->getRunningScene(), scene);
    }

    void TearDown() override { GameEnvironmentTest::TearDown(); }

    // Runs n frames; returns the number of the last one.
    uint64_t frames(int n)
    {
        for (int i = 0; i < n; ++i) director->mainLoop(kDt);
        return director->getTotalFrames();
    }

    qe::Director* director = nullptr;
    qe::Scene* scene = nullptr;
};
