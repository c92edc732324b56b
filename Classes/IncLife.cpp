/*
 * Computes maximum health from the stored base, so repeated calls do not stack, and refills it.
 */
#include "IncLife.h"

#include "ActionPlayer.h"
#include "GameInfo.h"

void CIncLife::Apply()
{
    if (!mpOwner || !g_pGameinfo) return;
    mpOwner->mfHpMax = float(g_pGameinfo->mUserInfo.mnHpMax) + mfValue;
    mpOwner->mfHp = mpOwner->mfHpMax;
}
