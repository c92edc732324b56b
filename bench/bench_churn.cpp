// Spawning and killing objects while many are alive: each spawn schedules an update and a
// timer, runs an action and adds a touch listener; each kill takes all of it away again.
// The cost of one spawn and one kill must not grow with the number alive: nothing is
// searched from end to end. (Past a few thousand children under one parent, moving the
// child list's pointers on an insert or erase begins to show.)
#include "engine/base/Ref.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Director.h"
#include "engine/scene/Event.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr float kDt = 1.f / 60.f;

qe::Node* spawn(qe::Node* parent, uint32_t n)
{
    qe::Node* node = qe::Node::create();
    node->setPosition(float(n % 960), float(n % 640));
    parent->addChild(node, int(n % 5));
    node->scheduleUpdate();
    node->schedule([](float) {}, 0.5f, "tick");
    node->runAction(qe::RotateBy::create(1e6f, 1e8f));
    auto* touch = qe::EventListenerTouchOneByOne::create();
    touch->onTouchBegan = [](qe::Touch*, qe::Event*) { return false; };
    node->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touch, node);
    return node;
}

void BM_SpawnAndKillAmongMany(benchmark::State& state)
{
    const auto alive = size_t(state.range(0));
    qe::Director* d = qe::Director::getInstance();
    d->reset();
    qe::Scene* scene = qe::Scene::create();
    qe::Layer* layer = qe::Layer::create();
    scene->addChild(layer);
    d->runWithScene(scene);
    d->mainLoop(kDt);
    std::vector<qe::Node*> nodes;
    nodes.reserve(alive);
    uint32_t seed = 12345;
    for (size_t i = 0; i < alive; ++i) nodes.push_back(spawn(layer, seed = seed * 1664525u + 1013904223u));
    d->mainLoop(kDt);

    int sinceDrain = 0;
    for (auto _ : state) {
        // Kill one at random (not the newest: the lists are searched, not popped).
        seed = seed * 1664525u + 1013904223u;
        const size_t victim = (seed >> 8) % nodes.size();
        nodes[victim]->removeFromParent();
        nodes[victim] = spawn(layer, seed);
        if (++sinceDrain == 256) {
            // The dead go with the pool; frames (proportional to the population) are not
            // what is timed here.
            state.PauseTiming();
            qe::AutoreleasePool::instance().drain();
            state.ResumeTiming();
            sinceDrain = 0;
        }
    }
    state.SetComplexityN(state.range(0));
    state.counters["alive"] = double(alive);
    d->reset();
}

} // namespace

BENCHMARK(BM_SpawnAndKillAmongMany)->RangeMultiplier(4)->Range(64, 16384)->Unit(benchmark::kMicrosecond)->Complexity();
