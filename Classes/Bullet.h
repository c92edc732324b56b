#pragma once

#include <cstddef>
#include <string>

#include "CollObject.h"
#include "engine/base/Math.h"

class CActionPlayer;
class CCEffect;
class CGameLayer;
namespace qe {
class Node;
}

// A projectile in flight. Its body's user data holds its one reference; it gives the body
// back to the pool and releases itself from its own tick, never inside a physics callback.
class CBullet : public CCollObject {
public:
    explicit CBullet(const qe::Vec2& firePoint);
    ~CBullet() override;

    void Tick(b2Body* body, float dt) override;
    void OnHit(b2Contact* contact, CCollObject* other) override;
    void OnThrough(b2Contact* contact, CCollObject* other) override;

    // Points the bullet picture along `direction`, never upside down.
    void Turn(const qe::Vec2& direction);
    // Stops both effects (they go back to the cache).
    void StopEffects();
    // Releases a bullet that never got a body.
    void Drop();
    // A lasting copy of an effect or sound name, made once per name.
    static const char* Intern(const std::string& name);
    // A round body of `radius` pixels for a shot of the side `group`: from the pool when it
    // holds one (its group and gravity refreshed), else a new one. Disabled until launched;
    // nullptr when no world is there.
    static b2Body* TakeBody(int radius, int group, bool gravity);

    // Shots come and go all the time: their memory is kept for the next.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    enum { STATE_FLYING = 0, STATE_FINISHED = 1, STATE_REFLECTED = 10 };

    qe::Vec2 mLastPos;
    CCEffect* mpBulletEffect = nullptr;
    CCEffect* mpTrailEffect = nullptr;
    float mfRemainDistance = -999.f;
    float mfFlyDistance = 500.f;
    float mfFlySpeed = 1000.f;
    float mfDamage = 20.f;
    int mnBodyKey = 12;
    int mnCritRating = 10;
    float mfCritMultiple = 1.f;
    int mnState = STATE_FLYING;
    unsigned long mnAttachment = 0;
    int mnTargetKind = COBY_MONSTER;
    // Interned (see Intern): a shot copies no text.
    const char* mstrHitEffect = "";
    const char* mstrHitSound = "";
    CGameLayer* mpLayer = nullptr;
    CActionPlayer* mpOwner = nullptr;
    b2Body* mpBody = nullptr;

protected:
    // Moves the effects and counts the distance flown; the position in pixels.
    qe::Vec2 Follow(b2Body* body);
    // Body back to the pool, the bullet released. Nothing of it may be used afterwards.
    void Finish(b2Body* body);
    // The end of its range: effects stop, the hit sound plays, then Finish.
    void Expire(b2Body* body);
    // State finished, both effects stopped.
    void Stop();
    // The point of a contact, in pixels; the bullet's position without one.
    qe::Vec2 ContactPoint(b2Contact* contact) const;
    void PlayHit(const qe::Vec2& point) const;
    // Damage with a critical roll and the side effects.
    void Strike(CCollObject* other, const qe::Vec2& point);
    qe::Node* EffectParent() const;
};
