#pragma once

#include "engine/backend/Backend.h"
#include "engine/image/Image.h"
#include "engine/platform/View.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>

// The GL driver a window loads is unloaded with the window, and what the driver keeps for
// the life of the process would then be reported as leaks of an unknown module. Every
// library loaded now stays to the end, so that tests/lsan.supp can name the driver's.
inline void KeepLoadedLibraries()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// A software image of w x h pixels with the design resolution at the same size (design y
// up from the bottom, pixel rows down from the top), a clean director and a running scene.
class RenderFixture : public ::testing::Test {
protected:
    static constexpr float kDt = 1.f / 60.f;

    // False (and the test skipped) when a window cannot be had.
    bool open(int w, int h)
    {
        std::string error;
        qe::BackendConfig config;
        config.render = window ? qe::RenderMode::Window : qe::RenderMode::Software;
        config.width = w;
        config.height = h;
        director = qe::Director::getInstance();
        director->reset();
        backend.reset();
        if (window) {
            // A window without a display: SDL's offscreen driver, with an accelerated
            // (OpenGL) renderer where Mesa provides one.
            const char* was = std::getenv("SDL_VIDEODRIVER");
            const std::string saved = was ? was : "";
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            backend = qe::Backend::create(config, error);
            setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
            KeepLoadedLibraries();
            if (!backend || std::string(backend->getRenderer()->getName()) != "window") {
                backend.reset();
                ADD_FAILURE() << "no window: " << error;
                return false;
            }
        } else {
            backend = qe::Backend::create(config, error);
        }
        if (!backend) {
            ADD_FAILURE() << error;
            return false;
        }
        director->setView(qe::View::createWithRect("test", qe::Rect(0, 0, float(w), float(h))));
        director->setDesignResolutionSize(float(w), float(h), qe::ResolutionPolicy::NoBorder);
        scene = qe::Scene::create();
        director->runWithScene(scene);
        director->mainLoop(kDt);
        width = w;
        height = h;
        return true;
    }
    void SetUp() override { ASSERT_TRUE(open(64, 48)); }
    void TearDown() override
    {
        if (director) {
            director->setRenderer(nullptr);
            director->reset();
        }
        backend.reset();
    }

    qe::Image draw()
    {
        director->getRenderer()->requestCapture(); // a window keeps only frames asked for
        director->mainLoop(kDt);
        qe::Image img;
        EXPECT_TRUE(director->getRenderer()->readPixels(img));
        return img;
    }
    size_t drawCalls() const { return director->getRenderer()->getDrawCallCount(); }

    std::unique_ptr<qe::Backend> backend;
    qe::Director* director = nullptr;
    qe::Scene* scene = nullptr;
    int width = 0, height = 0;
    bool window = false; // the window backend (accelerated where it can be) instead of the software image
};

// The same test on the software image and in a window.
class OnBothBackends : public RenderFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        window = GetParam();
        RenderFixture::SetUp();
    }
};

inline std::string backendName(bool window) { return window ? "window" : "software"; }

inline bool closeTo(qe::Color4B a, qe::Color4B b, int tol)
{
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

inline std::string str(qe::Color4B c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

// An opaque texture of w x h texels, each w x h block of `block` texels its own colour.
inline qe::Texture2D* blockTexture(int w, int h, int block = 1)
{
    qe::Image img;
    img.allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int bx = x / block, by = y / block;
            img.setPixel(
                x, y,
                {uint8_t(30 + 37 * bx % 226), uint8_t(20 + 53 * by % 236), uint8_t(90 + 29 * (bx + by) % 166), 255});
        }
    return qe::Texture2D::createWithImage(img);
}

inline qe::Texture2D* solidTexture(qe::Color4B c, int w = 8, int h = 8)
{
    qe::Image img;
    img.allocate(w, h, c);
    return qe::Texture2D::createWithImage(img);
}
