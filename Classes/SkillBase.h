#pragma once

#include <string>
#include <vector>

#include "ClassRegistry.h"
#include "engine/base/Math.h"
#include "engine/base/Ref.h"

class CActionPlayer;
class CCEffect;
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
    // True while a strike fired earlier still plays out (a charge, a wave, a barrage run):
    // a monster keeps ticking such a skill after its attack animation has ended.
    virtual bool IsBusy() const { return false; }
    // True while the skill itself moves its owner (a charge): the owner's brain waits.
    virtual bool MovesOwner() const { return false; }
    // The tell of a monster's attack, shown from the start of its animation to the strike:
    // the warning effect started (looping) where the skill will strike, or nullptr when
    // the row names none. The caller stops it.
    virtual CCEffect* Warn();
    // The class's own columns of the property row the table stands on.
    virtual void ReadProperty(CTable* /*property*/) {}
    // The effect files the skill plays (added to `out`): a section builds their copies ahead.
    virtual void EffectFiles(std::vector<std::string>& out) const;
    virtual CSkillAccCount* AsAccCount() { return nullptr; }

    // The skill classes "class_name" of data/equip_property.csv may name; the factory and
    // the start-up content check both read this list.
    static const CClassRegistry<CSkillBase>& Registry();
    // The factory: the skill of one equipment record, installed in `owner` (which holds the
    // only reference). nullptr, with a message naming the table and the row, when the
    // record's rows are missing or name no skill class.
    static CSkillBase* Build(CActionPlayer* owner, SItemInfo* item, float damage, bool noRecord);
    // Ends `skill` before its owner lets it go: its fire, and a reload of it that runs.
    static void Retire(CActionPlayer* owner, CSkillBase* skill);
    // The suffix an "anim_suffix" cell adds to its weapon's animation names ("qiang" → "_qiang").
    static std::string PoseSuffix(const std::string& column) { return column.empty() ? column : "_" + column; }
    // "bj_rs" → ATTACH_CRIT | ATTACH_BURN; unknown tokens are ignored.
    static unsigned long ParseAttachment(const std::string& text);

    CActionPlayer* mpOwner = nullptr;
    std::string mstrAnimName;
    std::string mstrAnimSuffix;
    std::string mstrHitEffect;
    std::string mstrFireSound;
    std::string mstrHitSound;
    // equip_property "warn_res": what a monster shows before this skill strikes.
    std::string mstrWarnEffect;
    float mfDamage = 20.f;
    int mnCritRating = 10;
    float mfCritMultiple = 1.f;
    unsigned long mnAttachment = 0;

protected:
    void PlayFireSound() const;
    void PlayHitSound() const;
    // Plays the hit effect once at `pos` in the owner's level, when it is set.
    void PlayHitEffect(const qe::Vec2& pos) const;
    // Where the tell is shown: the owner's muzzle unless the strike lands elsewhere.
    virtual qe::Vec2 WarnPoint() const;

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
