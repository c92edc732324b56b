/*
 * Fires a held flame that hits the monsters standing in a rectangle before the nozzle. OnFire
 * starts the looping effect with the first shot, deals the damage and uses ammunition; Tick keeps
 * the effect on the nozzle between shots, and EndFire stops it. These share mpFlameEffect, which
 * is null while no flame burns.
 */
#include "SillFlameThrow.h"

#include <algorithm>

#include <cmath>

#include "ActionPlayer.h"
#include "CEffect.h"
#include "GameLayer.h"
#include "SillNormal.h"
#include "Table.h"
#include "engine/scene/Node.h"
#include "engine/skeleton/SkeletonNode.h"

bool PoinInPolygon(const qe::Vec2* points, int count, const qe::Vec2& p)
{
    bool inside = false;
    // `j` trails `i` and starts at the last corner, so the closing edge is tested too.
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const qe::Vec2& a = points[i];
        const qe::Vec2& b = points[j];
        // One end must be strictly below `p` and the other level or above. A corner level with `p`
        // is thus not counted twice, and a flat edge is skipped, which keeps the division below
        // from being by zero.
        if (((a.y < p.y && b.y >= p.y) || (b.y < p.y && a.y >= p.y)) && (a.x <= p.x || b.x <= p.x)) {
            // Counts crossings to the left of `p`: the edge (0,0)-(10,10) is crossed at x = 5 for
            // p = (8,5), which flips the result.
            if (a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x) < p.x) inside = !inside;
        }
    }
    return inside;
}

CSillFlameThrow::~CSillFlameThrow() { EndFire(); }

void CSillFlameThrow::ReadProperty(CTable* property)
{
    ReadHalfRanges(property, mfHalfRangeX, mfHalfRangeY);
    CField* f = property->FieldByName("bullet_res");
    const std::string name = f ? f->AsString() : "";
    mstrFlameEffect = name.empty() ? std::string() : "ress/effect/" + name + ".ccbi";
}

// The rectangle begins at the nozzle and is not centred on it. With p = (0,0), d = (1,0) and half
// ranges 100 and 50, the corners are (0,50), (200,50), (200,-50) and (0,-50).
void CSillFlameThrow::FlameArea(const qe::Vec2& p, const qe::Vec2& d, qe::Vec2 v[4]) const
{
    const qe::Vec2 n(-d.y, d.x);
    const float hx = mfHalfRangeX, hy = mfHalfRangeY;
    v[0] = qe::Vec2(p.x + hy * n.x, p.y + hy * n.y);
    v[1] = qe::Vec2(v[0].x + 2.f * hx * d.x, v[0].y + 2.f * hx * d.y);
    v[2] = qe::Vec2(v[1].x - 2.f * hy * n.x, v[1].y - 2.f * hy * n.y);
    v[3] = qe::Vec2(p.x - hy * n.x, p.y - hy * n.y);
}

// Needs a burning flame; both callers test for it. Past straight up or down the effect is flipped,
// so that it is not upside down when firing left.
void CSillFlameThrow::Aim(const qe::Vec2& firePoint, const qe::Vec2& direction)
{
    const float rotation = EffectRotation(direction);
    mpFlameEffect->mpNode->setPosition(firePoint);
    mpFlameEffect->mpNode->setRotation(rotation);
    mpFlameEffect->mpNode->setScaleY(rotation >= -90.f && rotation <= 90.f ? 1.f : -1.f);
}

void CSillFlameThrow::OnFire(const qe::Vec2& firePoint, const qe::Vec2& direction)
{
    if (!mpOwner) return;
    if (!mpFlameEffect && !mstrFlameEffect.empty()) {
        mpFlameEffect = CCEffect::LoadFile(mstrFlameEffect.c_str(), mpOwner->GetEffectLayer());
        if (mpFlameEffect) mpFlameEffect->StartAtPos(firePoint, true);
    }
    if (mpFlameEffect) Aim(firePoint, direction);
    if (CGameLayer* level = mpOwner->mpLayer) {
        qe::Vec2 area[4];
        FlameArea(firePoint, direction, area);
        std::vector<CActionPlayer*>& monsters = level->GetMonsters();
        for (size_t i = 0; i < monsters.size(); ++i) {
            CActionPlayer* m = monsters[i];
            if (!m || !PoinInPolygon(area, 4, m->GetPos())) continue;
            // Where the flame's middle line passes the body, nearest its middle.
            const qe::Vec2 to = m->GetPos() - firePoint;
            const float along = std::clamp(to.x * direction.x + to.y * direction.y, 0.f, 2.f * mfHalfRangeX);
            PlayHitEffect(NearestBodyPoint(m, firePoint + direction * along));
            PlayHitSound();
            DealHit(mnAttachment, mnCritRating, mfCritMultiple, mfDamage, m, firePoint, 0);
        }
    }
    PlayFireSound();
    // Once per shot, however many monsters it hit.
    UpdateBullet(1);
}

void CSillFlameThrow::Tick(float)
{
    if (!mpFlameEffect || !mpOwner) return;
    qe::Vec2 p;
    float angle = 0.f;
    mpOwner->GetFireInfo(p, &angle);
    // With a positive x scale the angle is mirrored left to right: 30 degrees becomes 150.
    if (mpOwner->mpSkeleton && mpOwner->mpSkeleton->getScaleX() > 0.f) angle = 180.f - angle;
    const float a = angle / 57.29578f;
    Aim(p, qe::Vec2(std::cos(a), std::sin(a)));
}

// May be called repeatedly: without a flame it does nothing. The destructor relies on this.
void CSillFlameThrow::EndFire()
{
    if (!mpFlameEffect) return;
    mpFlameEffect->StopAnim(true);
    mpFlameEffect = nullptr;
}

void CSillFlameThrow::EffectFiles(std::vector<std::string>& out) const
{
    CSkillBase::EffectFiles(out);
    if (!mstrFlameEffect.empty()) out.push_back(mstrFlameEffect);
}
