/*
 * Spends one kit to heal its owner and refreshes the health bar and the item display; without a
 * kit or an owner nothing happens.
 */
#include "MedicalKit.h"

#include <algorithm>

#include "ActionPlayer.h"
#include "CEffect.h"

void CMedicalKit::Apply()
{
    if (mnCount < 1 || !mpOwner) return;
    mpOwner->mfHp = std::min(mpOwner->mfHp + mfValue, mpOwner->mfHpMax);
    mpOwner->UpdateBloodBar();
    if (CCEffect* e = CCEffect::LoadFile("ress/effect/jiaxue_1.ccbi", mpOwner->GetEffectLayer()))
        e->StartAtPos(mpOwner->GetPos(), false);
    --mnCount;
    mpOwner->UpdateItems(this);
}
