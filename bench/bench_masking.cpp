// The tutorial's darkened screen with a hole, per frame at 1136 x 640: a clipping node
// (inverted, circle stencil) over a full-screen dark layer, with the software renderer and
// with the renderer that draws nothing; and cutting a hole into a full-screen render texture.
#include <benchmark/benchmark.h>

#include "engine/backend/Backend.h"
#include "engine/scene/Director.h"
#include "engine/scene/GLView.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/ui/ClippingNode.h"
#include "engine/ui/DrawNode.h"
#include "engine/ui/RenderTexture.h"

#include <memory>
#include <string>

namespace {

constexpr int kW = 1136, kH = 640;

std::unique_ptr<qe::Backend> start(qe::RenderMode mode, benchmark::State& state, qe::Scene*& scene)
{
    std::string error;
    if (!qe::Backend::installPlatform(&error)) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    qe::Director* director = qe::Director::getInstance();
    director->reset();
    qe::BackendConfig c;
    c.render = mode;
    c.width = kW;
    c.height = kH;
    auto backend = qe::Backend::create(c, error);
    if (!backend) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    director->setOpenGLView(qe::GLView::createWithRect("bench", qe::Rect(0, 0, kW, kH)));
    director->setDesignResolutionSize(kW, kH, qe::ResolutionPolicy::NoBorder);
    scene = qe::Scene::create();
    director->runWithScene(scene);
    scene->addChild(qe::LayerColor::create({40, 80, 160, 255}, kW, kH), -1);
    return backend;
}

qe::DrawNode* circle()
{
    qe::DrawNode* d = qe::DrawNode::create();
    d->drawSolidCircle({500, 300}, 70, 100, {1, 1, 1, 1});
    return d;
}

void maskFrames(benchmark::State& state, qe::RenderMode mode)
{
    qe::Scene* scene = nullptr;
    auto backend = start(mode, state, scene);
    if (!backend) return;
    qe::ClippingNode* clip = qe::ClippingNode::create(circle());
    clip->setInverted(true);
    clip->addChild(qe::LayerColor::create({0, 0, 0, 170}, kW, kH), 100);
    scene->addChild(clip);
    qe::Director* director = qe::Director::getInstance();
    director->mainLoop(1.f / 60.f);
    for (auto _ : state)
        director->mainLoop(1.f / 60.f);
    director->setRenderer(nullptr);
    director->reset();
}

void BM_GuideMaskFrameSoftware(benchmark::State& state)
{
    maskFrames(state, qe::RenderMode::Software);
}
void BM_GuideMaskFrameNone(benchmark::State& state)
{
    maskFrames(state, qe::RenderMode::None);
}

void BM_RenderTextureCutHole(benchmark::State& state)
{
    qe::Scene* scene = nullptr;
    auto backend = start(qe::RenderMode::Software, state, scene);
    if (!backend) return;
    qe::RenderTexture* rt = qe::RenderTexture::create(kW, kH);
    qe::RefPtr<qe::DrawNode> hole = circle();
    const qe::BlendFunc cut{qe::blend::kZero, qe::blend::kOneMinusSrcAlpha};
    for (auto _ : state) {
        rt->clear(0.f, 0.f, 0.f, 170.f / 255.f);
        benchmark::DoNotOptimize(rt->draw(hole.get(), cut));
    }
    qe::Director::getInstance()->setRenderer(nullptr);
    qe::Director::getInstance()->reset();
}

} // namespace

BENCHMARK(BM_GuideMaskFrameSoftware)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuideMaskFrameNone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderTextureCutHole)->Unit(benchmark::kMillisecond);
