/*
 * Throws a burst of coins from a point, with an effect and a camera shake. Each coin joins a Box2D
 * body, an effect and a CPinball; the body comes from CBodyManager's stock if it has one of that
 * size, otherwise it is built here. Both kinds get the owner's collision group before they are
 * enabled, placed and pushed.
 */
#include "PinEmitter.h"

#include <box2d/box2d.h>

#include <cmath>

#include "BodyManager.h"
#include "CEffect.h"
#include "GameLayer.h"
#include "Pinball.h"
#include "Units.h"
#include "engine/base/Random.h"
#include "engine/scene/Node.h"
#include "engine/ui/AnimationManager.h"

void CPinEmitter::OnFire(const qe::Vec2& point)
{
    if (!mpLayer) return;
    if (!mstrBurstEffect.empty())
        if (CCEffect* e = CCEffect::LoadFile(mstrBurstEffect.c_str(), mpLayer->GetActorLayer()))
            e->StartAtPos(point, false);
    mpLayer->DoShakeCamera(7.f, 0.4f);
    if (mstrCoinEffect.empty()) return;
    // A maximum below the minimum drops the minimum.
    const int spread = mnMaxCoins >= mnMinCoins ? mnMaxCoins - mnMinCoins + 1 : 1;
    // With a minimum of 2 and a maximum of 5, spread is 4; a draw of 7 leaves 3, so 5 coins drop.
    const int n = mnMinCoins + qe::Random::next() % spread;
    const int group = CCollObject::GroupOfKind(mnOwnerKind);
    const int size = CPinball::kBodySize;
    for (int i = 0; i < n; ++i) {
        CCEffect* effect = CCEffect::LoadFile(mstrCoinEffect.c_str(), mpLayer);
        if (!effect) return;
        b2Body* body = CBodyManager::GetABody(size, size);
        if (body) {
            // A reused body may carry the group of an earlier owner, so each of its fixtures is
            // given this one's.
            for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
                b2Filter filter = f->GetFilterData();
                filter.groupIndex = int16(group);
                f->SetFilterData(filter);
            }
        } else {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.allowSleep = false;
            def.enabled = false;
            body = CBodyManager::CreateBody(&def);
            if (!body) {
                // The effect was loaded before the body, so it has to be stopped on this way out.
                effect->StopAnim(true);
                return;
            }
            b2PolygonShape box;
            // SetAsBox takes half sizes, so the box is 0.6875 m a side. mnBodyKey files the body
            // under kBodySize, so the two have to change together.
            box.SetAsBox(0.34375f, 0.34375f);
            b2FixtureDef fixture;
            fixture.shape = &box;
            fixture.friction = 1.f;
            fixture.restitution = 0.5f;
            fixture.density = 0.5f;
            fixture.filter.groupIndex = int16(group);
            body->CreateFixture(&fixture);
        }
        auto* coin = new CPinball(mnCoinValue);
        coin->mpEffect = effect;
        coin->mnBodyKey = CBodyManager::SizeKey(size, size);
        coin->mpBody = body;
        effect->mpNode->setScale(0.5f);
        effect->StartAtPos(point, false);
        // The coin lives as long as its animation.
        if (effect->mpAnimMgr) effect->mpAnimMgr->setCompletedCallback(coin, qe::callFn(&CPinball::OnDestory));
        effect->Hold();
        CCollObject::SetBodyObject(body, coin);
        body->SetEnabled(true);
        const float angle = qe::Random::nextFloat() * 360.f / 57.29578f;
        body->SetTransform(ToMetres(point), angle);
        // A reused body may still be moving, and the impulse below would add to that motion.
        body->SetLinearVelocity(b2Vec2(0.f, 0.f));
        body->SetAngularVelocity(0.f);
        // Draws from 0 to 1 give 60 to 120 degrees, in radians, so coins always start upwards.
        // With both draws at 0.5, g is 90 degrees and l is 2.7, an impulse of about (0, 4.05).
        const float g = (60.f + 60.f * qe::Random::nextFloat()) / 57.29578f;
        const float l = (6.f + 6.f * qe::Random::nextFloat()) * 0.3f;
        body->ApplyLinearImpulse(b2Vec2(l * std::cos(g) * 1.3f, l * std::sin(g) * 1.5f), body->GetWorldCenter(), true);
    }
}
