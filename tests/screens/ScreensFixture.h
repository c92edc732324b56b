/*
 * Gives screen tests a known starting state around the engine's singletons. Setup finds the
 * resource folder through the environment, creates a private temporary directory for saves and the
 * trace, and resets the director before the trace opens. Tests then swap resource roots, step
 * frames by hand and read events back from the trace file. Teardown undoes this in the shared
 * objects and deletes the directory last.
 */
#pragma once

#include <gtest/gtest.h>

#include <json/reader.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/backend/Backend.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Trace.h"
#include "engine/scene/Director.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/AsyncTextureLoader.h"
#include "engine/ui/LayoutReader.h"

// The built resource folder (or a temporary one), a fresh director and an open trace.
class ScreensFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* res = std::getenv("QUOREL_RESOURCES");
        if (!res) GTEST_SKIP() << "QUOREL_RESOURCES is not set";
        resources_ = res;
        std::string error;
        ASSERT_TRUE(qe::Backend::installPlatform(&error)) << error;
        // The process id and the test name keep tests running in parallel out of each other's
        // directories.
        dir_ =
            std::filesystem::temp_directory_path() / ("quorel_screens_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        useResources(resources_);
        qe::FileUtils::instance().setWritablePath((dir_ / "save").string());
        director_ = qe::Director::getInstance();
        director_->reset();
        qe::AsyncTextureLoader::getInstance().cancelAll();
        qe::Trace::setFrameSource([] { return qe::Director::getInstance()->getTotalFrames(); });
        ASSERT_TRUE(qe::Trace::open((dir_ / "trace.jsonl").string(), &error)) << error;
    }
    void TearDown() override
    {
        // The director is fetched late in SetUp, so a null here means setup was skipped or stopped
        // early and there is nothing to undo.
        if (!director_) return;
        director_->reset();
        qe::AsyncTextureLoader::getInstance().cancelAll();
        qe::Trace::close();
        qe::FileUtils::instance().setSearchPaths({});
        qe::FileUtils::instance().setResourceRoot(resources_);
        std::filesystem::remove_all(dir_);
    }
    // Textures and parsed layouts are cached, so both caches are emptied along with the switch;
    // otherwise a file from the old root could be served for the same name in the new one.
    void useResources(const std::string& root)
    {
        qe::FileUtils::instance().setResourceRoot(root);
        qe::FileUtils::instance().setSearchPaths({});
        qe::TextureCache::getInstance().removeAllTextures();
        qe::LayoutReader::purgeDocumentCache();
    }
    void frames(int n)
    {
        // The step is fixed and independent of real time, so 60 frames are always one second of
        // game time.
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
            // Lines that are not valid JSON are skipped rather than failing the test.
            if (!r->parse(line.data(), line.data() + line.size(), &v, &err)) continue;
            if (v["event"].asString() == event && (name.empty() || v["name"].asString() == name)) out.push_back(v);
        }
        return out;
    }

    std::string resources_;
    std::filesystem::path dir_;
    qe::Director* director_ = nullptr;
};
