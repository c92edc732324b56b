// 200 skeleton nodes playing their animations: one frame = update (poses, listeners,
// world transforms) and, with a renderer, drawing them.
#include <benchmark/benchmark.h>

#include "engine/backend/Backend.h"
#include "engine/scene/Director.h"
#include "engine/platform/View.h"
#include "engine/scene/Scene.h"
#include "engine/skeleton/SkeletonNode.h"
#include "support/GameEnvironment.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kNodes = 200;

// Members are destroyed in reverse order, so the backend goes before the environment it was set up
// in. The scene is a plain pointer that this struct does not delete.
struct World {
    GameEnvironment env;
    std::unique_ptr<qe::Backend> backend;
    qe::Scene* scene = nullptr;
};

bool setUp(World& w, qe::RenderMode mode, benchmark::State& state)
{
    std::string error;
    GameEnvironment& env = w.env;
    if (!env.open("bench_skeleton", GameEnvironment::Resources::Built, error,
                  GameEnvironment::builtResources(QUOREL_DEFAULT_RESOURCES))) {
        state.SkipWithError(error.c_str());
        return false;
    }
    qe::Director* director = env.director();
    qe::BackendConfig c;
    c.render = mode;
    c.width = 960;
    c.height = 640;
    w.backend = qe::Backend::create(c, error);
    if (!w.backend) {
        state.SkipWithError(error.c_str());
        return false;
    }
    director->setView(qe::View::createWithRect("bench", qe::Rect(0, 0, 960, 640)));
    director->setDesignResolutionSize(960, 640, qe::ResolutionPolicy::NoBorder);
    w.scene = qe::Scene::create();
    director->runWithScene(w.scene);
    const std::string dir = std::string(QUOREL_DEFAULT_RESOURCES) + "/ress/actor/";
    const char* models[] = {"hero_quorel", "guai_xiaobing", "guai_paotai", "guai_feiji", "boss_jixie"};
    const char* anims[] = {"move", "idle", "attack", "fangun"};
    // Loaded once per model and shared, as the game does.
    qe::SkeletonData* shared[5];
    for (int m = 0; m < 5; ++m) {
        shared[m] =
            qe::SkeletonData::createFromFiles(dir + models[m] + ".json", dir + models[m] + ".atlas", 1.f, error);
        if (!shared[m]) {
            state.SkipWithError(error.c_str());
            return false;
        }
    }
    for (int i = 0; i < kNodes; ++i) {
        // Five models against four animations share no factor, so the pairs repeat only every 20
        // nodes: all 20 combinations occur, ten times each.
        qe::SkeletonNode* node = qe::SkeletonNode::createWithData(shared[i % 5]);
        // Twenty columns by ten rows: node 199 lands at x = 40 + 19 * 45 = 895, y = 60 + 9 * 55 =
        // 555, so every node's position lies inside the 960 by 640 design area.
        node->setPosition(float(40 + (i % 20) * 45), float(60 + (i / 20) * 55));
        node->setScale(0.5f);
        node->setAnimation(0, anims[i % 4], true);
        w.scene->addChild(node);
    }
    // One untimed frame, so that first-frame work on the new scene stays out of the measured loop.
    director->mainLoop(1.f / 60.f);
    return true;
}

void frames(benchmark::State& state, qe::RenderMode mode)
{
    World w;
    if (!setUp(w, mode, state)) return;
    qe::Director* director = qe::Director::getInstance();
    for (auto _ : state) director->mainLoop(1.f / 60.f);
    // Counts nodes rather than frames, so the reported rate is skeletons per second.
    state.SetItemsProcessed(state.iterations() * kNodes);
    // The director is reached through getInstance and is not part of World, so it is detached and
    // reset while w.backend still exists; w is destroyed on return.
    director->setRenderer(nullptr);
    director->reset();
}

void BM_Update200Skeletons(benchmark::State& state) { frames(state, qe::RenderMode::None); }
void BM_UpdateAndDraw200Skeletons(benchmark::State& state) { frames(state, qe::RenderMode::Software); }

} // namespace

BENCHMARK(BM_Update200Skeletons)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateAndDraw200Skeletons)->Unit(benchmark::kMillisecond);
