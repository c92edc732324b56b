/*
 * Runs a gun's reload as a timed effect: Attach checks that there is a magazine to spend, OnEnter
 * marks the owner and the item record as reloading, Tick refills the gun when the time is up, and
 * OnExit clears both marks.
 */
#include "FSM_ExChBullet.h"

#include "ActionPlayer.h"
#include "CEffect.h"
#include "engine/scene/Node.h"
#include "GameInfo.h"
#include "SkillAccCount.h"

bool CFSM_ExChBullet::Attach()
{
    if (!mpSkill) return false;
    if (mpSkill->IsUnlimitedReserve() || mpSkill->mnSpareMagazines > 0) return CFSM_Base::Attach();
    if (!mpSkill->mpItemInfo && g_pGameinfo) g_pGameinfo->ReserveUserEquip();
    return false;
}

void CFSM_ExChBullet::OnEnter()
{
    mpOwner->mbReloading = true;
    if (mpSkill->mpItemInfo) mpSkill->mpItemInfo->mbReloading = true;
    if (mpEffect || mstrEffectFile.empty()) return;
    mpEffect = CCEffect::LoadFile(mstrEffectFile.c_str(), mpOwner->GetEffectLayer());
    if (mpEffect) mpEffect->StartAtPos(mpOwner->GetHeadPos(), true);
}

void CFSM_ExChBullet::PlaceEffect()
{
    if (mpEffect) mpEffect->mpNode->setPosition(mpOwner->GetHeadPos());
}

void CFSM_ExChBullet::Tick(float dt)
{
    CFSM_Base* old = mpOld;
    if (mfTimeLeft > 0.f) {
        PlaceEffect();
        mfTimeLeft -= dt;
        if (mfTimeLeft <= 0.f) {
            CSkillAccCount* gun = mpSkill;
            // With mnCartridgeBullets 30 and 2 spare magazines, the gun ends at 30 bullets and 1
            // spare; rounds still loaded are not added.
            if (!gun->IsUnlimitedReserve()) --gun->mnSpareMagazines;
            gun->mnBullets = gun->mnCartridgeBullets;
            // RemoveSelf releases this state, so the owner and the gun are held in locals for the
            // call after it.
            CActionPlayer* owner = mpOwner;
            RemoveSelf();
            owner->UpdateBullet(gun);
        }
    }
    PassOn(old, dt);
}

void CFSM_ExChBullet::OnExit()
{
    CFSM_TimeEffect::OnExit();
    mpOwner->mbReloading = false;
    if (mpSkill && mpSkill->mpItemInfo) mpSkill->mpItemInfo->mbReloading = false;
}
