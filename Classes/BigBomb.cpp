/*
 * Fires six shots from the owner's position, 60 degrees apart, and uses up one of the item's
 * count. Apply works out the directions, and OnLaunch gives each shot its settings, effects, body
 * and starting impulse. After that the shot is reached through its body, and its own Tick ends it.
 */
#include "BigBomb.h"

#include <box2d/box2d.h>

#include <cmath>

#include "ActionPlayer.h"
#include "BodyManager.h"
#include "Bullet.h"
#include "CEffect.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "SkillBase.h"
#include "Units.h"
#include "engine/scene/Node.h"

void CBigBomb::Apply()
{
    if (mnCount < 1 || !mpOwner) return;
    const qe::Vec2 p = mpOwner->GetPos();
    for (int i = 0; i < 6; ++i) {
        // Degrees to radians: i = 1 gives 60 / 57.29578, about 1.047.
        const float a = float(i) * 60.f / 57.29578f;
        OnLaunch(p, qe::Vec2(std::cos(a), std::sin(a)));
    }
    if (g_pGameinfo) g_pGameinfo->PlaySound("ress/sound/zidan_jiqiang.mp3");
    if (mpOwner->mpLayer) mpOwner->mpLayer->DoShakeCamera(7.f, 0.4f);
    --mnCount;
    mpOwner->UpdateItems(this);
}

void CBigBomb::OnLaunch(const qe::Vec2& point, const qe::Vec2& direction)
{
    if (!mpOwner || !mpOwner->mpLayer) return;
    constexpr int kRadius = 10;
    auto* shot = new CBullet(point);
    shot->mfRemainDistance = shot->mfFlyDistance = 1000.f;
    shot->mfFlySpeed = 800.f;
    shot->mfDamage = mfValue;
    shot->mnCritRating = 0;
    shot->mfCritMultiple = 0.f;
    // Must equal the radius given to TakeBody, because Finish pools the body under this key.
    shot->mnBodyKey = kRadius;
    shot->mnAttachment = ATTACH_PIERCE;
    shot->mnTargetKind = 3 - mpOwner->mnCobyType;
    shot->mstrHitEffect = "ress/effect/fire01_end.ccbi";
    shot->mpLayer = mpOwner->mpLayer;
    shot->mpOwner = mpOwner;
    qe::Node* parent = mpOwner->GetEffectLayer();
    shot->mpTrailEffect = CCEffect::LoadFile("ress/effect/fenghuang_tuowei.plist", parent);
    if (shot->mpTrailEffect) shot->mpTrailEffect->StartAtPos(point, false);
    shot->mpBulletEffect = CCEffect::LoadFile("ress/effect/fire03.ccbi", parent);
    if (shot->mpBulletEffect) {
        shot->Turn(direction);
        shot->mpBulletEffect->StartAtPos(point, true);
    }
    const int group = CCollObject::GroupOfKind(mpOwner->mnCobyType);
    b2Body* body = CBullet::TakeBody(kRadius, group, false);
    if (!body) {
        // Without a body no Tick would ever end the shot, so its effects and its one reference go
        // here.
        shot->Drop();
        return;
    }
    shot->mpBody = body;
    CCollObject::SetBodyObject(body, shot);
    body->SetEnabled(true);
    body->SetTransform(ToMetres(point), 0.f);
    body->SetLinearVelocity(b2Vec2(0.f, 0.f));
    // Impulse is mass times speed, so from rest the shot leaves at 800 pixels a second whatever
    // its mass.
    const float k = ToMetres(800.f) * body->GetMass();
    body->ApplyLinearImpulse(b2Vec2(direction.x * k, direction.y * k), body->GetWorldCenter(), true);
}
