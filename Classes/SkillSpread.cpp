/*
 * Fires several bullets through Shoot in one call, each at its own angle, with one sound and one
 * round spent for all.
 */
#include "SkillSpread.h"

#include <cmath>

#include "ActionPlayer.h"
#include "Bullet.h"
#include "Table.h"

void CSkillSpread::ReadProperty(CTable* property)
{
    CSkillShot::ReadProperty(property);
    // A count of 0 or less becomes 1, so a volley has at least one bullet.
    if (CField* f = property->FieldByName("shot_count")) mnShotCount = f->AsInt() > 0 ? f->AsInt() : 1;
    if (CField* f = property->FieldByName("spread_angle")) mfSpreadAngle = f->AsFloat();
}

void CSkillSpread::OnFire(const qe::Vec2& firePoint, const qe::Vec2& direction)
{
    if (!mpOwner || !mpOwner->mpLayer) return;
    const float centre = std::atan2(direction.y, direction.x);
    const float spread = mfSpreadAngle / 57.29578f;
    // Three shots over 30 degrees leave at -15, 0 and +15 degrees from the centre.
    for (int i = 0; i < mnShotCount; ++i) {
        // One shot goes straight along the line; more share the fan edge to edge.
        const float a = mnShotCount > 1 ? centre - spread * 0.5f + spread * float(i) / float(mnShotCount - 1) : centre;
        Shoot(new CBullet(firePoint), firePoint, qe::Vec2(std::cos(a), std::sin(a)));
    }
    PlayFireSound();
    UpdateBullet(1);
}
