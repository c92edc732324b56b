/*
 * Gives each test a resource folder, records log and assertion messages, and offers helpers that
 * write files into the folder and run a scene frame by frame. SetUp takes the folder from the base
 * environment and installs the message sinks; TearDown undoes this. A derived fixture that
 * overrides either must call it, SetUp before its own preparation.
 */
#pragma once

#include <gtest/gtest.h>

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
#include "support/GameEnvironmentTest.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The game environment on a resource folder of its own, the font cache empty and the log
// and assertion messages kept.
class UiFixture : public GameEnvironmentTest {
protected:
    UiFixture() : GameEnvironmentTest(GameEnvironment::Resources::Folder) {}
    void SetUp() override
    {
        GameEnvironmentTest::SetUp();
        // A skip or fatal failure in the base only returns from the base's SetUp, so it is checked
        // here before the environment is used.
        if (IsSkipped() || HasFatalFailure()) return;
        dir_ = env_.folder();
        qe::LabelBMFont::purgeCache();
        qe::setAssertSink([this](const std::string& m) { asserts_.push_back(m); });
        qe::setLogSink([this](const std::string& m) { logs_.push_back(m); });
    }

    void TearDown() override
    {
        qe::Director::getInstance()->reset();
        // The sinks capture this fixture and must be gone before it is destroyed.
        qe::setAssertSink(nullptr);
        qe::setLogSink(nullptr);
        GameEnvironmentTest::TearDown();
        qe::LabelBMFont::purgeCache();
    }

    void writeFile(const std::string& rel, const std::string& text)
    {
        auto path = dir_ / rel;
        std::filesystem::create_directories(path.parent_path());
        // Binary mode writes the text byte for byte, without converting line ends.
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
        // One frame is run at once, so the scene is already running when the caller gets it.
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
};
