/*
 * Models a shock wave as one radius that grows from the point where the owner stood on firing.
 * OnFire records that origin and resets the state; Tick grows the radius, moves the two effects to
 * either side of the origin and tests the owner's target. The hit test reads the radius and not
 * the effects, so a wave whose effects did not load still hits. Reaching the full distance, or
 * EndFire, stops the run.
 */
#include "SkillQuake.h"

#include <cmath>

#include "ActionPlayer.h"
#include "CEffect.h"
#include "GameLayer.h"
#include "Table.h"
#include "engine/scene/Node.h"

namespace {
constexpr float kShakeMagnitude = 6.f;
constexpr float kShakeTime = 0.35f;
} // namespace

CSkillQuake::~CSkillQuake() { StopWaves(); }

void CSkillQuake::ReadProperty(CTable* property)
{
    if (CField* f = property->FieldByName("hit_range_x")) mfBand = f->AsFloat();
    if (CField* f = property->FieldByName("hit_range_y")) mfReach = f->AsFloat();
    if (CField* f = property->FieldByName("fly_speed")) mfSpeed = f->AsFloat();
    if (CField* f = property->FieldByName("fly_distance")) mfDistance = f->AsFloat();
    const std::string effect =
        property->FieldByName("bullet_res") ? property->FieldByName("bullet_res")->AsString() : "";
    mstrWaveEffect = effect.empty() ? std::string() : "ress/effect/" + effect + ".ccbi";
}

qe::Vec2 CSkillQuake::WarnPoint() const { return mpOwner ? mpOwner->GetFootPos() : qe::Vec2(); }

void CSkillQuake::OnFire(const qe::Vec2&, const qe::Vec2&)
{
    // At speed 0 the radius would never reach a positive distance, and IsBusy would stay true.
    if (!mpOwner || !mpOwner->mpLayer || mfSpeed <= 0.f) return;
    // A new pound restarts the wave, so the old effects are stopped before their pointers are
    // overwritten.
    StopWaves();
    mOrigin = mpOwner->GetFootPos();
    mfRadius = 0.f;
    mbHit = false;
    mbRunning = true;
    if (!mstrWaveEffect.empty())
        for (int i = 0; i < 2; ++i) {
            mpWaves[i] = CCEffect::LoadFile(mstrWaveEffect.c_str(), mpOwner->GetEffectLayer());
            if (!mpWaves[i]) continue;
            mpWaves[i]->StartAtPos(mOrigin, true);
            // Drawn running right: the left wave is its mirror.
            mpWaves[i]->mpNode->setScaleX(i == 0 ? 1.f : -1.f);
        }
    mpOwner->mpLayer->DoShakeCamera(kShakeMagnitude, kShakeTime);
    PlayFireSound();
}

void CSkillQuake::Tick(float dt)
{
    if (!mbRunning) return;
    const float before = mfRadius;
    mfRadius = std::fmin(mfRadius + mfSpeed * dt, mfDistance);
    for (int i = 0; i < 2; ++i)
        if (mpWaves[i]) mpWaves[i]->mpNode->setPosition(mOrigin.x + (i == 0 ? mfRadius : -mfRadius), mOrigin.y);
    CActionPlayer* target = mpOwner ? mpOwner->mpTarget : nullptr;
    if (!mbHit && target && target->IsLiving()) {
        // The near edge of the target's box, and its feet against the ground the waves run on.
        const float edge = std::fmax(0.f, std::fabs(target->GetPos().x - mOrigin.x) - target->mSize.x * 0.5f);
        const float feet = target->GetFootPos().y - mOrigin.y;
        // With the radius going from 100 to 110 and a band of 60, edges from 50 to 110 are hit. In
        // a long step, 100 to 180, the lower bound is 100 and not 120, so no target is skipped
        // between two ticks.
        const bool front = edge <= mfRadius && edge >= std::fmin(before, mfRadius - mfBand);
        if (front && std::fabs(feet) <= mfReach) {
            mbHit = true;
            const qe::Vec2 at(target->GetPos().x, mOrigin.y);
            PlayHitEffect(at);
            PlayHitSound();
            DealHit(mnAttachment, mnCritRating, mfCritMultiple, mfDamage, target, at, 0);
        }
    }
    // Tested after the hit, so the step that reaches the full distance can still strike.
    if (mfRadius >= mfDistance) {
        mbRunning = false;
        StopWaves();
    }
}

void CSkillQuake::EndFire()
{
    mbRunning = false;
    StopWaves();
}

void CSkillQuake::StopWaves()
{
    for (CCEffect*& wave : mpWaves) {
        if (wave) wave->StopAnim(true);
        // Clearing the pointer lets Tick, EndFire and the destructor each call this without
        // stopping an effect twice.
        wave = nullptr;
    }
}

void CSkillQuake::EffectFiles(std::vector<std::string>& out) const
{
    CSkillBase::EffectFiles(out);
    if (!mstrWaveEffect.empty()) out.push_back(mstrWaveEffect);
}
