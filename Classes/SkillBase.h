#pragma once

#include <string>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

class CActionPlayer;
class CSkillAccCount;
class CTable;
struct SItemInfo;

// Hit properties of a weapon, from the "attachment" tokens of its property row.
enum E_ATTACHMENT : unsigned long {
    ATTACH_PIERCE = 0x01, // "cy"
    ATTACH_CRIT = 0x02,   // "bj": critical hits of kind 1
    ATTACH_FATAL = 0x04,  // "zm": critical hits of kind 2
    ATTACH_KNOCK = 0x08,  // "jt"
    ATTACH_BURN = 0x10,   // "rs"
    ATTACH_FREEZE = 0x20, // "bd"
    ATTACH_BLAST = 0x40,  // "bz"
};

// Every weapon and monster attack: what the owner asks to fire.
class CSkillBase : public qe::Ref {
public:
    ~CSkillBase() override = default;

    virtual void PreLoadRes() {}
    // The owner's attack animation: the name followed by the pose suffix.
    virtual const std::string& GetAnimname();
    virtual bool CanFire() { return true; }
    virtual void OnFire(const qe::Vec2& /*firePoint*/, const qe::Vec2& /*direction*/) {}
    virtual void EndFire() {}
    virtual void Tick(float /*dt*/) {}
    // The class's own columns of the property row the table stands on.
    virtual void ReadProperty(CTable* /*property*/) {}
    virtual CSkillAccCount* AsAccCount() { return nullptr; }

    // The skill classes the equipment tables may name, in the order they are compared;
    // the factory and the start-up content check both read this list.
    static const char* const* ClassNames(int& count);
    // The position of `name` in ClassNames, -1 when it is none of them.
    static int ClassIndex(const std::string& name);
    static CSkillBase* CreateByName(const std::string& name);
    // The factory: the skill of one equipment record, installed in `owner` (which holds the
    // only reference). nullptr, with a message naming the table and the row, when the
    // record's rows are missing or name no skill class.
    static CSkillBase* Build(CActionPlayer* owner, SItemInfo* item, float damage, bool noRecord);
    // Ends `skill` before its owner lets it go: its fire, and a reload of it that runs.
    static void Retire(CActionPlayer* owner, CSkillBase* skill);
    // "bj_rs" → ATTACH_CRIT | ATTACH_BURN; unknown tokens are ignored.
    static unsigned long ParseAttachment(const std::string& text);

    CActionPlayer* mpOwner = nullptr;
    std::string mstrAnimName;
    std::string mstrAnimSuffix;
    std::string mstrHitEffect;
    std::string mstrFireSound;
    std::string mstrHitSound;
    float mfDamage = 20.f;
    int mnCritRating = 10;
    float mfCritMultiple = 1.f;
    unsigned long mnAttachment = 0;

protected:
    void PlayFireSound() const;
    void PlayHitSound() const;
    // Plays the hit effect once at `pos` in the owner's level, when it is set.
    void PlayHitEffect(const qe::Vec2& pos) const;

private:
    std::string mstrFullAnim;
};

// Rolls a critical hit; callers preset kind 0 and factor 1.
void OnCrit(unsigned long flags, int rating, float multiple, int& kind, float& factor);
// The side effects of a hit at `point`: knock-back, blast, burning, freezing.
void OnForce(unsigned long flags, CActionPlayer* target, const qe::Vec2& point, float damage);
// One hit as every weapon deals it: the critical roll, the damage (with `hitType` as BeAttack
// takes it) and the side effects from `point`.
void DealHit(unsigned long flags, int rating, float multiple, float damage, CActionPlayer* target,
             const qe::Vec2& point, int hitType);
// Rotation and vertical flip of a projectile's picture flying along `direction`.
float EffectRotation(const qe::Vec2& direction);

// Where a strike whose reach is the box of half size (halfW, halfH) about `centre` meets
// `target`'s body: the middle of the part of the body in reach (the body's middle when
// none is), where its hit effect plays.
qe::Vec2 StrikePoint(const qe::Vec2& centre, float halfW, float halfH, const CActionPlayer* target);
// The point of `target`'s body nearest to `p` (`p` itself when it lies in the body).
qe::Vec2 NearestBodyPoint(const CActionPlayer* target, const qe::Vec2& p);
