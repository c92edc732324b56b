/*
 * Strikes the living monsters around the fire point, whatever the direction, and plays the fire
 * sound even when none is hit.
 */
#include "SillKnife1.h"

#include <cmath>

#include "ActionPlayer.h"
#include "GameLayer.h"

void CSillKnife1::OnFire(const qe::Vec2& firePoint, const qe::Vec2&)
{
    if (!mpOwner) return;
    if (CGameLayer* level = mpOwner->mpLayer) {
        std::vector<CActionPlayer*>& monsters = level->GetMonsters();
        // An index: a killing blow may change the list.
        for (size_t i = 0; i < monsters.size(); ++i) {
            CActionPlayer* m = monsters[i];
            if (!m || !m->IsLiving()) continue;
            const qe::Vec2 d = m->GetPos() - firePoint;
            // Two boxes meet when their centres are no farther apart than their half sizes
            // together: with a half range of 100, a monster 40 wide is reached up to 120 away.
            if (std::fabs(d.x) > mfHalfRangeX + m->mSize.x * 0.5f || std::fabs(d.y) > mfHalfRangeY + m->mSize.y * 0.5f)
                continue;
            PlayHitEffect(StrikePoint(firePoint, mfHalfRangeX, mfHalfRangeY, m));
            PlayHitSound();
            DealHit(mnAttachment, mnCritRating, mfCritMultiple, mfDamage, m, firePoint, 1);
        }
    }
    PlayFireSound();
}
