// Level 101's first section built headless for the fight benchmarks: an unkillable hero, a
// gun that deals no damage and a coin emitter to feed the fight, with the level's own tick
// unscheduled so the benchmark drives it.
#pragma once

#include <box2d/box2d.h>

#include <cstdlib>
#include <memory>
#include <string>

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

// Open starts a backend that draws nothing, builds the level by running one engine frame and then
// takes the level's tick off the schedule. From there the caller steps physics, runs the tick and
// calls mainLoop itself, feeding the fight through gun and coins. Close may follow an Open that
// failed part way, since it tests gun and hero before using them. Count walks the world's body
// list, so it needs a layer from an Open that succeeded, with no Close since.
struct BenchLevel {
    static constexpr float kDt = 1.f / 60.f;

    std::unique_ptr<qe::Backend> backend;
    CGameLayer* layer = nullptr;
    CHeroNew* hero = nullptr;
    CSkillShot* gun = nullptr;
    CPinEmitter coins;

    bool Open(const char* coinEffect, std::string& error)
    {
        const char* res = std::getenv("QUOREL_RESOURCES");
        qe::FileUtils::instance().setResourceRoot(res ? res : QUOREL_DEFAULT_RESOURCES);
        qe::BackendConfig config;
        config.render = qe::RenderMode::None;
        backend = qe::Backend::create(config, error);
        if (!backend) return false;
        // Seeded before the hero and level are built, so draws from qe::Random during the build
        // start from the same state in each run.
        qe::Random::seed(7);
        qe::Director* d = qe::Director::getInstance();
        d->reset();
        g_pGameinfo->InitSceneInfo(101);
        g_pGameinfo->mfTimeLeft = 0.f;
        g_pGameinfo->mnKillTarget = 1 << 30;
        hero = CHeroNew::create(1, error);
        if (!hero) {
            error = "no hero";
            return false;
        }
        hero->mfHp = hero->mfHpMax = 1e9f;
        g_pGameinfo->mUserInfo.mpHero = hero;
        qe::Scene* scene = qe::Scene::create();
        layer = CGameLayer::create();
        scene->addChild(layer);
        d->runWithScene(scene);
        d->mainLoop(kDt);
        // The error is read after the first frame has run, and a level that failed to build is
        // given up before its tick is touched.
        if (!layer->GetBuildError().empty()) {
            error = layer->GetBuildError();
            return false;
        }
        // Without this, mainLoop would run the tick as well, beside the caller's own StepPhysics
        // and TickAfterPhysics.
        layer->unschedule(qe::scheduleFn(&CGameLayer::Tick));
        gun = new CSkillShot();
        gun->mpOwner = hero;
        gun->mfDamage = 0.f;
        gun->mfFlySpeed = 900.f;
        gun->mfFlyDistance = 450.f; // 30 frames of flight
        gun->mstrBulletEffect = "ress/effect/xuanyun.ccbi";
        gun->mstrHitEffect = "ress/effect/jiaodiyan.ccbi";
        coins.mpLayer = layer;
        coins.mnOwnerKind = COBY_MONSTER;
        coins.mstrCoinEffect = coinEffect;
        coins.mnMinCoins = coins.mnMaxCoins = 10;
        return true;
    }

    void Close()
    {
        if (gun) gun->release();
        gun = nullptr;
        qe::Director::getInstance()->reset();
        if (hero) {
            g_pGameinfo->mUserInfo.mpHero = nullptr;
            if (hero->mpLayer) hero->Detach();
            hero->release();
        }
        hero = nullptr;
        backend.reset();
    }

    // Coins or shots in the level's world.
    int Count(bool countCoins) const
    {
        int n = 0;
        for (b2Body* b = layer->GetWorld()->GetBodyList(); b; b = b->GetNext()) {
            CCollObject* o = CCollObject::FromBody(b);
            // dynamic_cast of a null pointer gives null, so a body with no object counts as
            // neither coin nor shot.
            if (countCoins ? dynamic_cast<CPinball*>(o) != nullptr : dynamic_cast<CBullet*>(o) != nullptr) ++n;
        }
        return n;
    }
};
