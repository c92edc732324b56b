#pragma once

#include <memory>
#include <vector>

#include "../actors/ActorWorld.h"
#include "FSM_Idle.h"
#include "Monster.h"
#include "SpawnInfo.h"
#include "engine/base/Random.h"

// Real monsters from the shipped tables in the actor world, ticked as the level ticks
// them: physics, the bodies' objects, the hero, the monsters, the clock.
class MonsterWorld : public ActorWorld {
protected:
    void SetUp() override
    {
        ActorWorld::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        qe::Random::seed(7);
        g_pGameinfo->mnSceneType = 0;
        g_pGameinfo->mnKillCount = 0;
        g_pGameinfo->mnKillTarget = 99;
        g_pGameinfo->mfTimeLeft = g_pGameinfo->mfTimeLimit = 0.f;
    }
    void TearDown() override
    {
        if (layer_) {
            for (CActionPlayer* m : layer_->mvMonsters) {
                m->Detach();
                m->release();
            }
            layer_->mvMonsters.clear();
        }
        records_.clear();
        ActorWorld::TearDown();
    }
    // A prepared spawn of monster `id` with its centre at (x, y).
    SpawnInfo* Record(int id, float x, float y, int ally = 0)
    {
        records_.push_back(std::make_unique<SpawnInfo>());
        SpawnInfo* info = records_.back().get();
        std::string error;
        EXPECT_TRUE(CMonster::Preprocess(id, info, error)) << error;
        info->mPos = qe::Vec2(x, y);
        info->mnAlly = ally;
        return info;
    }
    // Monster `id` spawned by the level with its feet on the floor (or at y).
    CMonster* Monster(int id, float x, float y = -1.f, int ally = 0)
    {
        SpawnInfo* info = Record(id, x, 0.f, ally);
        const size_t before = layer_->mvMonsters.size();
        std::string error;
        // The height of the body: the spawn's centre stands it on the floor.
        CMonster* probe = CMonster::create(info, error);
        EXPECT_NE(probe, nullptr) << error;
        if (!probe) return nullptr;
        info->mPos.y = y >= 0.f ? y : probe->mSize.y * 0.5f + 0.5f;
        probe->release();
        layer_->SpawnMonster(info);
        EXPECT_EQ(layer_->mvMonsters.size(), before + 1);
        return layer_->mvMonsters.size() > before ? static_cast<CMonster*>(layer_->mvMonsters.back()) : nullptr;
    }
    // n level frames of 1/60 s.
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            layer_->StepPhysics(1.f / 60.f);
            layer_->TickAfterPhysics(1.f / 60.f);
            frames(1);
        }
    }
    static int Top(const CActionPlayer* a) { return a->mpState ? a->mpState->GetFlag() : -1; }
    static float ThinkDelay(const CActionPlayer* a)
    {
        return Top(a) == FSMS_IDLE ? static_cast<const CFSM_Idle*>(a->mpState)->mfThinkDelay : -1.f;
    }

    std::vector<std::unique_ptr<SpawnInfo>> records_;
};
