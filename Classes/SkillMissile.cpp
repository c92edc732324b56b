/*
 * Fires three missiles on each trigger pull, for one sound and one round.
 */
#include "SkillMissile.h"

#include <cmath>

#include "ActionPlayer.h"
#include "Missile.h"
#include "engine/base/Random.h"

void CSkillMissile::OnFire(const qe::Vec2& firePoint, const qe::Vec2& direction)
{
    if (!mpOwner || !mpOwner->mpLayer) return;
    const float side = direction.x > 0.f ? 1.f : -1.f;
    for (int i = 0; i < 3; ++i) {
        // A random value of 0.5 gives 45 degrees, converted to radians for cos and sin.
        const float a = (30.f + 30.f * qe::Random::nextFloat()) / 57.29578f;
        OnLaunch(firePoint, qe::Vec2(std::cos(a) * side, std::sin(a)));
    }
    PlayFireSound();
    UpdateBullet(1);
}

void CSkillMissile::OnLaunch(const qe::Vec2& point, const qe::Vec2& direction)
{
    if (!mpOwner || !mpOwner->mpLayer) return;
    Shoot(new CMissile(point), point, direction);
}
