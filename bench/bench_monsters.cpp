// 200 monsters of the shipped tables thinking and moving in level 101's first section.
// BM_MonsterThink: the level tick's own work beside Box2D's step on the same world in the
// same run (target: at most 0.25 of the step) and the cost of one monster's tick.
// BM_MonsterSwarm: the same 200 with about 500 shots in flight and 200 coins on the
// ground; the whole frame (step and tick, target: under 5 ms).
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "ActionPlayer.h"
#include "AllocationCounter.h"
#include "BenchLevel.h"
#include "BodyManager.h"
#include "Bullet.h"
#include "FSM_Base.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "HeroNew.h"
#include "Monster.h"
#include "PinEmitter.h"
#include "Pinball.h"
#include "SkillShot.h"
#include "SpawnInfo.h"
#include "engine/backend/Backend.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Random.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"

namespace {

constexpr float kDt = BenchLevel::kDt;
constexpr int kMonsters = 200;

struct Swarm : BenchLevel {};

bool Open(Swarm& s, std::string& error)
{
    if (!s.Open("ress/effect/jinbi.ccbi", error)) return false;
    s.hero->SetPos(qe::Vec2(1000.f, 200.f));
    // Walkers and riflemen on both sides of the pit, a few drones above them.
    const int ids[] = {1, 2, 1, 2, 5};
    for (int i = 0; i < kMonsters; ++i) {
        SpawnInfo info;
        if (!CMonster::Preprocess(ids[i % 5], &info, error)) return false;
        const float x = i < kMonsters / 2 ? 300.f + float(i) * 10.f : 1950.f + float(i - kMonsters / 2) * 9.f;
        info.mPos = qe::Vec2(x, ids[i % 5] == 5 ? 420.f : 220.f);
        const size_t before = s.layer->GetMonsters().size();
        s.layer->SpawnMonster(&info);
        if (s.layer->GetMonsters().size() != before + 1) {
            error = "a monster was not spawned";
            return false;
        }
        s.layer->GetMonsters().back()->mfHp = s.layer->GetMonsters().back()->mfHpMax = 1e9f;
    }
    return true;
}

// About 25 shots a frame hold 500 in flight; showers keep about 200 coins on the ground.
void Feed(Swarm& s, int frame)
{
    for (int i = 0; i < 25; ++i) {
        const float x = 100.f + float((frame * 17 + i) * 131 % 2800);
        const float y = 300.f + float((frame * 7 + i) * 37 % 400);
        const float a = float(20 + (frame + i * 13) % 140) / 57.29578f;
        s.gun->OnFire(qe::Vec2(x, y), qe::Vec2(std::cos(a), std::sin(a)));
    }
    if (s.Count(true) < 200) s.coins.OnFire(qe::Vec2(300.f + float(frame * 97 % 1000), 300.f));
}

using Clock = std::chrono::steady_clock;

void BM_MonsterThink(benchmark::State& state)
{
    Swarm s;
    std::string error;
    if (!Open(s, error)) {
        state.SkipWithError(error.c_str());
        s.Close();
        return;
    }
    qe::Director* d = qe::Director::getInstance();
    for (int i = 0; i < 300; ++i) {
        s.layer->Tick(kDt);
        d->mainLoop(kDt);
    }
    double step = 0.0, own = 0.0, monsters = 0.0;
    long long frames = 0;
    std::vector<CActionPlayer*>& list = s.layer->GetMonsters();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        s.layer->StepPhysics(kDt);
        const auto t1 = Clock::now();
        s.layer->TickAfterPhysics(kDt);
        const auto t2 = Clock::now();
        d->mainLoop(kDt);
        step += std::chrono::duration<double>(t1 - t0).count();
        own += std::chrono::duration<double>(t2 - t1).count();
        // The monsters' share of the tick, once more on their own.
        const auto t3 = Clock::now();
        for (size_t i = 0; i < list.size(); ++i) list[i]->Tick(0.f);
        monsters += std::chrono::duration<double>(Clock::now() - t3).count();
        ++frames;
    }
    int moving = 0;
    for (CActionPlayer* m : list)
        if (m->mpState && m->mpState->GetFlag() != FSMS_IDLE) ++moving;
    state.counters["monsters"] = double(list.size());
    state.counters["busy"] = double(moving);
    state.counters["step_us"] = step / double(frames) * 1e6;
    state.counters["own_us"] = own / double(frames) * 1e6;
    state.counters["own_over_step"] = step > 0.0 ? own / step : 0.0;
    state.counters["per_monster_us"] = monsters / double(frames) / double(list.size()) * 1e6;
    s.Close();
}

void BM_MonsterSwarm(benchmark::State& state)
{
    Swarm s;
    std::string error;
    if (!Open(s, error)) {
        state.SkipWithError(error.c_str());
        s.Close();
        return;
    }
    qe::Director* d = qe::Director::getInstance();
    int frame = 0;
    for (int i = 0; i < 600; ++i) {
        Feed(s, frame++);
        s.layer->Tick(kDt);
        d->mainLoop(kDt);
    }
    double whole = 0.0, worst = 0.0;
    long long frames = 0;
    const long long before = g_allocations.load();
    for (auto _ : state) {
        Feed(s, frame++);
        const auto t0 = Clock::now();
        s.layer->Tick(kDt);
        const double t = std::chrono::duration<double>(Clock::now() - t0).count();
        d->mainLoop(kDt);
        whole += t;
        worst = std::max(worst, t);
        ++frames;
    }
    state.counters["monsters"] = double(s.layer->GetMonsters().size());
    state.counters["shots"] = double(s.Count(false));
    state.counters["coins"] = double(s.Count(true));
    state.counters["frame_ms"] = whole / double(frames) * 1e3;
    state.counters["worst_ms"] = worst * 1e3;
    if (kCounting)
        state.counters["allocs_per_frame"] = double(g_allocations.load() - before) / double(frames ? frames : 1);
    s.Close();
}

} // namespace

BENCHMARK(BM_MonsterThink)->Unit(benchmark::kMicrosecond)->Iterations(600);
BENCHMARK(BM_MonsterSwarm)->Unit(benchmark::kMicrosecond)->Iterations(600);
