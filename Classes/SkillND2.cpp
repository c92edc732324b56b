/*
 * Runs a timed attack on a phase counter that Tick advances: 0 is idle, phases 1 to 5 each fire a
 * shot upward, 6 is a pause, and 7 drops five strikes and ends the run. StartRun sets phase 1 and
 * Climb carries out phases 1 to 6. A pull during a run is stored, and EndRun takes it up once the
 * phase is back at 0.
 */
#include "SkillND2.h"

#include <box2d/box2d.h>

#include "ActionPlayer.h"
#include "CEffect.h"
#include "GameLayer.h"
#include "RayCastStaticCallback.h"
#include "Units.h"
#include "engine/base/Random.h"

void CSkillND2::OnFire(const qe::Vec2& firePoint, const qe::Vec2&)
{
    if (mnPhase > 0) {
        mbQueued = true;
        // One pull waits at most: a later one replaces the point of the earlier.
        mQueuedPoint = firePoint;
        return;
    }
    StartRun(firePoint);
}

void CSkillND2::StartRun(const qe::Vec2& firePoint)
{
    mFirePoint = mAimPoint = firePoint;
    mDirection = qe::Vec2(0.f, 1.f);
    mnPhase = 1;
    mfTimer = 0.f;
    PlayFireSound();
}

void CSkillND2::EndRun()
{
    if (!mbQueued) return;
    mbQueued = false;
    // The waiting pull is dropped when no rounds remain; with mnCartridgeBullets at 0 or less the
    // rounds are not looked at.
    if (mnCartridgeBullets <= 0 || mnBullets > 0) StartRun(mQueuedPoint);
}

bool CSkillND2::Climb()
{
    if (mnPhase >= 1 && mnPhase <= 5) {
        CSkillShot::OnFire(mFirePoint, mDirection);
        mfTimer = 0.2f;
        return true;
    }
    if (mnPhase == 6) {
        mfTimer = 1.5f;
        mDirection = qe::Vec2(0.f, -1.f);
        return true;
    }
    return false;
}

void CSkillND2::Strike()
{
    // The shot may take this skill out of use (a dry gun hands back): the owner is kept here.
    CActionPlayer* owner = mpOwner;
    CActionPlayer* target = owner ? owner->mpTarget : nullptr;
    if (!target || !owner->mpLayer) return;
    const qe::Vec2 t = target->GetPos();
    const float x = t.x + float(qe::Random::next() % 101 - 50);
    const qe::Vec2 start(x, t.y + 500.f);
    CSkillShot::OnFire(start, qe::Vec2(0.f, -1.f));
    // Where it lands: the first static body below; without one, the owner's height.
    qe::Vec2 marker(x, owner->GetPos().y);
    if (b2World* world = owner->mpLayer->GetWorld()) {
        CRayCastStaticCallback ray;
        world->RayCast(&ray, ToMetres(start), b2Vec2(ToMetres(x), 0.f));
        if (ray.mbHit) marker = ToPixels(ray.mHitPoint);
    }
    if (CCEffect* e = CCEffect::LoadFile("ress/effect/particle_boss_niaode_yujing.ccbi", owner->GetEffectLayer()))
        e->StartAtPos(marker, false);
}

void CSkillND2::Tick(float dt)
{
    if (mnPhase <= 0) return;
    if (mfTimer > 0.f) {
        // The tick that uses up the timer still returns, so the next step falls on the tick after
        // it.
        mfTimer -= dt;
        return;
    }
    if (!Climb() && mnPhase == 7) {
        for (int i = 0; i < 5; ++i) Strike();
        // The increment below turns -1 into 0, the value on which Tick calls EndRun.
        mnPhase = -1;
        mfTimer = 0.f;
    }
    if (++mnPhase == 0) EndRun();
}
