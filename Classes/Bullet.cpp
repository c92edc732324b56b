/*
 * Carries a shot from launch until its body returns to the pool. The contact handlers deal the hit
 * and leave the outcome in mnState; Tick later acts on it, retiring the shot or sending it back,
 * and also moves the effects and counts the range. The split is needed because a body cannot be
 * pooled inside a physics step. Freed shot memory, names and bodies are all kept for reuse.
 */
#include "Bullet.h"

#include <box2d/box2d.h>

#include <cmath>
#include <set>
#include <vector>

#include "ActionPlayer.h"
#include "BodyManager.h"
#include "CEffect.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "SkillBase.h"
#include "Units.h"
#include "engine/scene/Node.h"

namespace {
// Freed shot memory by size (bullets and missiles), reused by the next shot.
std::vector<std::pair<std::size_t, void*>>& FreeShots()
{
    // Never destroyed: the kept blocks stay reachable until the process ends.
    static auto* shots = new std::vector<std::pair<std::size_t, void*>>();
    return *shots;
}
} // namespace

void* CBullet::operator new(std::size_t size)
{
    auto& free = FreeShots();
    for (size_t i = free.size(); i-- > 0;) {
        if (free[i].first == size) {
            void* p = free[i].second;
            // Order does not matter here, so the last entry fills the gap and nothing has to
            // shift.
            free[i] = free.back();
            free.pop_back();
            return p;
        }
    }
    return ::operator new(size);
}

// The destructor is virtual, so size is that of the object's real class, the same figure operator
// new was given.
void CBullet::operator delete(void* p, std::size_t size)
{
    if (!p) return;
    auto& free = FreeShots();
    // The list grows to the most shots ever in flight at once, and stays.
    if (free.size() < 4096) {
        free.emplace_back(size, p);
        return;
    }
    ::operator delete(p);
}

// Set nodes never move, so a returned pointer stays valid however many names are added later.
const char* CBullet::Intern(const std::string& name)
{
    if (name.empty()) return "";
    static std::set<std::string, std::less<>> names;
    auto it = names.find(name);
    if (it == names.end()) it = names.insert(name).first;
    return it->c_str();
}

CBullet::CBullet(const qe::Vec2& firePoint) : CCollObject(COBY_SHOT), mLastPos(firePoint)
{
    // The world gives it up with its bodies when the level closes mid-flight.
    mbBodyOwned = true;
}

CBullet::~CBullet() { StopEffects(); }

qe::Node* CBullet::EffectParent() const
{
    if (mpLayer && mpLayer->GetActorLayer()) return mpLayer->GetActorLayer();
    return mpBulletEffect ? mpBulletEffect->mpNode->getParent() : nullptr;
}

// Past 90 degrees either way the picture would stand on its head, so it is mirrored: a rotation of
// 120 gives scaleY -1, one of 45 gives 1.
void CBullet::Turn(const qe::Vec2& direction)
{
    if (!mpBulletEffect) return;
    const float rotation = EffectRotation(direction);
    mpBulletEffect->mpNode->setRotation(rotation);
    mpBulletEffect->mpNode->setScaleY(rotation >= -90.f && rotation <= 90.f ? 1.f : -1.f);
}

void CBullet::StopEffects()
{
    if (mpBulletEffect) mpBulletEffect->StopAnim(true);
    if (mpTrailEffect) mpTrailEffect->StopAnim(true);
    // A stopped effect may be handed to another user from the cache, so the pointers must go. This
    // also makes a second call, such as the destructor's, do nothing.
    mpBulletEffect = mpTrailEffect = nullptr;
}

void CBullet::Drop()
{
    StopEffects();
    release();
}

qe::Vec2 CBullet::Follow(b2Body* body)
{
    const b2Vec2 p = body->GetPosition();
    const qe::Vec2 pos = ToPixels(p);
    if (mpBulletEffect) mpBulletEffect->mpNode->setPosition(pos);
    if (mpTrailEffect) mpTrailEffect->mpNode->setPosition(pos);
    // The default of -999 never enters here, so such a shot has no range limit. With 5 pixels left
    // and 13 flown, the rest becomes -8 and Tick expires the shot.
    if (mfRemainDistance > 0.f) {
        const qe::Vec2 d = pos - mLastPos;
        mfRemainDistance -= std::sqrt(d.x * d.x + d.y * d.y);
        mLastPos = pos;
    }
    return pos;
}

void CBullet::Finish(b2Body* body)
{
    // On refusal nothing has been given up yet: the state or the spent range is unchanged, so the
    // next Tick comes back here.
    if (!CBodyManager::DeABody(body, mnBodyKey)) return; // inside a step: next tick
    mpBody = nullptr;
    StopEffects();
    // Comes last, since it may destroy the object.
    release();
}

void CBullet::Expire(b2Body* body)
{
    StopEffects();
    if (*mstrHitSound && g_pGameinfo) g_pGameinfo->PlaySound(mstrHitSound);
    Finish(body);
}

