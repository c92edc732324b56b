/*
 * Throws one grenade through the base class's Prepare and Launch, with gravity on and a random
 * speed factor.
 */
#include "SkillParabola.h"

#include <cmath>

#include "ActionPlayer.h"
#include "Bullet.h"
#include "Units.h"
#include "engine/base/Random.h"

void CSkillParabola::OnFire(const qe::Vec2& firePoint, const qe::Vec2& direction)
{
    if (!mpOwner || !mpOwner->mpLayer) return;
    auto* grenade = new CBullet(firePoint);
    Prepare(grenade, firePoint, direction);
    const float factor = 0.9f + 0.4f * qe::Random::nextFloat();
    const float k = ToMetres(factor * mfFlySpeed);
    // The height of the aim is ignored: direction (-0.6, 0.8) gives velocity (-0.6k, 0.6k).
    Launch(grenade, firePoint, qe::Vec2(k * direction.x, k * std::fabs(direction.x)), true);
    PlayFireSound();
    UpdateBullet(1);
}
