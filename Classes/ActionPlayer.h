#pragma once

#include <string>
#include <vector>

#include "CollObject.h"
#include "engine/base/Math.h"
#include "engine/skeleton/AnimationState.h"

class CFSM_Base;
class CGameLayer;
class CItemBase;
class CSkillAccCount;
class CSkillBase;
struct SItemInfo;
namespace qe {
class Node;
class SkeletonNode;
} // namespace qe

// Base of the hero and the monsters: a skeleton that draws it, a body that moves it, an
// action stack and an effect list that decide what it does.
class CActionPlayer : public CCollObject {
public:
    using CompleteListener = qe::TrackEntry::CompleteListener;
    using EventListener = qe::TrackEntry::EventListener;

    explicit CActionPlayer(E_COBYTYPE kind);
    ~CActionPlayer() override;

    // --- collision
    void Tick(b2Body* body, float dt) override;
    void OnHit(b2Contact* contact, CCollObject* other) override;
    void OnUnHit(b2Contact* contact, CCollObject* other) override;
    void OnThrough(b2Contact* contact, CCollObject* other) override;

    // --- what subclasses change
    virtual void SetDir(float dir);
    virtual bool IsBoss() const { return false; }
    virtual int GetBodyType() const; // a b2BodyType
    virtual void InitItem(SItemInfo*) {}
    // Ends the skill in slot `index` and puts `skill` there; the old one is released at
    // the start of the next tick (see RetireSkill).
    virtual void ChangeSkill(int index, CSkillBase* skill);
    virtual void HideBloodBar() {}
    virtual void UpdateBloodBar() {}
    virtual void UpdateMoney(int) {}
    virtual void UpdateBullet(const CSkillAccCount*) {}
    virtual void SubmitBullet() {}
    virtual void CancelBullet() {}
    virtual void UpdateItems(const CItemBase*) {}
    virtual void UpdateItem(const SItemInfo*) {}
    virtual void UpdateAccResult() {}
    virtual void Revival() {}
    // Ticks the top action, then the effect list.
    virtual void Tick(float dt);
    virtual void DecideNextStep() {}
    virtual void Jumpup();
    // The landing dust at the feet.
    virtual void Jumpdown();
    // Runs in the facing direction (dynamic bodies only).
    virtual void Move();
    virtual void Stop();
    virtual void ActMoveAttack(int, CompleteListener, EventListener) {}
    virtual void MoveAttack(int) {}
    virtual void MoveAttackTick(int, float) {}
    virtual void MoveAttackEnd(int) {}
    virtual void ActAttack(int index, CompleteListener complete, EventListener event) = 0;
    virtual void Attack(int index) = 0;
    // deathAnim 0 "death1", 1 "death2"; hitKind 1 critical, 2 fatal blow, else normal.
    virtual void BeAttack(float damage, int deathAnim, int hitKind);
    virtual void BeSkillCard(float damage, bool);
    virtual void ApplayItem(int) {}
    // Asks the level to remove the actor.
    virtual void Death();
    virtual void ProduceCoin() {}

    // --- operations
    // The skill of one equipment record, built from the tables and installed (the list
    // holds the only reference); nullptr, logged, when the tables do not make one.
    CSkillBase* InitSkill(SItemInfo* item, float damage, bool noRecord);
    // Enters a level: the skeleton goes to its actor layer, the actor gets a body.
    void Attach(CGameLayer* layer, int zOrder);
    // Leaves the level without being destroyed: only the idle state and the sentinel stay.
    void Detach();
    void SetPos(const qe::Vec2& p);
    qe::Vec2 GetPos() const;
    // +1 facing right, -1 facing left.
    float GetDir() const;
    qe::Vec2 GetHeadPos() const;
    qe::Vec2 GetFootPos() const;
    // The muzzle (bone "shejidian") and, when asked, its world rotation.
    void GetFireInfo(qe::Vec2& pos, float* angle) const;
    bool IsIntersect(const qe::Vec2& p, float halfW, float halfH) const;
    bool IsLiving() const;
    // The account's hero itself (not an ally on its side).
    bool IsAccountHero() const;
    // A sound of the account's hero; any other actor stays quiet.
    void HeroSound(const char* file) const;
    CActionPlayer* GetNearestEnemy(const qe::Vec2& from, float range) const;
    // Plays `name` on the skeleton. A rig without it is a content fault: logged once per
    // rig and name, and nothing plays instead, so a state waiting for its end ends on the
    // next update rather than never.
    void ActAnim(const std::string& name, CompleteListener complete, EventListener event, bool loop);

    // "idle" / "move" with the weapon pose suffix.
    const std::string& IdleAnim();
    const std::string& MoveAnim();
    // Any other name with the suffix (the hero's shot of its pose).
    const std::string& SuffixedAnim(const char* base);
    void DropDeadTarget();
    // True while `state` is in the action stack or the effect list.
    bool HoldsState(const CFSM_Base* state) const;
    // Where this actor's effects go: the level's actor layer, else the skeleton's parent.
    qe::Node* GetEffectLayer() const;
    // Takes a skill out of use: its fire and its reload end and it forgets its owner, so
    // whatever it still runs does nothing. A skill can be switched out from inside its own
    // shot (a dry gun hands the HUD back), so it is released only at the next tick.
    void RetireSkill(CSkillBase* skill);
    void ReleaseRetiredSkills();

    qe::SkeletonNode* mpSkeleton = nullptr;
    float mfHp = 0.f;
    float mfHpMax = 0.f;
    float mfRunSpeed = 12.2f;
    float mfSpeedScale = 1.f;
    float mfViewRange = 400.f;
    float mfPatrolX = 0.f;
    float mfPatrolRange = 150.f;
    float mfAttackRange = 100.f;
    float mfFireInterval = 0.f;
    bool mbNoHurt = false;
    qe::Vec2 mSize;
    bool mbAI = true;
    bool mbMoveHeld = false;
    int mnJumpPhase = 0;
    int mnTouchCount = 0;
    bool mbOnGround = true;
    // Height (pixels) of a ground line's end met at the side this step, that a running
    // actor steps onto after the step; 0 when none.
    float mfStepUp = 0.f;
    bool mbRebound = false;
    bool mbReloading = false;
    // The frame of the last hurt sound: a burst of hits cries out once.
    unsigned mnHurtSoundFrame = 0;
    CActionPlayer* mpTarget = nullptr;
    CFSM_Base* mpState = nullptr;
    CFSM_Base* mpEffects = nullptr;
    b2Body* mpBody = nullptr;
    CGameLayer* mpLayer = nullptr;
    std::string mstrAnimSuffix;
    // The skeleton's file under ress/actor/ without extension, for messages.
    std::string mstrModel;
    std::vector<CSkillBase*> mvSkills;
    std::vector<CSkillBase*> mvRetiredSkills;

protected:
    // Subclass constructors call it first: a fresh idle state as the only action.
    void InstallIdle();
    // The actor holds the skeleton's reference while it is out of a level.
    bool mbOwnsSkeleton = true;

private:
    b2Body* TakeBody();
    void ShowNumber(const char* file, float value);
    std::string mstrIdleAnim;
    std::string mstrMoveAnim;
    std::string mstrOtherAnim;
};
