#pragma once

#include <box2d/box2d.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ActionPlayer.h"
#include "ActorsFixture.h"
#include "BodyManager.h"
#include "FSM_Base.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "HeroNew.h"
#include "UIGameLayer.h"
#include "engine/skeleton/SkeletonNode.h"

// An actor on the hero's skeleton that records what the states ask of it.
class TestActor : public CActionPlayer {
public:
    explicit TestActor(E_COBYTYPE kind = COBY_MONSTER) : CActionPlayer(kind)
    {
        InstallIdle();
        // Half of it, 30 by 65, is what the position and overlap tests reckon with.
        mSize = qe::Vec2(60, 130);
        mpSkeleton =
            qe::SkeletonNode::createWithFile("ress/actor/hero_quorel.json", "ress/actor/hero_quorel.atlas", 1.f);
        // The actor takes a reference of its own. If the files could not be loaded the pointer
        // stays null, which Playing allows for.
        if (mpSkeleton) mpSkeleton->retain();
    }
    void ActAttack(int index, CompleteListener complete, EventListener event) override
    {
        mvCalls.push_back("ActAttack" + std::to_string(index));
        // The listeners are handed on to the real animation, so a state waiting for its end or its
        // events still hears of them.
        ActAnim("attack_dao", std::move(complete), std::move(event), false);
    }
    void Attack(int index) override { mvCalls.push_back("Attack" + std::to_string(index)); }
    void ActMoveAttack(int index, CompleteListener complete, EventListener event) override
    {
        mvCalls.push_back("ActMoveAttack" + std::to_string(index));
        ActAnim("shoot", std::move(complete), std::move(event), false);
    }
    // Only noted down: no bullet is made, so tests count shots without anything flying through the
    // world.
    void MoveAttack(int index) override { mvCalls.push_back("MoveAttack" + std::to_string(index)); }
    void MoveAttackEnd(int index) override { mvCalls.push_back("MoveAttackEnd" + std::to_string(index)); }
    void DecideNextStep() override { ++mnDecisions; }
    void Death() override
    {
        ++mnDeaths;
        // The count comes on top of the real death, which still has to run for the state and
        // animation to change.
        CActionPlayer::Death();
    }
    void ProduceCoin() override { ++mnCoins; }
    void UpdateAccResult() override { ++mnKills; }
    // What track 0 plays.
    std::string Playing() const
    {
        // Gives an empty name when there is no skeleton, nothing on the track or no animation in
        // its entry.
        const qe::TrackEntry* e = mpSkeleton ? mpSkeleton->getCurrent(0) : nullptr;
        return e && e->getAnimation() ? e->getAnimation()->name : "";
    }
    // -1 stands for an actor without any state.
    int Flag() const { return mpState ? mpState->GetFlag() : -1; }
    // A fresh idle state under nothing, its animation not started (as a revival does first).
    void ResetToIdle()
    {
        if (mpState) mpState->RemoveAll(0);
        InstallIdle();
    }
    // Follows mpOld from the current state down to the lowest, so idle alone is 1 and a run above
    // idle is 2.
    int Depth() const
    {
        int n = 0;
        for (CFSM_Base* s = mpState; s; s = s->mpOld) ++n;
        return n;
    }
    // The effects form a chain of their own beside the states; the flags come out starting from
    // its head.
    std::vector<int> EffectFlags() const
    {
        std::vector<int> out;
        for (CFSM_Base* s = mpEffects; s; s = s->mpOld) out.push_back(s->GetFlag());
        return out;
    }

    // Calls in the order they came, each with its index at the end, such as "MoveAttack1".
    std::vector<std::string> mvCalls;
    int mnDecisions = 0;
    int mnDeaths = 0;
    int mnCoins = 0;
    int mnKills = 0;
};

// A level layer with its world, an actor layer in the running scene and a floor at y = 0.
class ActorWorld : public ActorsFixture {
protected:
    void SetUp() override
    {
        ActorsFixture::SetUp();
        if (IsSkipped()) return;
        layer_ = CGameLayer::create();
        layer_->retain();
        actors_ = qe::Node::create();
        layer_->mpActorLayer = actors_;
        scene_->addChild(layer_);
        layer_->addChild(actors_);
        b2BodyDef def;
        ground_ = layer_->GetWorld()->CreateBody(&def);
        AddGround(-100.f, 100.f);
    }
    // More floor at y 0, from `left` to `right` metres (a table of cases side by side).
    void AddGround(float left, float right)
    {
        b2EdgeShape edge;
        edge.SetTwoSided(b2Vec2(left, 0.f), b2Vec2(right, 0.f));
        b2FixtureDef fixture;
        fixture.shape = &edge;
        fixture.friction = 0.8f;
        ground_->CreateFixture(&fixture);
    }
    void TearDown() override
    {
        for (TestActor* a : owned_) a->release();
        owned_.clear();
        if (hero_) RemoveHero();
        if (g_pGameinfo) g_pGameinfo->mUserInfo.mpHero = nullptr;
        if (layer_) {
            layer_->mvMonsters.clear();
            layer_->removeFromParent();
            layer_->release();
            layer_ = nullptr;
        }
        CBodyManager::Clear();
        ActorsFixture::TearDown();
    }
    // The account's hero, built from the player table and standing on the floor at x 0.
    void AddHero()
    {
        std::string error;
        hero_ = CHeroNew::create(1, error);
        ASSERT_TRUE(hero_);
        hero_->Attach(layer_, 1);
        hero_->SetPos(qe::Vec2(0, 65.5f));
        hero_->mfHp = hero_->mfHpMax = 500.f;
        g_pGameinfo->mUserInfo.mpHero = hero_;
    }
    void RemoveHero()
    {
        if (g_pGameinfo) {
            g_pGameinfo->mUserInfo.mpHero = nullptr;
            if (g_pGameinfo->mpUIGameLayer) CUIGameLayer::Detach(true);
        }
        if (hero_) hero_->release();
        hero_ = nullptr;
    }
    // An attached actor standing on the floor at x.
    TestActor* Spawn(float x, E_COBYTYPE kind = COBY_MONSTER, float y = 65.5f)
    {
        auto* a = new TestActor(kind);
        owned_.push_back(a);
        a->Attach(layer_, 1);
        a->SetPos(qe::Vec2(x, y));
        a->mfHp = a->mfHpMax = 1000.f;
        return a;
    }
    void Drop(TestActor* a)
    {
        owned_.erase(std::find(owned_.begin(), owned_.end(), a));
        a->release();
    }
    // One level frame as the level runs it: physics, bodies, actors, then the engine.
    void Step(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            layer_->StepPhysics(1.f / 60.f);
            for (TestActor* a : owned_)
                if (a->mpBody) a->Tick(a->mpBody, 1.f / 60.f);
            for (TestActor* a : owned_) a->Tick(1.f / 60.f);
            frames(1);
        }
    }

    CGameLayer* layer_ = nullptr;
    qe::Node* actors_ = nullptr;
    b2Body* ground_ = nullptr;
    // Holds one reference to each spawned actor.
    std::vector<TestActor*> owned_;
    CHeroNew* hero_ = nullptr;
};
