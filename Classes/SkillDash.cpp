#include "SkillDash.h"

#include <box2d/box2d.h>

#include <cmath>

#include "ActionPlayer.h"
#include "CEffect.h"
#include "SillNormal.h"
#include "Table.h"
#include "Units.h"
#include "engine/scene/Node.h"

CSkillDash::~CSkillDash()
{
    // The owner may be going with it: only the effect is put away.
    if (mpDashEffect) mpDashEffect->StopAnim(true);
}

void CSkillDash::ReadProperty(CTable* property)
{
    ReadHalfRanges(property, mfHalfRangeX, mfHalfRangeY);
    if (CField* f = property->FieldByName("fly_speed")) mfSpeed = f->AsFloat();
    if (CField* f = property->FieldByName("fly_distance")) mfDistance = f->AsFloat();
    const std::string effect =
        property->FieldByName("bullet_res") ? property->FieldByName("bullet_res")->AsString() : "";
    mstrDashEffect = effect.empty() ? std::string() : "ress/effect/" + effect + ".ccbi";
}

qe::Vec2 CSkillDash::WarnPoint() const
{
    // On the ground ahead, where the charge will run.
    if (!mpOwner) return qe::Vec2();
    const qe::Vec2 feet = mpOwner->GetFootPos();
    return qe::Vec2(feet.x + mpOwner->GetDir() * (mpOwner->mSize.x * 0.5f + 40.f), feet.y);
}

void CSkillDash::OnFire(const qe::Vec2&, const qe::Vec2& direction)
{
    // A charge runs to its end: a second pull meanwhile is no second charge.
    if (mnLeg > 0 || !mpOwner || !mpOwner->mpBody || mfSpeed <= 0.f) return;
    const bool flying = mpOwner->mpBody->GetType() == b2_kinematicBody;
    if (mpOwner->mpBody->GetType() == b2_staticBody) return;
    mStart = mpOwner->GetPos();
    mfLeft = mfDistance;
    if (flying) {
        const float len = std::sqrt(direction.x * direction.x + direction.y * direction.y);
        mDirection = len > 0.f ? qe::Vec2(direction.x / len, direction.y / len) : qe::Vec2(mpOwner->GetDir(), 0.f);
        // A swoop goes as far as the target stood, never past its reach.
        if (CActionPlayer* target = mpOwner->mpTarget) {
            const qe::Vec2 d = target->GetPos() - mStart;
            mfLeft = std::fmin(mfDistance, std::sqrt(d.x * d.x + d.y * d.y));
        }
    } else {
        mDirection = qe::Vec2(direction.x < 0.f ? -1.f : 1.f, 0.f);
    }
    mnLeg = 1;
    mbHit = false;
    if (!mstrDashEffect.empty()) {
        mpDashEffect = CCEffect::LoadFile(mstrDashEffect.c_str(), mpOwner->GetEffectLayer());
        if (mpDashEffect) {
            mpDashEffect->StartAtPos(mStart, true);
            mpDashEffect->mpNode->setScaleX(mDirection.x < 0.f ? -1.f : 1.f);
        }
    }
    PlayFireSound();
}

void CSkillDash::SetVelocity(const qe::Vec2& v) const
{
    b2Body* body = mpOwner ? mpOwner->mpBody : nullptr;
    if (!body) return;
    if (body->GetType() == b2_kinematicBody)
        body->SetLinearVelocity(ToMetres(v));
    else
        // A walker keeps falling as it falls.
        body->SetLinearVelocity(b2Vec2(ToMetres(v.x), body->GetLinearVelocity().y));
}

void CSkillDash::Tick(float dt)
{
    if (mnLeg <= 0) return;
    CActionPlayer* owner = mpOwner;
    if (!owner || !owner->mpBody || !owner->IsLiving()) {
        Halt();
        return;
    }
    const qe::Vec2 pos = owner->GetPos();
    if (mpDashEffect) mpDashEffect->mpNode->setPosition(pos);
    CActionPlayer* target = owner->mpTarget;
    if (!mbHit && target && target->IsLiving() && target->IsIntersect(pos, mfHalfRangeX, mfHalfRangeY)) {
        mbHit = true;
        PlayHitEffect(target->GetPos());
        PlayHitSound();
        DealHit(mnAttachment, mnCritRating, mfCritMultiple, mfDamage, target, pos, 0);
    }
    const bool walker = owner->mpBody->GetType() != b2_kinematicBody;
    // A wall turned the walker about: the charge ends against it.
    if (walker && owner->GetDir() * mDirection.x < 0.f) {
        Halt();
        return;
    }
    if (mfLeft <= 0.f) {
        if (walker || mnLeg == 2) {
            if (!walker) owner->SetPos(mStart);
            Halt();
            return;
        }
        // The swoop turns back the way it came.
        mnLeg = 2;
        const qe::Vec2 back = mStart - pos;
        const float len = std::sqrt(back.x * back.x + back.y * back.y);
        mfLeft = len;
        mDirection = len > 0.f ? qe::Vec2(back.x / len, back.y / len) : qe::Vec2();
    }
    const float step = std::fmin(mfSpeed * dt, mfLeft);
    mfLeft -= mfSpeed * dt;
    // The last step of a leg ends on its point: the velocity covers what is left.
    const float speed = dt > 0.f ? step / dt : 0.f;
    SetVelocity(qe::Vec2(mDirection.x * speed, mDirection.y * speed));
}

void CSkillDash::Halt()
{
    if (mnLeg > 0) SetVelocity(qe::Vec2());
    mnLeg = 0;
    mfLeft = 0.f;
    if (mpDashEffect) mpDashEffect->StopAnim(true);
    mpDashEffect = nullptr;
}

void CSkillDash::EndFire() { Halt(); }

void CSkillDash::EffectFiles(std::vector<std::string>& out) const
{
    CSkillBase::EffectFiles(out);
    if (!mstrDashEffect.empty()) out.push_back(mstrDashEffect);
}
