/*
 * Each think with the target near enough across rolls for an attack; the shot leaves the fire
 * point along the unit vector to the target.
 */
#include "MonsterFly.h"

#include <box2d/box2d.h>

#include <cmath>

#include "SkillBase.h"

int CMonsterFly::GetBodyType() const { return b2_kinematicBody; }

void CMonsterFly::DecideNextStep()
{
    if (PatrolOrChase()) return;
    // It shoots at any height.
    AttackRoll();
    Wait();
}

void CMonsterFly::Attack(int index)
{
    StopWarn();
    if (!mpTarget || !mpTarget->IsLiving()) return;
    if (index < 0 || size_t(index) >= mvSkills.size() || !mvSkills[size_t(index)]) return;
    qe::Vec2 p;
    GetFireInfo(p, nullptr);
    const qe::Vec2 d = mpTarget->GetPos() - GetPos();
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    // An offset of (3, 4) gives (0.6, 0.8); at distance zero the division is avoided and the shot
    // goes right.
    const qe::Vec2 dir = len > 0.f ? qe::Vec2(d.x / len, d.y / len) : qe::Vec2(1.f, 0.f);
    mvSkills[size_t(index)]->OnFire(p, dir);
}
