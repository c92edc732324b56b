#include "GameLayer.h"

#include <box2d/box2d.h>

#include "BodyManager.h"
#include "CollObject.h"

double CGameLayer::mdAccumulator = 0.0;

CGameLayer* CGameLayer::create()
{
    return qe::makeAutoreleased<CGameLayer>();
}

CGameLayer::CGameLayer()
{
    mpWorld = new b2World(b2Vec2(0.f, -40.f));
    mpWorld->SetAllowSleeping(true);
    mpWorld->SetContactListener(this);
    CBodyManager::mpWorld = mpWorld;
}

CGameLayer::~CGameLayer()
{
    ReleaseWorld();
}

bool CGameLayer::init()
{
    return qe::Layer::init();
}

void CGameLayer::onEnter()
{
    qe::Layer::onEnter();
}

void CGameLayer::onEnterTransitionDidFinish()
{
    qe::Layer::onEnterTransitionDidFinish();
}

void CGameLayer::onExit()
{
    ReleaseWorld();
    qe::Layer::onExit();
}

void CGameLayer::ReleaseWorld()
{
    if (!mpWorld)
        return;
    // The pool only ever holds bodies of the current world; forget ours before they go.
    for (auto it = CBodyManager::mmBodys.begin(); it != CBodyManager::mmBodys.end();) {
        if (it->second->GetWorld() == mpWorld)
            it = CBodyManager::mmBodys.erase(it);
        else
            ++it;
    }
    mpWorld->SetContactListener(nullptr);
    // The level objects of the map parse live on their bodies' user data; they go with
    // the world instead of leaking.
    for (b2Body* body = mpWorld->GetBodyList(); body; body = body->GetNext()) {
        CCollObject* object = CCollObject::FromBody(body);
        if (object && object->mbBodyOwned) {
            CCollObject::SetBodyObject(body, nullptr);
            object->release();
        }
    }
    delete mpWorld;
    if (CBodyManager::mpWorld == mpWorld)
        CBodyManager::mpWorld = nullptr;
    mpWorld = nullptr;
}

int CGameLayer::StepPhysics(float dt)
{
    const double step = 1.0 / 60.0;
    mdAccumulator += dt;
    // A long frame runs one step only: no burst of catching up.
    if (mdAccumulator > 1.0 / 12.0)
        mdAccumulator = step;
    int steps = 0;
    while (mdAccumulator >= step) {
        mdAccumulator -= step;
        if (mpWorld) {
            mpWorld->Step(kStep, 3, 2);
            mpWorld->ClearForces();
        }
        ++steps;
    }
    return steps;
}

void CGameLayer::BeginContact(b2Contact* contact)
{
    CCollObject::RouteContact(contact, CONTACT_BEGIN);
}

void CGameLayer::EndContact(b2Contact* contact)
{
    CCollObject::RouteContact(contact, CONTACT_END);
}

void CGameLayer::PreSolve(b2Contact* contact, const b2Manifold*)
{
    CCollObject::RouteContact(contact, CONTACT_PRESOLVE);
}
