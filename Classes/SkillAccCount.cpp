/*
 * Keeps a skill's ammunition as spare magazines plus loaded rounds. UpdateBullet spends rounds
 * and, like CanFire on an empty magazine, calls StartReload to attach the reload state to the
 * owner. With a magazine size of 0 or less nothing is counted and CanFire lets each shot through.
 */
#include "SkillAccCount.h"

#include "ActionPlayer.h"
#include "FSM_ExChBullet.h"
#include "GameInfo.h"

bool CSkillAccCount::IsUnlimitedReserve() const { return mpItemInfo && mpItemInfo->mnLevel >= mpItemInfo->mnMaxLevel; }

void CSkillAccCount::SetStock(int stock)
{
    if (mnCartridgeBullets <= 0) return;
    if (stock < 0) stock = 0;
    mnSpareMagazines = stock / mnCartridgeBullets;
    mnBullets = stock % mnCartridgeBullets;
    // An exact multiple would leave the gun empty, so one magazine is loaded: with 30 to a
    // magazine, a stock of 60 splits into 2 and 0, then becomes 1 spare and 30 loaded.
    if (mnBullets == 0 && mnSpareMagazines > 0) {
        --mnSpareMagazines;
        mnBullets = mnCartridgeBullets;
    }
}

bool CSkillAccCount::StartReload()
{
    if (!mpOwner) return false;
    const bool canReload = IsUnlimitedReserve() || mnSpareMagazines > 0;
    if (canReload) mbHandedBack = false;
    // A record-less gun with nothing left hands the HUD back once per dry spell.
    if (!canReload && !mpItemInfo) {
        if (mbHandedBack) return false;
        mbHandedBack = true;
    }
    const bool started = CFSM_ExChBullet(mpOwner, "ress/effect/huanzidan.ccbi", 3.f, this).Attach();
    if (started && canReload) mpOwner->HeroSound(SOUND_RELOAD);
    return started;
}

bool CSkillAccCount::CanFire()
{
    if (mnCartridgeBullets <= 0 || mnBullets > 0) return true;
    StartReload();
    return false;
}

void CSkillAccCount::UpdateBullet(int used)
{
    if (mnCartridgeBullets <= 0) return;
    mnBullets -= used;
    if (mnBullets > 0) {
        if (mpOwner) mpOwner->UpdateBullet(this);
        return;
    }
    mnBullets = 0;
    if (mpOwner) mpOwner->UpdateBullet(this);
    StartReload();
}

void CSkillAccCount::SubmitBullet()
{
    if (mpItemInfo && mnCartridgeBullets > 0) mpItemInfo->mnCount = GetStock();
}
