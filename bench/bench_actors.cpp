// Actors in a level world: 100 monsters and the hero running, jumping and landing, taking
// hits with damage numbers. One iteration is one level frame: physics, the bodies' ticks,
// the actors' ticks and the engine frame (animations, effect timelines). The counter
// allocs_per_frame is measured over the steady frames after a warm-up.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <string>
#include <vector>

#include "ActionPlayer.h"
#include "AllocationCounter.h"
#include "BodyManager.h"
#include "CEffect.h"
#include "FSM_Jump.h"
#include "FSM_Move.h"
#include "GameLayer.h"
#include "support/GameEnvironment.h"
#include "engine/backend/Backend.h"
#include "engine/base/FileUtils.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/skeleton/SkeletonNode.h"

namespace {

// Puts a hero and kActors monsters on one long ground edge in a bare layer, all using one shared
// SkeletonData, and drives them with the tick lambda. A frame counter that runs on from the
// warm-up into the timed loop picks what each actor does, so the same script repeats throughout.
// The allocation count is read after the warm-up and again after the timed loop, and the
// difference is spread over the iterations.
constexpr int kActors = 100;

// With its AI switched off and both attack methods empty, the actor is left to the moves, jumps
// and hits that the tick lambda hands it.
class BenchActor : public CActionPlayer {
public:
    BenchActor(qe::SkeletonData* data, E_COBYTYPE kind) : CActionPlayer(kind)
    {
        InstallIdle();
        mbAI = false;
        mbNoHurt = kind == COBY_HERO;
        mSize = qe::Vec2(60, 130);
        mpSkeleton = qe::SkeletonNode::createWithData(data);
        mpSkeleton->retain();
    }
    void ActAttack(int, CompleteListener, EventListener) override {}
    void Attack(int) override {}
};

void BM_ActorFrame(benchmark::State& state)
{
    std::string error;
    GameEnvironment env;
    if (!env.open("bench_actors", GameEnvironment::Resources::Built, error,
                  GameEnvironment::builtResources(QUOREL_DEFAULT_RESOURCES))) {
        state.SkipWithError(error.c_str());
        return;
    }
    qe::Director* director = env.director();
    qe::Scene* scene = qe::Scene::create();
    director->runWithScene(scene);
    qe::SkeletonData* data =
        qe::SkeletonData::createFromFiles("ress/actor/hero_quorel.json", "ress/actor/hero_quorel.atlas", 1.f, error);
    if (!data) {
        state.SkipWithError(error.c_str());
        return;
    }
    data->retain(); // shared by the nodes; ours until the end
    CGameLayer* layer = CGameLayer::create();
    layer->retain();
    qe::Node* actors = qe::Node::create();
    layer->mpActorLayer = actors;
    layer->addChild(actors);
    scene->addChild(layer);
    b2BodyDef def;
    b2Body* ground = layer->GetWorld()->CreateBody(&def);
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(-1000.f, 0.f), b2Vec2(1000.f, 0.f));
    b2FixtureDef fixture;
    fixture.shape = &edge;
    fixture.friction = 0.8f;
    ground->CreateFixture(&fixture);
    std::vector<BenchActor*> all;
    for (int i = 0; i <= kActors; ++i) {
        auto* a = new BenchActor(data, i == 0 ? COBY_HERO : COBY_MONSTER);
        a->Attach(layer, 1);
        // 65.5 is half the 130 high body plus a 0.5 gap to the ground. Columns repeat every 50:
        // actor 49 stands at x 3920, actor 50 back at x 0 but 10 higher.
        a->SetPos(qe::Vec2(float(i % 50) * 80.f, 65.5f + float(i / 50) * 10.f));
        a->mfHp = a->mfHpMax = 1e9f;
        all.push_back(a);
    }
    long long frame = 0;
    auto tick = [&] {
        layer->StepPhysics(1.f / 60.f);
        for (BenchActor* a : all) {
            if (a->mpBody) a->Tick(a->mpBody, 1.f / 60.f);
        }
        for (size_t i = 0; i < all.size(); ++i) {
            BenchActor* a = all[i];
            // Each actor runs 7 frames ahead of the one before in a 120-frame cycle. At frame 0
            // actor 3 is at phase 21, so its first jump comes at frame 19. As 7 and 120 share no
            // factor, no two of the 101 actors share a phase.
            const long long phase = (frame + static_cast<long long>(i) * 7) % 120;
            if (phase == 0) {
                a->SetDir(i % 2 ? 1.f : -1.f);
                CFSM_Move(a).Attach();
            } else if (phase == 40) {
                CFSM_Jump(a).Attach();
            } else if (phase == 55) {
                CFSM_Jump(a).Attach();
            } else if (phase == 100) {
                // This is a different temporary from the one that attached the move, so whatever
                // lasts between them must live outside the CFSM_Move object.
                CFSM_Move(a).Detach();
            }
            // Hits come every 30 frames per actor, at most four in one frame: actors 0, 30, 60 and
            // 90 at frame 0.
            if ((frame + static_cast<long long>(i)) % 30 == 0) a->BeAttack(float(10 + i), 0, int(i % 3));
            a->Tick(1.f / 60.f);
        }
        director->mainLoop(1.f / 60.f);
        ++frame;
    };
    // 600 frames are five full cycles, so timing starts with actor 0 back at phase 0.
    for (int i = 0; i < 600; ++i) tick(); // every copy of every effect built, every pool filled
    const long long before = g_allocations.load();
    for (auto _ : state) tick();
    if (kCounting)
        state.counters["allocs_per_frame"] =
            double(g_allocations.load() - before) / double(std::max<long long>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations() * (kActors + 1));
    for (BenchActor* a : all) a->release();
    CCEffect::ClearAll();
    layer->removeFromParent();
    layer->release();
    CBodyManager::Clear();
    data->release();
    director->reset();
}
BENCHMARK(BM_ActorFrame)->Unit(benchmark::kMicrosecond);

} // namespace
