// A firefight in level 101's first section: about 500 shots in flight with their effects,
// 200 coins and 50 targets. The level tick's own work (objects, shots, coins, hero,
// camera) beside Box2D's step on the same world in the same run (target: at most 0.25
// of the step), and the heap allocations of a steady frame (target: 0; shots, effects,
// bodies and coins come from pools). Shots deal no damage here: a hit's damage number is
// the actors' and allocates in the label (see bench_actors).
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <chrono>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "BenchLevel.h"
#include "ActionPlayer.h"
#include "BodyManager.h"
#include "Bullet.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "HeroNew.h"
#include "PinEmitter.h"
#include "Pinball.h"
#include "SkillShot.h"
#include "engine/backend/Backend.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Random.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/skeleton/SkeletonNode.h"

namespace {

constexpr float kDt = BenchLevel::kDt;

// A monster that stands still and never dies.
class CTarget : public CActionPlayer {
public:
    CTarget() : CActionPlayer(COBY_MONSTER)
    {
        InstallIdle();
        mSize = qe::Vec2(60, 130);
        mpSkeleton =
            qe::SkeletonNode::createWithFile("ress/actor/hero_quorel.json", "ress/actor/hero_quorel.atlas", 1.f);
        if (mpSkeleton) mpSkeleton->retain();
    }
    int GetBodyType() const override { return b2_kinematicBody; }
    void ActAttack(int, CompleteListener, EventListener) override {}
    void Attack(int) override {}
};

struct Fight : BenchLevel {
    std::vector<CTarget*> targets;
};

bool Open(Fight& f, std::string& error)
{
    if (!f.Open("ress/effect/zhandou_bengzi.ccbi", error)) return false;
    for (int i = 0; i < 50; ++i) {
        auto* t = new CTarget();
        t->Attach(f.layer, 1);
        t->SetPos(qe::Vec2(400.f + float(i % 25) * 90.f, 200.f + float(i / 25) * 160.f));
        t->mfHp = t->mfHpMax = 1e9f;
        f.layer->mvMonsters.push_back(t);
        f.targets.push_back(t);
    }
    return true;
}

void Close(Fight& f)
{
    if (f.layer) f.layer->mvMonsters.clear();
    for (CTarget* t : f.targets) {
        t->Detach();
        t->release();
    }
    f.Close();
}

// Keeps the fight going: about 25 shots a frame hold 500 in flight (some end early on targets and floors), and showers
// keep about 200 coins on the ground.
void Feed(Fight& f, int frame, int coinsAlive)
{
    for (int i = 0; i < 25; ++i) {
        const float x = 100.f + float((frame * 17 + i) * 131 % 2400);
        const float y = 300.f + float((frame * 7 + i) * 37 % 400);
        // Mostly up and across: few end early on the ground.
        const float a = float(20 + (frame + i * 13) % 140) / 57.29578f;
        f.gun->OnFire(qe::Vec2(x, y), qe::Vec2(std::cos(a), std::sin(a)));
    }
    if (coinsAlive < 200) f.coins.OnFire(qe::Vec2(300.f + float(frame * 97 % 2000), 300.f));
}

void BM_Firefight(benchmark::State& state)
{
    Fight f;
    std::string error;
    if (!Open(f, error)) {
        state.SkipWithError(error.c_str());
        Close(f);
        return;
    }
    qe::Director* d = qe::Director::getInstance();
    int frame = 0;
    auto frameOnce = [&](double* step, double* own) {
        using Clock = std::chrono::steady_clock;
        Feed(f, frame++, f.Count(true));
        const auto t0 = Clock::now();
        f.layer->StepPhysics(kDt);
        const auto t1 = Clock::now();
        f.layer->TickAfterPhysics(kDt);
        const auto t2 = Clock::now();
        d->mainLoop(kDt); // effects' timelines, coins' lives
        if (step) *step += std::chrono::duration<double>(t1 - t0).count();
        if (own) *own += std::chrono::duration<double>(t2 - t1).count();
    };
    for (int i = 0; i < 900; ++i) frameOnce(nullptr, nullptr); // warm-up: pools filled
    double stepSeconds = 0.0, ownSeconds = 0.0;
    long long frames = 0;
    const long long before = g_allocations.load();
    for (auto _ : state) {
        frameOnce(&stepSeconds, &ownSeconds);
        ++frames;
    }
    const long long allocs = g_allocations.load() - before;
    state.counters["shots"] = double(f.Count(false));
    state.counters["coins"] = double(f.Count(true));
    state.counters["step_us"] = stepSeconds / double(frames) * 1e6;
    state.counters["own_us"] = ownSeconds / double(frames) * 1e6;
    state.counters["own_over_step"] = stepSeconds > 0.0 ? ownSeconds / stepSeconds : 0.0;
    if (kCounting) state.counters["allocs_per_frame"] = double(allocs) / double(frames ? frames : 1);
    Close(f);
}

} // namespace

BENCHMARK(BM_Firefight)->Unit(benchmark::kMicrosecond)->Iterations(600);
