/*
 * Plays the death animation, hands back an AI owner's body during ticks, and calls Death once the
 * animation completes.
 */
#include "FSM_Died.h"

#include <box2d/box2d.h>

#include "ActionPlayer.h"
#include "BodyManager.h"
#include "GameInfo.h"
#include "GameLayer.h"

void CFSM_Died::OnEnter()
{
    // Any value but 1 picks kAnims[0], so the index stays in range.
    mpOwner->ActAnim(kAnims[mnDeathAnim == 1 ? 1 : 0], CompleteListener(), nullptr, false);
    mpOwner->HeroSound(SOUND_DEATH);
    mpOwner->HideBloodBar();
    mpOwner->UpdateAccResult();
}

void CFSM_Died::Tick(float)
{
    CActionPlayer* owner = mpOwner;
    if (!owner->mbAI || mbBodyReturned) return;
    // The corpse stops colliding at once and drops its coins while it falls.
    if (owner->mpBody && !CBodyManager::DeABody(owner->mpBody, int(owner->mSize.x), int(owner->mSize.y))) return;
    owner->mpBody = nullptr;
    // Set once DeABody returns true or the body was null, so later ticks produce no second coins.
    mbBodyReturned = true;
    owner->ProduceCoin();
}

void CFSM_Died::OnCompelete(int, int)
{
    CActionPlayer* owner = mpOwner;
    if (g_pGameinfo && owner == g_pGameinfo->mUserInfo.mpHero && owner->mpLayer)
        owner->mpLayer->SetStartPoint(mDeathPos);
    owner->Death();
}
