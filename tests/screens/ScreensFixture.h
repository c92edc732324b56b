/*
 * Gives the screen tests a running director on the built resources, with a private save folder and
 * a trace file in the test's own folder. Tests step time with frames() and read back what was
 * recorded with traced(); a derived SetUp must call this one first and stop if it skipped.
 */
#pragma once

#include <gtest/gtest.h>

#include <json/reader.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/FileUtils.h"
#include "engine/base/Trace.h"
#include "engine/scene/Director.h"
#include "support/GameEnvironmentTest.h"

// The game environment on the built resource folder (or another one), its settings and
// store under save/, and an open trace.
class ScreensFixture : public GameEnvironmentTest {
protected:
    void SetUp() override
    {
        GameEnvironmentTest::SetUp();
        // GTEST_SKIP and ASSERT only leave the function they stand in, so the result of the base
        // SetUp has to be checked here.
        if (IsSkipped() || HasFatalFailure()) return;
        resources_ = GameEnvironment::builtResources();
        dir_ = env_.folder();
        env_.setWritable(dir_ / "save");
        director_ = env_.director();
        // Trace events take their frame number from the director, so this is set before the trace
        // is opened.
        qe::Trace::setFrameSource([] { return qe::Director::getInstance()->getTotalFrames(); });
        std::string error;
        ASSERT_TRUE(qe::Trace::open((dir_ / "trace.jsonl").string(), error)) << error;
    }
    void TearDown() override
    {
        // The reset comes first, so that what the scenes trace while they go still finds the trace
        // open.
        if (director_) director_->reset();
        qe::Trace::close();
        GameEnvironmentTest::TearDown();
    }
    void useResources(const std::string& root) { env_.useResources(root); }
    void frames(int n)
    {
        // A fixed step of 1/60 second makes 60 frames one second of game time, whatever the
        // machine's speed.
        for (int i = 0; i < n; ++i) director_->mainLoop(1.f / 60.f);
    }
    // Trace events named `event` (and `name`, when given), in order.
    std::vector<Json::Value> traced(const std::string& event, const std::string& name = "")
    {
        std::vector<Json::Value> out;
        std::ifstream in(dir_ / "trace.jsonl");
        std::string line;
        Json::CharReaderBuilder builder;
        while (std::getline(in, line)) {
            Json::Value v;
            std::string err;
            std::unique_ptr<Json::CharReader> r(builder.newCharReader());
            // A line that does not parse, such as one only partly written, is passed over.
            if (!r->parse(line.data(), line.data() + line.size(), &v, &err)) continue;
            if (v["event"].asString() == event && (name.empty() || v["name"].asString() == name)) out.push_back(v);
        }
        return out;
    }

    std::string resources_;
    std::filesystem::path dir_;
    qe::Director* director_ = nullptr;
};
