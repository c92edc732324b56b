/*
 * Fires a projectile in two stages that derived skills can use apart. Prepare copies the skill's
 * numbers into the bullet and starts its effects; Launch gives it a physics body and its velocity.
 * Shoot joins the two for straight flight, and OnFire adds the sound and the round spent. Speeds
 * are kept in pixels and turned into metres just before Launch.
 */
#include "SkillShot.h"

#include <box2d/box2d.h>

#include "ActionPlayer.h"
#include "BodyManager.h"
#include "Bullet.h"
#include "CEffect.h"
#include "Table.h"
#include "Units.h"

namespace {
std::string Text(CTable* table, const char* column)
{
    CField* field = table->FieldByName(column);
    return field ? field->AsString() : "";
}
} // namespace

// A missing number column leaves the member's present value, while a missing or empty resource
// column clears the effect's path.
void CSkillShot::ReadProperty(CTable* property)
{
    const std::string bullet = Text(property, "bullet_res");
    mstrBulletEffect = bullet.empty() ? std::string() : "ress/effect/" + bullet + ".ccbi";
    const std::string trail = Text(property, "trail_res");
    mstrTrailEffect = trail.empty() ? std::string() : "ress/effect/" + trail + ".plist";
    // The column holds a full width and the body needs a radius; the half is cut to a whole
    // number, so 25 gives 12.
    if (CField* f = property->FieldByName("hit_range_x")) mnBulletRadius = int(f->AsFloat() * 0.5f);
    if (CField* f = property->FieldByName("fly_speed")) mfFlySpeed = f->AsFloat();
    if (CField* f = property->FieldByName("fly_distance")) mfFlyDistance = f->AsFloat();
}

void CSkillShot::PreLoadRes()
{
    if (!mpOwner || mstrBulletEffect.empty()) return;
    if (CCEffect* e = CCEffect::LoadFile(mstrBulletEffect.c_str(), mpOwner->GetEffectLayer())) e->StopAnim(true);
}

void CSkillShot::Prepare(CBullet* bullet, const qe::Vec2& firePoint, const qe::Vec2& direction) const
{
    bullet->mfRemainDistance = bullet->mfFlyDistance = mfFlyDistance;
    bullet->mfFlySpeed = mfFlySpeed;
    bullet->mfDamage = mfDamage;
    bullet->mnBodyKey = mnBulletRadius;
    bullet->mnCritRating = mnCritRating;
    bullet->mfCritMultiple = mfCritMultiple;
    bullet->mnAttachment = mnAttachment;
    // Swaps kinds 1 and 2, so that a bullet looks for the side opposite its owner.
    bullet->mnTargetKind = 3 - mpOwner->mnCobyType;
    bullet->mstrHitEffect = CBullet::Intern(mstrHitEffect);
    bullet->mstrHitSound = CBullet::Intern(mstrHitSound);
    bullet->mpLayer = mpOwner->mpLayer;
    bullet->mpOwner = mpOwner;
    qe::Node* parent = mpOwner->GetEffectLayer();
    if (!mstrTrailEffect.empty()) {
        bullet->mpTrailEffect = CCEffect::LoadFile(mstrTrailEffect.c_str(), parent);
        if (bullet->mpTrailEffect) bullet->mpTrailEffect->StartAtPos(firePoint, false);
    }
    bullet->mpBulletEffect = CCEffect::LoadFile(mstrBulletEffect.c_str(), parent);
    if (bullet->mpBulletEffect) {
        bullet->Turn(direction);
        bullet->mpBulletEffect->StartAtPos(firePoint, true);
    }
}

bool CSkillShot::Launch(CBullet* bullet, const qe::Vec2& firePoint, const qe::Vec2& velocity, bool gravity) const
{
    const int group = CCollObject::GroupOfKind(mpOwner->mnCobyType);
    b2Body* body = CBullet::TakeBody(mnBulletRadius, group, gravity);
    if (!body) {
        // With no body the bullet cannot fly, so it is given up here and callers need not clean up
        // after false.
        bullet->Drop();
        return false;
    }
    bullet->mpBody = body;
    CCollObject::SetBodyObject(body, bullet);
    body->SetEnabled(true);
    body->SetTransform(ToMetres(firePoint), 0.f);
    // A pooled body may still carry motion from its last flight. The impulse adds to the present
    // velocity, so it gives exactly the wanted one only from rest: for mass 2 and velocity 5 the
    // impulse is 10, which yields 5 again. Applied at the centre of mass, it adds no spin.
    body->SetLinearVelocity(b2Vec2(0.f, 0.f));
    body->SetAngularVelocity(0.f);
    const float mass = body->GetMass();
    body->ApplyLinearImpulse(b2Vec2(velocity.x * mass, velocity.y * mass), body->GetWorldCenter(), true);
    return true;
}

bool CSkillShot::Shoot(CBullet* bullet, const qe::Vec2& firePoint, const qe::Vec2& direction) const
{
    Prepare(bullet, firePoint, direction);
    const float v = ToMetres(mfFlySpeed);
    return Launch(bullet, firePoint, qe::Vec2(direction.x * v, direction.y * v), false);
}

void CSkillShot::OnFire(const qe::Vec2& firePoint, const qe::Vec2& direction)
{
    // Prepare and Launch use mpOwner without a test, so a method that fires must check it first.
    if (!mpOwner || !mpOwner->mpLayer) return;
    Shoot(new CBullet(firePoint), firePoint, direction);
    PlayFireSound();
    UpdateBullet(1);
}

void CSkillShot::EffectFiles(std::vector<std::string>& out) const
{
    CSkillBase::EffectFiles(out);
    for (const std::string* file : {&mstrBulletEffect, &mstrTrailEffect})
        if (!file->empty()) out.push_back(*file);
}
