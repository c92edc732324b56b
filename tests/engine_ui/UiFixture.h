/*
 * Gives each UI test its own resource folder and puts the engine's process-wide state back to a
 * known start. SetUp points the file lookup at the folder, empties the caches and routes asserts
 * and log lines into lists that a test can read; TearDown undoes this. Tests write their files
 * with the helpers, then run a scene and step it by hand, so time moves by exact frames. A derived
 * SetUp must call this one before it writes files, since the folder is chosen here.
 */
#pragma once

#include <gtest/gtest.h>

#include "engine/backend/Backend.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/scene/Director.h"
#include "engine/image/Image.h"
#include "engine/platform/Platform.h"
#include "engine/scene/Scene.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/LabelBMFont.h"
#include "engine/ui/LayoutReader.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A resource folder in a temporary directory, a fresh director and the image codecs.
class UiFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(qe::Backend::installPlatform(&error)) << error;
        // Process id and test name together keep tests running in parallel processes out of each
        // other's folders.
        dir_ =
            std::filesystem::temp_directory_path() / ("quorel_ui_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        auto& files = qe::FileUtils::instance();
        savedRoot_ = files.resourceRoot();
        savedSearch_ = files.searchPaths();
        files.setResourceRoot(dir_.string());
        files.setSearchPaths({});
        qe::Director::getInstance()->reset();
        // These caches outlive a test, so an entry loaded from an earlier folder could otherwise
        // answer for a file of the same name.
        qe::TextureCache::getInstance().removeAllTextures();
        qe::LayoutReader::purgeDocumentCache();
        qe::LabelBMFont::purgeCache();
        // Both sinks capture this, so they must be removed before the fixture is destroyed.
        qe::setAssertSink([this](const std::string& m) { asserts_.push_back(m); });
        qe::setLogSink([this](const std::string& m) { logs_.push_back(m); });
    }

    void TearDown() override
    {
        // Runs while the sinks are still set, so messages from taking the scene down still land in
        // the lists.
        qe::Director::getInstance()->reset();
        qe::setAssertSink(nullptr);
        qe::setLogSink(nullptr);
        auto& files = qe::FileUtils::instance();
        files.setResourceRoot(savedRoot_);
        files.setSearchPaths(savedSearch_);
        qe::LayoutReader::purgeDocumentCache();
        qe::LabelBMFont::purgeCache();
        std::filesystem::remove_all(dir_);
    }

    void writeFile(const std::string& rel, const std::string& text)
    {
        auto path = dir_ / rel;
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps line endings as given. The temporary stream closes at the end of the
        // statement, so the file is complete on return.
        std::ofstream(path, std::ios::binary) << text;
    }

    void writeImage(const std::string& rel, int w, int h, qe::Color4B color)
    {
        qe::Image image;
        image.allocate(w, h, color);
        auto path = dir_ / rel;
        std::filesystem::create_directories(path.parent_path());
        std::string error;
        ASSERT_TRUE(qe::platform()->savePng(image, path.string(), error)) << error;
    }

    // Runs a scene and steps frames of 1/60 s.
    qe::Scene* runScene()
    {
        qe::Scene* scene = qe::Scene::create();
        qe::Director::getInstance()->runWithScene(scene);
        // One frame passes before the scene is handed out; tests that count frames start after it.
        step(1);
        return scene;
    }
    void step(int frames, float dt = 1.f / 60.f)
    {
        for (int i = 0; i < frames; ++i) qe::Director::getInstance()->mainLoop(dt);
    }

    std::filesystem::path dir_;
    std::vector<std::string> asserts_;
    std::vector<std::string> logs_;

private:
    std::string savedRoot_;
    std::vector<std::string> savedSearch_;
};
