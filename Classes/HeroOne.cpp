/*
 * Sends the hero's attacks through the skills in its slots. ActMoveAttack and ActAttack start the
 * animation, while MoveAttack and Attack do the firing: each finds the slot's skill, refreshes
 * mpTarget and then calls OnFire. An index out of range and an empty slot are treated alike: the
 * animation falls back to a default, nothing is fired and mpTarget stays as it was.
 */
#include "HeroOne.h"

#include <cmath>

#include <json/json.h>

#include "AppDelegate.h"
#include "SkillBase.h"
#include "engine/base/Trace.h"
#include "engine/skeleton/SkeletonNode.h"

// Until a slot holds a weapon, the hero strikes with its fist and shoots with an empty
// hand, so the attack states still run their course and end.

namespace {
CSkillBase* Slot(const std::vector<CSkillBase*>& skills, int index)
{
    return index >= 0 && size_t(index) < skills.size() ? skills[size_t(index)] : nullptr;
}
} // namespace

void CHeroOne::ActMoveAttack(int index, CompleteListener complete, EventListener event)
{
    if (CSkillBase* skill = Slot(mvSkills, index))
        ActAnim(skill->GetAnimname(), std::move(complete), std::move(event), false);
    else
        ActAnim(SuffixedAnim("shoot"), std::move(complete), std::move(event), false);
}

void CHeroOne::MoveAttack(int index)
{
    CSkillBase* skill = Slot(mvSkills, index);
    if (!skill || !skill->CanFire()) return;
    // Taken after the CanFire check, so a refused shot leaves the target alone, and before OnFire,
    // so the skill fires with the new one.
    TakeNearestTarget();
    qe::Vec2 p;
    float a = 0.f;
    GetFireInfo(p, &a);
    // Mirrors the angle when the skeleton's x scale is positive: 30 degrees becomes 150, which
    // flips the sign of the cosine and keeps the sine. The division below turns degrees into
    // radians.
    if (mpSkeleton && mpSkeleton->getScaleX() > 0.f) a = 180.f - a;
    const float r = a / 57.29578f;
    skill->OnFire(p, qe::Vec2(std::cos(r), std::sin(r)));
}

void CHeroOne::Tick(float dt)
{
    CHeroNew::Tick(dt);
    // Tested after the base tick, so a hero that dies during it no longer advances the skill in
    // slot 1.
    if (IsLiving()) MoveAttackTick(1, dt);
}

void CHeroOne::MoveAttackTick(int index, float dt)
{
    if (CSkillBase* skill = Slot(mvSkills, index)) skill->Tick(dt);
}

void CHeroOne::MoveAttackEnd(int index)
{
    if (CSkillBase* skill = Slot(mvSkills, index)) skill->EndFire();
}

void CHeroOne::ActAttack(int index, CompleteListener complete, EventListener event)
{
    if (CSkillBase* skill = Slot(mvSkills, index))
        ActAnim(skill->GetAnimname(), std::move(complete), std::move(event), false);
    else
        ActAnim("attack_quan", std::move(complete), std::move(event), false);
}

void CHeroOne::Attack(int index)
{
    CSkillBase* skill = Slot(mvSkills, index);
    if (!skill) return;
    TakeNearestTarget();
    qe::Vec2 p = GetPos();
    if (mpSkeleton) {
        // The bone's x offset is multiplied by the skeleton's x scale and so flips with it: an
        // offset of 40 at scale -1 puts the strike 40 to the left. Without a skeleton or this
        // bone, the strike starts at the hero's position.
        if (const qe::Bone* blade = mpSkeleton->findBone("daoguang")) {
            p.x += blade->getWorldX() * mpSkeleton->getScaleX();
            p.y += blade->getWorldY();
        }
    }
    skill->OnFire(p, qe::Vec2(0.f, 0.f));
    if (qe::Trace::isOpen()) {
        Json::Value event(Json::objectValue);
        event["event"] = "strike";
        event["slot"] = index;
        event["anim"] = skill->GetAnimname();
        qe::Trace::write(event);
    }
}

void CHeroOne::TakeNearestTarget() { mpTarget = GetNearestEnemy(GetPos(), g_Winsize.width); }
