#include "Pinball.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <vector>

#include "ActionPlayer.h"
#include "BodyManager.h"
#include "CEffect.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "Units.h"
#include "engine/scene/ActionEase.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Node.h"

namespace {
// Coins on their way to the counter; a level that ends settles them.
std::vector<CPinball*>& FlyingCoins()
{
    static std::vector<CPinball*> coins;
    return coins;
}

std::vector<void*>& FreeCoins()
{
    // Never destroyed: the kept blocks stay reachable until the process ends.
    static auto* coins = new std::vector<void*>();
    return *coins;
}
} // namespace

void* CPinball::operator new(std::size_t size)
{
    auto& free = FreeCoins();
    if (size == sizeof(CPinball) && !free.empty()) {
        void* p = free.back();
        free.pop_back();
        return p;
    }
    return ::operator new(size);
}

void CPinball::operator delete(void* p, std::size_t size)
{
    if (!p) return;
    if (size == sizeof(CPinball) && FreeCoins().size() < 4096) {
        FreeCoins().push_back(p);
        return;
    }
    ::operator delete(p);
}

CPinball::~CPinball()
{
    auto& flying = FlyingCoins();
    flying.erase(std::remove(flying.begin(), flying.end(), this), flying.end());
    if (mpEffect) mpEffect->StopAnim(true);
    if (mpFlyEffect) {
        mpFlyEffect->mpNode->stopAllActions();
        mpFlyEffect->StopAnim(true);
    }
}

void CPinball::ReturnBody()
{
    if (mpBody && CBodyManager::DeABody(mpBody, kBodySize, kBodySize)) mpBody = nullptr;
}

void CPinball::OnHit(b2Contact*, CCollObject* other)
{
    if (other && other->mnCobyType == COBY_HERO) mbCollected = true;
}

void CPinball::OnThrough(b2Contact* contact, CCollObject* other)
{
    if (other && other->mnCobyType != COBY_FLOOR) contact->SetEnabled(false);
}

void CPinball::Tick(b2Body* body, float)
{
    const b2Vec2 p = body->GetPosition();
    const qe::Vec2 pos = ToPixels(p);
    if (mpEffect) mpEffect->mpNode->setPosition(pos);
    if (!mbCollected) return;
    if (g_pGameinfo) g_pGameinfo->PlaySound("ress/sound/chijb.mp3");
    mpBody = body;
    ReturnBody();
    if (mpEffect) {
        mpEffect->StopAnim(true);
        mpEffect = nullptr;
    }
    CGameLayer* level = g_pGameinfo ? g_pGameinfo->mpGameLayer : nullptr;
    qe::Node* overlay = g_pGameinfo ? g_pGameinfo->mpOverLayer : nullptr;
    mpFlyEffect = overlay ? CCEffect::LoadFile("ress/effect/jinbi_ui.ccbi", overlay) : nullptr;
    if (!mpFlyEffect) {
        OnCollCoin(nullptr);
        return;
    }
    mpFlyEffect->mpNode->setScale(0.5f);
    const qe::Vec2 screen = level ? pos + level->getPosition() : pos;
    mpFlyEffect->StartAtPos(screen, true);
    mpFlyEffect->mpNode->runAction(
        qe::Sequence::create(qe::EaseOut::create(qe::MoveTo::create(0.5f, qe::Vec2(340.f, 540.f)), 1.f),
                             qe::CallFunc::create(this, qe::callFn(&CPinball::FlyArrived))));
    FlyingCoins().push_back(this);
    // The call at the end of the flight holds the coin as well; OnCollCoin gives up the
    // reference the body held.
}

void CPinball::OnCollCoin(qe::Node*)
{
    CActionPlayer* hero = g_pGameinfo ? g_pGameinfo->mUserInfo.mpHero : nullptr;
    if (hero) hero->UpdateMoney(mnValue);
    EndFlight();
    release();
}

void CPinball::EndFlight()
{
    auto& flying = FlyingCoins();
    flying.erase(std::remove(flying.begin(), flying.end(), this), flying.end());
    if (mpFlyEffect) {
        mpFlyEffect->StopAnim(true);
        mpFlyEffect = nullptr;
    }
}

void CPinball::SettleFlights()
{
    // Copied: each coin leaves the list as it goes.
    const std::vector<CPinball*> flying = FlyingCoins();
    for (CPinball* coin : flying) {
        coin->retain(); // the flight's call lets go of it below
        if (coin->mpFlyEffect) coin->mpFlyEffect->mpNode->stopAllActions();
        coin->EndFlight();
        coin->release(); // the reference the body held
        coin->release();
    }
}

void CPinball::LandFlights()
{
    // Copied: each coin leaves the list as it lands.
    const std::vector<CPinball*> flying = FlyingCoins();
    for (CPinball* coin : flying) {
        coin->retain(); // the flight's call lets go of it below
        if (coin->mpFlyEffect) coin->mpFlyEffect->mpNode->stopAllActions();
        coin->OnCollCoin(nullptr); // gives up the reference the body held
        coin->release();
    }
}

void CPinball::OnDestory()
{
    if (mpEffect) {
        mpEffect->StopAnim(true);
        mpEffect = nullptr;
    }
    ReturnBody();
    release();
}
