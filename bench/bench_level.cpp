// The level tick of level 101's first section with the hero and a few hundred bodies
// (actors, shots and coins on the ground), beside Box2D's own Step on the same world in
// the same run. Target: the tick's own work at most 0.25 of the step.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <chrono>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "CollObject.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "HeroNew.h"
#include "engine/backend/Backend.h"
#include "engine/base/FileUtils.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"

namespace {

// Open builds the level headless, adds plain boxes in the roles of actors, shots and coins, and
// lets them settle; Close takes it all down, also after an Open that failed. BM_LevelTick times
// the two halves of a tick apart, physics first and the level's own work second, and reports their
// ratio. BM_Box2DStep steps an equally built world directly, without the layer's work. The
// arguments are the numbers of actors, shots and coins, and setup stays outside the timed loops.
constexpr float kDt = 1.f / 60.f;

// Adds nothing to CCollObject, so the tick meets only the base class's behaviour on these bodies.
class Idle : public CCollObject {
public:
    explicit Idle(int kind) : CCollObject(kind) {}
};

struct Level {
    std::unique_ptr<qe::Backend> backend;
    CGameLayer* layer = nullptr;
    CHeroNew* hero = nullptr;
    std::vector<Idle*> objects;
};

bool Open(Level& level, int actors, int shots, int coins, std::string& error)
{
    const char* res = std::getenv("QUOREL_RESOURCES");
    qe::FileUtils::instance().setResourceRoot(res ? res : QUOREL_DEFAULT_RESOURCES);
    qe::BackendConfig config;
    config.render = qe::RenderMode::None;
    level.backend = qe::Backend::create(config, error);
    if (!level.backend) return false;
    qe::Director* d = qe::Director::getInstance();
    d->reset();
    g_pGameinfo->InitSceneInfo(101);
    level.hero = CHeroNew::create(1, error);
    if (!level.hero) {
        error = "no hero";
        return false;
    }
    level.hero->retain();
    level.hero->mfHp = level.hero->mfHpMax = 500.f;
    g_pGameinfo->mUserInfo.mpHero = level.hero;
    qe::Scene* scene = qe::Scene::create();
    level.layer = CGameLayer::create();
    scene->addChild(level.layer);
    d->runWithScene(scene);
    d->mainLoop(kDt);
    if (!level.layer->GetBuildError().empty()) {
        error = level.layer->GetBuildError();
        return false;
    }
    // Bodies spread over the ground, as a crowded fight leaves them.
    b2World* world = level.layer->GetWorld();
    auto add = [&](int kind, int group, float w, float h, bool bullet, int i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.fixedRotation = true;
        def.bullet = bullet;
        // Positions are pixels over 32, scattered by remainders: for i = 100, x is (200 + 900) /
        // 32 = 34.375 and y is (120 + 100) / 32 = 6.875.
        def.position.Set((200.f + float(i * 37 % 2800)) / 32.f, (120.f + float(i * 53 % 400)) / 32.f);
        b2Body* body = world->CreateBody(&def);
        b2PolygonShape box;
        // SetAsBox takes half extents, so dividing by 64 halves the size and turns pixels into
        // world units at once: 60 pixels give 0.9375.
        box.SetAsBox(w / 64.f, h / 64.f);
        b2FixtureDef fix;
        fix.shape = &box;
        fix.density = 1.f;
        // Shapes sharing a negative group never collide, those sharing a positive one always do.
        // So actors pass through actors and shots through shots, while coins pile on each other;
        // between these different groups the default filter lets them collide.
        fix.filter.groupIndex = int16(group);
        body->CreateFixture(&fix);
        auto* object = new Idle(kind);
        level.objects.push_back(object);
        CCollObject::SetBodyObject(body, object);
    };
    for (int i = 0; i < actors; ++i) add(COBY_MONSTER, -1, 60.f, 100.f, false, i);
    for (int i = 0; i < shots; ++i) add(COBY_SHOT, -2, 12.f, 6.f, false, i + 7);
    for (int i = 0; i < coins; ++i) add(COBY_SHOT, 1, 22.f, 22.f, false, i + 13);
    // Two seconds of game time. No mainLoop call follows the one above, so a tick scheduled by the
    // layer cannot run beside these calls.
    for (int i = 0; i < 120; ++i) level.layer->Tick(kDt); // settle: contacts made, sleepers asleep
    return true;
}

void Close(Level& level)
{
    qe::Director::getInstance()->reset();
    if (level.hero) {
        g_pGameinfo->mUserInfo.mpHero = nullptr;
        if (level.hero->mpLayer) level.hero->Detach();
        level.hero->release();
    }
    // Bodies were given pointers to these objects, so they are released only after the director's
    // reset.
    for (Idle* o : level.objects) o->release();
    level.backend.reset();
}

void BM_LevelTick(benchmark::State& state)
{
    Level level;
    std::string error;
    if (!Open(level, int(state.range(0)), int(state.range(1)), int(state.range(2)), error)) {
        state.SkipWithError(error.c_str());
        Close(level);
        return;
    }
    using Clock = std::chrono::steady_clock;
    double stepSeconds = 0.0, ownSeconds = 0.0;
    long long frames = 0;
    const long long before = g_allocations.load();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        level.layer->StepPhysics(kDt);
        const auto t1 = Clock::now();
        level.layer->TickAfterPhysics(kDt);
        const auto t2 = Clock::now();
        stepSeconds += std::chrono::duration<double>(t1 - t0).count();
        ownSeconds += std::chrono::duration<double>(t2 - t1).count();
        ++frames;
    }
    state.counters["step_us"] = stepSeconds / double(frames) * 1e6;
    state.counters["own_us"] = ownSeconds / double(frames) * 1e6;
    state.counters["own_over_step"] = stepSeconds > 0.0 ? ownSeconds / stepSeconds : 0.0;
    state.counters["bodies"] = double(level.layer->GetWorld()->GetBodyCount());
    if (kCounting)
        state.counters["allocs_per_tick"] = double(g_allocations.load() - before) / double(frames ? frames : 1);
    Close(level);
}

// Box2D's Step alone on the same kind of world, for the floor.
void BM_Box2DStep(benchmark::State& state)
{
    Level level;
    std::string error;
    if (!Open(level, int(state.range(0)), int(state.range(1)), int(state.range(2)), error)) {
        state.SkipWithError(error.c_str());
        Close(level);
        return;
    }
    b2World* world = level.layer->GetWorld();
    for (auto _ : state) {
        // Calls the world itself with 3 velocity and 2 position iterations, so neither StepPhysics
        // nor TickAfterPhysics runs in this loop.
        world->Step(kDt, 3, 2);
        world->ClearForces();
    }
    Close(level);
}

} // namespace

// Actors, shots, coins.
BENCHMARK(BM_LevelTick)->Args({200, 100, 100})->Args({50, 20, 20})->Unit(benchmark::kMicrosecond);
// Same arguments as BM_LevelTick, so the rows can be set side by side: 400 added bodies, then 90.
BENCHMARK(BM_Box2DStep)->Args({200, 100, 100})->Args({50, 20, 20})->Unit(benchmark::kMicrosecond);
