// Frame cost of a scene of 500 moving sprites, with no drawing and with the software
// image, and the heap allocations a steady frame makes (counted by replacing new).
#include "engine/backend/Backend.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Director.h"
#include "engine/platform/View.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "AllocationCounter.h"

namespace {

// Times whole director frames over 500 sprites, once for each of two render modes. setUp starts a
// backend, builds the scene and runs ten frames before it hands the backend over; runFrames then
// times mainLoop alone and finishes with tearDown. The director is one shared object, so setUp
// resets it before use, and tearDown resets it while the backend still exists.
constexpr float kDt = 1.f / 60.f;

std::unique_ptr<qe::Backend> setUp(qe::RenderMode mode)
{
    qe::BackendConfig c;
    c.render = mode;
    c.width = 1136;
    c.height = 640;
    std::string error;
    auto backend = qe::Backend::create(c, error);
    if (!backend) return nullptr;
    qe::Director* d = qe::Director::getInstance();
    d->reset();
    d->setView(qe::View::createWithRect("bench", qe::Rect(0, 0, 1136, 640)));
    d->setDesignResolutionSize(1136, 640, qe::ResolutionPolicy::NoBorder);

    qe::Image img;
    img.allocate(32, 32, {200, 120, 40, 255});
    qe::Texture2D* tex = qe::Texture2D::createWithImage(img);
    qe::Scene* scene = qe::Scene::create();
    // The multiplications scatter the sprites: i = 40 gives x = 1480 % 1136 = 344 and y = 2120 %
    // 640 = 200. Opacity runs from 100 to 254, so no sprite is fully opaque, and i % 7 mixes seven
    // drawing orders.
    for (int i = 0; i < 500; ++i) {
        qe::Sprite* s = qe::Sprite::createWithTexture(tex);
        s->setPosition(float(i * 37 % 1136), float(i * 53 % 640));
        s->setRotation(float(i % 360));
        s->setOpacity(uint8_t(100 + i % 155));
        // Keep every frame busy: a move and a turn that never finish during the run.
        s->runAction(qe::MoveBy::create(1e6f, {1e6f, 0}));
        s->runAction(qe::RotateBy::create(1e6f, 1e8f));
        scene->addChild(s, i % 7);
    }
    d->runWithScene(scene);
    for (int i = 0; i < 10; ++i) d->mainLoop(kDt); // warm up: scene on, pools filled
    return backend;
}

void tearDown(std::unique_ptr<qe::Backend>& backend)
{
    qe::Director::getInstance()->reset();
    backend.reset();
}

void runFrames(benchmark::State& state, qe::RenderMode mode)
{
    auto backend = setUp(mode);
    if (!backend) {
        state.SkipWithError("backend did not start");
        return;
    }
    qe::Director* d = qe::Director::getInstance();
    long long frames = 0;
    // Read after setUp, so building the scene and warming up stay out of the count.
    const long long before = g_allocations.load();
    for (auto _ : state) {
        d->mainLoop(kDt);
        ++frames;
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    if (kCounting)
        state.counters["allocs_per_frame"] = double(g_allocations.load() - before) / double(frames ? frames : 1);
    // Comes after the counters, since it ends the scene and frees the backend.
    tearDown(backend);
}

void BM_Frame500SpritesNone(benchmark::State& state) { runFrames(state, qe::RenderMode::None); }
void BM_Frame500SpritesSoftware(benchmark::State& state) { runFrames(state, qe::RenderMode::Software); }

} // namespace

BENCHMARK(BM_Frame500SpritesNone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame500SpritesSoftware)->Unit(benchmark::kMillisecond);
