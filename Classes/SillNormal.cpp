/*
 * Hits the owner's one target if it is in reach; a miss does nothing at all, not even the fire
 * sound.
 */
#include "SillNormal.h"

#include "ActionPlayer.h"
#include "Table.h"

// A missing field leaves the caller's value as it was; a "hit_range_x" of 120 gives 60.
void ReadHalfRanges(CTable* property, float& halfX, float& halfY)
{
    if (CField* f = property->FieldByName("hit_range_x")) halfX = f->AsFloat() * 0.5f;
    if (CField* f = property->FieldByName("hit_range_y")) halfY = f->AsFloat() * 0.5f;
}

void CSillNormal::ReadProperty(CTable* property) { ReadHalfRanges(property, mfHalfRangeX, mfHalfRangeY); }

void CSillNormal::OnFire(const qe::Vec2& firePoint, const qe::Vec2&)
{
    CActionPlayer* target = mpOwner ? mpOwner->mpTarget : nullptr;
    if (!target || !target->IsIntersect(firePoint, mfHalfRangeX, mfHalfRangeY)) return;
    PlayHitEffect(StrikePoint(firePoint, mfHalfRangeX, mfHalfRangeY, target));
    PlayHitSound();
    target->BeAttack(mfDamage, 0, 0);
    PlayFireSound();
}
