#pragma once

#include <gtest/gtest.h>

#include <string>

#include "GameEnvironment.h"

// A test standing on the game environment. Without the built resources it is skipped,
// naming the variable it looked for.
class GameEnvironmentTest : public ::testing::Test {
protected:
    explicit GameEnvironmentTest(GameEnvironment::Resources resources = GameEnvironment::Resources::Built)
        : resources_(resources)
    {
    }
    void SetUp() override
    {
        if (resources_ == GameEnvironment::Resources::Built && GameEnvironment::builtResources().empty())
            GTEST_SKIP() << "QUOREL_RESOURCES is not set: the built resource folder is needed";
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        std::string error;
        ASSERT_TRUE(env_.open(name, resources_, error)) << error;
    }
    void TearDown() override { env_.close(); }

    GameEnvironment env_;

private:
    GameEnvironment::Resources resources_;
};
