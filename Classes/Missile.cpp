/*
 * Steers a homing shot each tick and lets it collide with its target alone. Tick drops a target
 * that has died or left the level, turns the body toward a living one, or looks for a new one;
 * OnThrough and OnHit then compare contacts against that same mpTarget.
 */
#include "Missile.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "ActionPlayer.h"
#include "CEffect.h"
#include "GameLayer.h"
#include "Units.h"
#include "engine/scene/Node.h"

namespace {
// Whether `target` is still one of the level's monsters or its hero: a missile's target
// may have been released since the last tick.
bool StillThere(CGameLayer* level, CActionPlayer* target)
{
    if (!level || !target) return false;
    if (level->GetHero() == target) return true;
    const std::vector<CActionPlayer*>& monsters = level->GetMonsters();
    return std::find(monsters.begin(), monsters.end(), target) != monsters.end();
}
} // namespace

void CMissile::Tick(b2Body* body, float)
{
    const qe::Vec2 pos = Follow(body);
    if (mnState == STATE_FINISHED) {
        Finish(body);
        return;
    }
    // A remaining distance of -999 or less is exempt from expiry.
    if (mfRemainDistance > -999.f && mfRemainDistance <= 0.f) {
        Expire(body);
        return;
    }
    if (mpTarget && !StillThere(mpLayer, mpTarget)) mpTarget = nullptr;
    if (mpTarget) {
        if (mpTarget->IsLiving())
            RotateBody(body);
        else
            mpTarget = nullptr;
    } else if (mfFlyDistance - mfRemainDistance > 100.f && mpOwner && StillThere(mpLayer, mpOwner)) {
        // With a range of 600 and 480 left, 120 has been flown, so the search is made with 420.
        mpTarget = mpOwner->GetNearestEnemy(pos, 0.7f * mfFlyDistance);
    }
}

void CMissile::RotateBody(b2Body* body)
{
    const b2Vec2 v = body->GetLinearVelocity();
    const b2Vec2 p = body->GetPosition();
    const qe::Vec2 t = mpTarget->GetPos() - ToPixels(p);
    const float cross = v.x * t.y - v.y * t.x;
    const float dot = v.x * t.x + v.y * t.y;
    // Velocity is in metres and the offset in pixels, but only the angle between them counts. A
    // target at a right angle, 1.57 radians off, turns the shot by 0.2 this tick.
    float angle = std::fabs(std::atan2(cross, dot));
    angle = std::min(angle, 0.2f);
    if (cross < 0.f) angle = -angle;
    const float c = std::cos(angle), s = std::sin(angle);
    b2Vec2 u(v.x * c - v.y * s, v.x * s + v.y * c);
    const float speed = v.Length();
    if (u.Length() >= 0.00000012f) u.Normalize();
    Turn(qe::Vec2(u.x, u.y));
    body->SetLinearVelocity(b2Vec2(u.x * speed, u.y * speed));
    // Comes after SetLinearVelocity, which would overwrite it.
    body->ApplyLinearImpulse(b2Vec2(0.002f * u.x, 0.002f * u.y), body->GetWorldCenter(), true);
}

void CMissile::OnThrough(b2Contact* contact, CCollObject* other)
{
    // Disabling lasts for one Box2D step, so it has to be repeated while the bodies touch.
    if (!other || other != mpTarget) contact->SetEnabled(false);
}

void CMissile::OnHit(b2Contact* contact, CCollObject* other)
{
    if (mnState == STATE_FINISHED || !other || other != mpTarget) return;
    const qe::Vec2 point = ContactPoint(contact);
    PlayHit(point);
    Strike(other, point);
    Stop();
}
