#pragma once

#include <box2d/box2d.h>

#include <deque>

#include "Bullet.h"
#include "GameInfo.h"
#include "SkillShot.h"
#include "actors/ActorWorld.h"
#include "engine/base/Random.h"

// The actors' test world with its monsters in the level's list and a hero-side shooter,
// run frame by frame as the level runs it (physics, bodies, hero, monsters).
class WeaponsWorld : public ActorWorld {
protected:
    void SetUp() override
    {
        ActorWorld::SetUp();
        if (IsSkipped()) return;
        qe::Random::seed(1234);
        g_pGameinfo->mfTimeLeft = 0.f;
        shooter_ = Spawn(0.f, COBY_HERO);
        shooter_->mpBody->SetType(b2_kinematicBody);
    }
    void TearDown() override
    {
        if (layer_) layer_->mvMonsters.clear();
        ActorWorld::TearDown();
    }
    // A monster that stays where it is put, in the level's monster list.
    TestActor* Target(float x, float y = 65.5f)
    {
        TestActor* m = Spawn(x, COBY_MONSTER, y);
        m->mpBody->SetType(b2_kinematicBody);
        m->mpBody->SetGravityScale(0.f);
        layer_->mvMonsters.push_back(m);
        return m;
    }
    void Run(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            layer_->StepPhysics(1.f / 60.f);
            layer_->TickAfterPhysics(1.f / 60.f);
            for (TestActor* a : owned_)
                if (a->mnCobyType == COBY_HERO && a != layer_->GetHero()) a->Tick(1.f / 60.f);
            frames(1);
        }
    }
    // A plain gun of the shooter with no record.
    CSkillShot* Gun(float distance = 500.f, unsigned long flags = 0, float damage = 50.f)
    {
        auto* gun = new CSkillShot();
        gun->mpOwner = shooter_;
        gun->mfFlyDistance = distance;
        gun->mfDamage = damage;
        gun->mnAttachment = flags;
        gun->mnCritRating = 0;
        guns_.push_back(gun);
        return gun;
    }
    // Every object of type T riding on a body of the world.
    template <class T>
    int Count() const
    {
        int n = 0;
        for (b2Body* b = layer_->GetWorld()->GetBodyList(); b; b = b->GetNext())
            if (dynamic_cast<T*>(CCollObject::FromBody(b))) ++n;
        return n;
    }
    template <class T>
    T* First() const
    {
        for (b2Body* b = layer_->GetWorld()->GetBodyList(); b; b = b->GetNext())
            if (T* t = dynamic_cast<T*>(CCollObject::FromBody(b))) return t;
        return nullptr;
    }
    ~WeaponsWorld() override
    {
        for (CSkillBase* g : guns_) g->release();
    }

    // The timed effects of an actor, head first (without the list's end marker).
    static std::vector<int> Effects(const TestActor* a)
    {
        std::vector<int> out;
        for (int f : a->EffectFlags())
            if (f != FSMS_NONE) out.push_back(f);
        return out;
    }
    // A weapon record that outlives the actors (their reloads point at it).
    SItemInfo& Record(int level = 1, int maxLevel = 5)
    {
        records_.emplace_back();
        records_.back().mnLevel = level;
        records_.back().mnMaxLevel = maxLevel;
        return records_.back();
    }

    std::deque<SItemInfo> records_;
    TestActor* shooter_ = nullptr;
    std::vector<CSkillBase*> guns_;
};
