// The tutorial's darkened screen with a hole, per frame at 1136 x 640: a clipping node
// (inverted, circle stencil) over a full-screen dark layer, with the software renderer and
// with the renderer that draws nothing; and cutting a hole into a full-screen render texture.
// The masked frames also count the heap allocations a steady frame makes (by replacing new).
#include <benchmark/benchmark.h>

#include "support/GameEnvironment.h"
#include "engine/backend/Backend.h"
#include "engine/scene/Director.h"
#include "engine/platform/View.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/ui/ClippingNode.h"
#include "engine/ui/DrawNode.h"
#include "engine/ui/RenderTexture.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "AllocationCounter.h"

namespace {

// Measures what a dark overlay with a round hole costs, as whole director frames and as a cut into
// a render texture. start sets up the environment, backend, view and a scene with a plain
// background; maskFrames adds the overlay, with or without the clipping node, and times the main
// loop. BM_RenderTextureCutHole uses the same setup but draws the circle straight into a texture,
// running no frames. Callers hold the backend that start returns until they have taken its
// renderer off the director.
constexpr int kW = 1136, kH = 640;

// A null return means the state is already marked as skipped, so callers just return. scene is
// written only once the backend and view are up.
std::unique_ptr<qe::Backend> start(GameEnvironment& env, qe::RenderMode mode, benchmark::State& state,
                                   qe::Scene*& scene)
{
    std::string error;
    if (!env.open("bench_masking", GameEnvironment::Resources::Built, error,
                  GameEnvironment::builtResources(QUOREL_DEFAULT_RESOURCES))) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    qe::Director* director = env.director();
    qe::BackendConfig c;
    c.render = mode;
    c.width = kW;
    c.height = kH;
    auto backend = qe::Backend::create(c, error);
    if (!backend) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    director->setView(qe::View::createWithRect("bench", qe::Rect(0, 0, kW, kH)));
    director->setDesignResolutionSize(kW, kH, qe::ResolutionPolicy::NoBorder);
    scene = qe::Scene::create();
    director->runWithScene(scene);
    // Order -1 keeps the background beneath whatever the callers add later at the default order.
    scene->addChild(qe::LayerColor::create({40, 80, 160, 255}, kW, kH), -1);
    return backend;
}

qe::DrawNode* circle()
{
    qe::DrawNode* d = qe::DrawNode::create();
    d->drawSolidCircle({500, 300}, 70, 100, {1, 1, 1, 1});
    return d;
}

void maskFrames(benchmark::State& state, qe::RenderMode mode, bool masked = true)
{
    GameEnvironment env;
    qe::Scene* scene = nullptr;
    auto backend = start(env, mode, state, scene);
    if (!backend) return;
    qe::Node* dark = qe::LayerColor::create({0, 0, 0, 170}, kW, kH);
    if (masked) {
        qe::ClippingNode* clip = qe::ClippingNode::create(circle());
        // Inverted, the circle marks where the dark layer is left out instead of where it shows.
        clip->setInverted(true);
        clip->addChild(dark, 100);
        scene->addChild(clip);
    } else {
        scene->addChild(dark);
    }
    qe::Director* director = qe::Director::getInstance();
    for (int i = 0; i < 3; ++i) director->mainLoop(1.f / 60.f); // pools filled
    long long frames = 0;
    // Read after the warm-up frames, so their allocations are not counted as those of a steady
    // frame.
    const long long before = g_allocations.load();
    for (auto _ : state) {
        director->mainLoop(1.f / 60.f);
        ++frames;
    }
    if (kCounting)
        state.counters["allocs_per_frame"] = double(g_allocations.load() - before) / double(frames ? frames : 1);
    // The renderer belongs to backend, which is destroyed on return, so the director must drop it
    // first.
    director->setRenderer(nullptr);
    director->reset();
}

void BM_GuideMaskFrameSoftware(benchmark::State& state) { maskFrames(state, qe::RenderMode::Software); }
// The same frame without the hole: what the mask itself costs on top.
void BM_DarkScreenUnmaskedFrameSoftware(benchmark::State& state) { maskFrames(state, qe::RenderMode::Software, false); }
// With no drawing done, what is left is the engine's own work on the scene.
void BM_GuideMaskFrameNone(benchmark::State& state) { maskFrames(state, qe::RenderMode::None); }

void BM_RenderTextureCutHole(benchmark::State& state)
{
    GameEnvironment env;
    qe::Scene* scene = nullptr;
    auto backend = start(env, qe::RenderMode::Software, state, scene);
    if (!backend) return;
    qe::RenderTexture* rt = qe::RenderTexture::create(kW, kH);
    // The circle has no parent node to hold it, so this reference keeps it alive through the loop.
    qe::RefPtr<qe::DrawNode> hole = circle();
    // The source adds nothing and the target is scaled by 1 - source alpha: under the circle,
    // alpha 170/255 * (1 - 1) = 0, while texels outside it are not touched.
    const qe::BlendFunc cut{qe::blend::kZero, qe::blend::kOneMinusSrcAlpha};
    for (auto _ : state) {
        // Filled again each time; otherwise later iterations would cut a hole that is already
        // there.
        rt->clear(0.f, 0.f, 0.f, 170.f / 255.f);
        benchmark::DoNotOptimize(rt->draw(hole.get(), cut));
    }
    qe::Director::getInstance()->setRenderer(nullptr);
    qe::Director::getInstance()->reset();
}

} // namespace

BENCHMARK(BM_GuideMaskFrameSoftware)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DarkScreenUnmaskedFrameSoftware)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuideMaskFrameNone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderTextureCutHole)->Unit(benchmark::kMillisecond);