void CBullet::Tick(b2Body* body, float)
{
    const qe::Vec2 pos = Follow(body);
    if (mnState == STATE_FINISHED) {
        Finish(body);
        return;
    }
    if (mnState >= 2) {
        // OnHit stored the reflecting actor's kind plus 10, so a state of 12 gives back kind 2.
        const int kind = mnState - STATE_REFLECTED;
        mnState = STATE_FLYING;
        float r = 0.f;
        if (mpBulletEffect) r = mpBulletEffect->mpNode->getRotation() / 57.29578f;
        const qe::Vec2 dir(-std::cos(r), -std::sin(r));
        Turn(dir);
        if (mpBulletEffect) mpBulletEffect->mpNode->setPosition(pos);
        // 3 minus the kind swaps 1 and 2, so the shot now hunts the other side.
        mnTargetKind = 3 - mnTargetKind;
        mfRemainDistance = mfFlyDistance;
        // The impulse below adds to the present velocity, so the old flight has to be cancelled
        // first.
        body->SetLinearVelocity(b2Vec2(0.f, 0.f));
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            b2Filter filter = f->GetFilterData();
            // The shot now collides as one fired by the side that reflected it.
            filter.groupIndex = int16(GroupOfKind(kind));
            f->SetFilterData(filter);
        }
        const float k = ToMetres(mfFlySpeed) * body->GetMass();
        body->ApplyLinearImpulse(b2Vec2(dir.x * k, dir.y * k), body->GetWorldCenter(), true);
        return;
    }
    // The lower bound keeps shots without a range limit from expiring at once.
    if (mfRemainDistance > -999.f && mfRemainDistance <= 0.f) Expire(body);
}

qe::Vec2 CBullet::ContactPoint(b2Contact* contact) const
{
    // A manifold without points has no world point to read, so the last counted position stands
    // in.
    if (contact && contact->GetManifold()->pointCount > 0) {
        b2WorldManifold m;
        contact->GetWorldManifold(&m);
        return ToPixels(m.points[0]);
    }
    return mLastPos;
}

void CBullet::PlayHit(const qe::Vec2& point) const
{
    if (*mstrHitEffect)
        if (CCEffect* e = CCEffect::LoadFile(mstrHitEffect, EffectParent())) e->StartAtPos(point, false);
    if (*mstrHitSound && g_pGameinfo) g_pGameinfo->PlaySound(mstrHitSound);
    // An explosion shakes the view, whoever fired it.
    if ((mnAttachment & ATTACH_BLAST) && mpLayer)
        mpLayer->DoShakeCamera(CGameLayer::kBlastShake, CGameLayer::kBlastShakeTime);
}

// Runs inside contact callbacks, so the body is left alone; the next Tick sees the state and pools
// it.
void CBullet::Stop()
{
    mnState = STATE_FINISHED;
    StopEffects();
}

void CBullet::Strike(CCollObject* other, const qe::Vec2& point)
{
    if (mfDamage <= 0.f) return;
    // The cast relies on OnHit having checked IsActor.
    auto* target = static_cast<CActionPlayer*>(other);
    DealHit(mnAttachment, mnCritRating, mfCritMultiple, mfDamage, target, point, 0);
}

void CBullet::OnHit(b2Contact* contact, CCollObject* other)
{
    // One step can report several contacts; after the first has finished the shot, the others must
    // not hit again.
    if (mnState == STATE_FINISHED) return;
    // No object on the other side counts as solid ground, just like a floor.
    if (!other || other->mnCobyType == COBY_FLOOR) {
        const qe::Vec2 point = ContactPoint(contact);
        Stop();
        PlayHit(point);
        return;
    }
    if (other->mnCobyType != mnTargetKind || !other->IsActor()) return;
    const qe::Vec2 point = ContactPoint(contact);
    PlayHit(point);
    Strike(other, point);
    // A piercing shot keeps flying and can strike further targets; it is neither stopped nor
    // reflected.
    if (mnAttachment & ATTACH_PIERCE) return;
    if (static_cast<CActionPlayer*>(other)->mbRebound)
        mnState = other->mnCobyType + STATE_REFLECTED;
    else
        Stop();
}

void CBullet::OnThrough(b2Contact* contact, CCollObject* other)
{
    // A disabled contact gives no push, so the shot keeps its course through whatever it does not
    // stop at.
    if (other && ((mnAttachment & ATTACH_PIERCE) || other->mnCobyType != mnTargetKind)) contact->SetEnabled(false);
}

b2Body* CBullet::TakeBody(int radius, int group, bool gravity)
{
    // The key is the bare radius; SizeKey adds 1000000, so box bodies do not share it.
    b2Body* body = CBodyManager::GetABody(radius);
    if (body) {
        // A pooled body still carries the collision group of its last shot.
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            b2Filter filter = f->GetFilterData();
            filter.groupIndex = int16(group);
            f->SetFilterData(filter);
        }
        body->SetGravityScale(gravity ? 1.f : 0.f);
    } else {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        // Continuous collision keeps a fast shot from skipping over a thin body between two steps.
        def.bullet = true;
        def.fixedRotation = true;
        def.allowSleep = false;
        def.gravityScale = gravity ? 1.f : 0.f;
        def.enabled = false;
        body = CBodyManager::CreateBody(&def);
        if (!body) return nullptr;
        b2CircleShape circle;
        circle.m_radius = ToMetres(float(radius));
        b2FixtureDef fixture;
        fixture.shape = &circle;
        fixture.friction = 0.f;
        fixture.density = 0.01f;
        fixture.filter.groupIndex = int16(group);
        body->CreateFixture(&fixture);
    }
    return body;
}
