/*
 * Turns the live physics world and the level's object lists into plain structs in pixels, which
 * the bot plans with. The readers refill the caller's vector from scratch. Ray casts share one
 * sorting of fixtures into solid, one-way, lift and deadly surfaces, so ground checks, firing
 * lines and jump forecasts agree on what is there. The jump forecast uses those casts and the
 * lifts' predicted places frame by frame, without moving anything in the world. The methods use
 * mpLevel without a null check; Level() gives a level only once its world and hero exist.
 */
#include "BotWorld.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>

#include "ActionPlayer.h"
#include "CEDirFloor.h"
#include "DeathZone.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "Gate.h"
#include "LockWall.h"
#include "LockPlayerObject.h"
#include "MoveDirFloor.h"
#include "PortalBoxObject.h"
#include "TimeLineObj.h"

namespace {

constexpr float kPtm = CBotWorld::kPtm;

b2Vec2 Metres(const qe::Vec2& p) { return b2Vec2(p.x / kPtm, p.y / kPtm); }
qe::Vec2 Pixels(const b2Vec2& p) { return qe::Vec2(p.x * kPtm, p.y * kPtm); }

// Where a lift's centre is `frames` from now, turning at its ends as its tick does.
qe::Vec2 LiftAfter(const SBotLift& lift, int frames)
{
    // The turn is tested before the step, so a lift passes its end by part of a step and then
    // comes back. With mfHigh 300, a centre at 299 and 120 px/s it goes to 301, then 299. Setting
    // the sign with fabs, not flipping it, keeps a lift that is still outside from turning twice.
    float vel = lift.mfVel;
    float p = lift.mbVertical ? lift.mCentre.y : lift.mCentre.x;
    for (int f = 0; f < frames; ++f) {
        if (p > lift.mfHigh) vel = -std::fabs(vel);
        if (p < lift.mfLow) vel = std::fabs(vel);
        p += vel / 60.f;
    }
    return lift.mbVertical ? qe::Vec2(lift.mCentre.x, p) : qe::Vec2(p, lift.mCentre.y);
}

// Half the size of a body's fixtures around its position, pixels.
qe::Vec2 HalfExtent(const b2Body* body)
{
    float lx = 0.f, ly = 0.f, ux = 0.f, uy = 0.f;
    // The first box seeds the bounds; starting from the zeros would stretch them to the world's
    // origin. A body without fixtures gives a half size of zero.
    bool any = false;
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        for (int c = 0; c < f->GetShape()->GetChildCount(); ++c) {
            b2AABB a;
            f->GetShape()->ComputeAABB(&a, body->GetTransform(), c);
            lx = any ? std::min(lx, a.lowerBound.x) : a.lowerBound.x;
            ly = any ? std::min(ly, a.lowerBound.y) : a.lowerBound.y;
            ux = any ? std::max(ux, a.upperBound.x) : a.upperBound.x;
            uy = any ? std::max(uy, a.upperBound.y) : a.upperBound.y;
            any = true;
        }
    }
    return qe::Vec2((ux - lx) * 0.5f * kPtm, (uy - ly) * 0.5f * kPtm);
}

// Sorts a fixture by the class of its game object. Sensors drop out first, whatever object they
// belong to, and a fixture with no object counts as plain ground. The casts below depend on
// BOTS_NONE meaning "look straight through it".
E_BOT_SURFACE SurfaceOf(const b2Fixture* fixture)
{
    if (fixture->IsSensor()) return BOTS_NONE;
    CCollObject* object = CCollObject::FromFixture(const_cast<b2Fixture*>(fixture));
    if (!object) return BOTS_SOLID;
    if (dynamic_cast<CDeathZone*>(object)) return BOTS_DEATH;
    if (dynamic_cast<CMoveDirFloor*>(object)) return BOTS_LIFT;
    if (dynamic_cast<CCEDirFloor*>(object)) return BOTS_ONEWAY;
    // A standing gate or arena wall holds the hero and stops shots like the ground.
    if (dynamic_cast<CGate*>(object) || dynamic_cast<CLockWall*>(object)) return BOTS_SOLID;
    // Actors, shots, coins and triggers are passed through or are not ground.
    return BOTS_NONE;
}

// Keeps the nearest surface on a ray. Box2D reports fixtures in no fixed order: returning -1 skips
// one, and returning the fraction shortens the ray to it, so a later report can only be nearer and
// may overwrite mHit.
class CNearestSurface : public b2RayCastCallback {
public:
    CNearestSurface(bool fromAbove, bool down) : mbFromAbove(fromAbove), mbDown(down) {}
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        const E_BOT_SURFACE kind = SurfaceOf(fixture);
        if (kind == BOTS_NONE) return -1.f;
        // One-way floors and lifts count only for a downward ray cast as from above that meets
        // their upper face. Head and side casts pass through them, as a hero jumping up from below
        // does.
        if ((kind == BOTS_ONEWAY || kind == BOTS_LIFT) && !(mbFromAbove && mbDown && normal.y > 0.5f)) return -1.f;
        mHit.meKind = kind;
        mHit.mPoint = Pixels(point);
        mHit.mNormal = qe::Vec2(normal.x, normal.y);
        mHit.mpBody = fixture->GetBody();
        return fraction;
    }
    SBotHit mHit;

private:
    bool mbFromAbove;
    bool mbDown;
};

// Whatever stops a shot: ground, boxes and floors from any side.
class CAnyWall : public b2RayCastCallback {
public:
    float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float) override
    {
        if (fixture->IsSensor()) return -1.f;
        const E_BOT_SURFACE kind = SurfaceOf(fixture);
        // A death zone does not stop a shot, though it does end a jump.
        if (kind == BOTS_NONE || kind == BOTS_DEATH) return -1.f;
        mbHit = true;
        // Zero ends the ray at once: one wall is enough, and which one is nearest does not matter.
        return 0.f;
    }
    bool mbHit = false;
};

} // namespace

CGameLayer* CBotWorld::Level()
{
    if (!g_pGameinfo) return nullptr;
    CGameLayer* level = g_pGameinfo->mpGameLayer;
    if (!level || !level->GetWorld() || !level->GetHero()) return nullptr;
    return level;
}

qe::Vec2 CBotWorld::MapSize() const { return mpLevel->GetMapSize(); }

bool CBotWorld::ReadHero(SBotHero& out) const
{
    CActionPlayer* hero = mpLevel->GetHero();
    if (!hero || !hero->mpBody) return false;
    const b2Body* body = hero->mpBody;
    out.mPos = Pixels(body->GetPosition());
    out.mVel = Pixels(body->GetLinearVelocity());
    out.mHalf = HalfExtent(body);
    out.mfDir = hero->GetDir();
    // Touching any object (a monster, a trigger, a coin) slows the run, as Move does.
    out.mfRunSpeed = hero->mfRunSpeed * hero->mfSpeedScale * kPtm * (hero->mnTouchCount > 0 ? 0.6f : 1.f);
    out.mbOnGround = false;
    const qe::Vec2 feet = out.Feet();
    // Three probes, under the middle and one pixel inside each side, so that a wall flush with the
    // body is not taken for floor. Each reaches from 4 px above the feet to 6 px below, which
    // allows for a small gap or overlap.
    for (float ox : {-out.mHalf.x + 1.f, 0.f, out.mHalf.x - 1.f}) {
        const SBotHit hit = Below(feet.x + ox, feet.y + 4.f, feet.y - 6.f);
        if (hit.meKind == BOTS_NONE || hit.meKind == BOTS_DEATH || hit.mNormal.y <= 0.5f) continue;
        // A lift carries the hero up and down at its own speed.
        const float carried = hit.meKind == BOTS_LIFT ? hit.mpBody->GetLinearVelocity().y * kPtm : 0.f;
        // Near a floor is not yet on it: a hero rising through a one-way floor or falling fast is
        // still in the air. Speed is measured against the floor's own, so on a lift rising at 90
        // px/s a hero also rising at 90 differs by 0 and stands, where the bare 90 would fail the
        // limit of 60.
        if (std::fabs(out.mVel.y - carried) < 60.f) out.mbOnGround = true;
    }
    out.mnJumpPhase = hero->mnJumpPhase;
    out.mfHp = hero->mfHp;
    // At least 1, so that a share of health can be worked out by dividing by it.
    out.mfHpMax = std::max(1.f, hero->mfHpMax);
    out.mbLiving = hero->IsLiving();
    out.mbMoveHeld = hero->mbMoveHeld;
    return true;
}

void CBotWorld::ReadEnemies(std::vector<SBotEnemy>& out) const
{
    out.clear();
    for (CActionPlayer* a : mpLevel->GetMonsters()) {
        if (!a || a->mnCobyType != COBY_MONSTER || !a->IsLiving() || !a->mpBody) continue;
        SBotEnemy e;
        e.mpActor = a;
        e.mPos = Pixels(a->mpBody->GetPosition());
        e.mHalf = HalfExtent(a->mpBody);
        e.mfHp = a->mfHp;
        e.mfAttackRange = a->mfAttackRange;
        e.mbBoss = a->IsBoss();
        out.push_back(e);
    }
}

void CBotWorld::ReadLifts(std::vector<SBotLift>& out) const
{
    out.clear();
    for (b2Body* b = mpLevel->GetWorld()->GetBodyList(); b; b = b->GetNext()) {
        if (!b->IsEnabled()) continue;
        // A body without a game object gives null here, as does one of another class, and both are
        // passed over.
        auto* lift = dynamic_cast<CMoveDirFloor*>(CCollObject::FromBody(b));
        if (!lift) continue;
        SBotLift l;
        l.mpBody = b;
        l.mCentre = Pixels(b->GetPosition());
        l.mHalf = HalfExtent(b);
        l.mbVertical = lift->mbVertical;
        l.mfLow = lift->mfLow;
        l.mfHigh = lift->mfHigh;
        const b2Vec2 v = b->GetLinearVelocity();
        // Signed speed along the lift's own axis, in pixels per second, matching mfLow and mfHigh;
        // LiftAfter needs all three in the same terms.
        l.mfVel = (lift->mbVertical ? v.y : v.x) * kPtm;
        out.push_back(l);
    }
}

void CBotWorld::ReadLocks(std::vector<SBotLock>& out) const
{
    out.clear();
    for (CLockPlayerObject* lock : mpLevel->mvLocks) {
        if (!lock) continue;
        SBotLock l;
        l.mpLock = lock;
        l.mfLeft = lock->mLockL.x;
        l.mfRight = lock->mLockR.x;
        l.mbStarted = lock->mnState != 0;
        // mnNextWave is an index: with three waves, 2 still leaves one to come and 3 leaves none.
        l.mbWavesLeft = size_t(lock->mnNextWave) < lock->mvWaves.size();
        l.mbWallsUp = lock->WallsUp() && lock->HasWalls();
        out.push_back(l);
    }
}

namespace {

// The middle of the fixtures' joint box, since a body's position may lie away from its shapes.
// Only a body without fixtures falls back on its position.
float CentreX(const b2Body* body)
{
    b2AABB box{};
    bool any = false;
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        if (!any)
            box = f->GetAABB(0);
        else
            box.Combine(f->GetAABB(0));
        any = true;
    }
    return any ? box.GetCenter().x * kPtm : body->GetPosition().x * kPtm;
}

} // namespace

void CBotWorld::ReadGates(std::vector<SBotGate>& out) const
{
    out.clear();
    for (const CGate* gate : mpLevel->mvGates) {
        if (!gate || gate->mbOpen || !gate->mpBody) continue;
        SBotGate g;
        g.mfX = CentreX(gate->mpBody);
        // Its lever: a trigger of the same timeline still in the world (a thrown one leaves it).
        for (b2Body* b = mpLevel->GetWorld()->GetBodyList(); b; b = b->GetNext()) {
            auto* lever = dynamic_cast<CTimeLineObj*>(CCollObject::FromBody(b));
            if (!lever || !b->IsEnabled() || lever->mstrTimeline != gate->mstrTimeline) continue;
            const float x = CentreX(b);
            // The first lever found is taken as it is, later ones only if nearer along x. For a
            // gate at 1000 with levers at 400 and then 1200, the distance falls from 600 to 200
            // and 1200 is kept.
            if (!g.mbLever || std::fabs(x - g.mfX) < std::fabs(g.mfLeverX - g.mfX)) g.mfLeverX = x;
            g.mbLever = true;
        }
        out.push_back(g);
    }
}

bool CBotWorld::Portal(qe::Vec2& out) const
{
    // The first enabled portal that has a fixture wins. When there is none, `out` is left
    // untouched.
    for (b2Body* b = mpLevel->GetWorld()->GetBodyList(); b; b = b->GetNext()) {
        if (!b->IsEnabled() || !dynamic_cast<CPortalBoxObject*>(CCollObject::FromBody(b))) continue;
        b2AABB box{};
        bool any = false;
        for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            b2AABB a;
            f->GetShape()->ComputeAABB(&a, b->GetTransform(), 0);
            if (!any)
                box = a;
            else
                box.Combine(a);
            any = true;
        }
        if (!any) continue;
        out = Pixels(box.GetCenter());
        return true;
    }
    return false;
}

SBotHit CBotWorld::Cast(const qe::Vec2& from, const qe::Vec2& to, bool fromAbove) const
{
    CNearestSurface nearest(fromAbove, to.y < from.y);
    const b2Vec2 a = Metres(from), b = Metres(to);
    // Box2D asserts on a ray without length, so one shorter than about 0.0001 m is answered here
    // as a miss. LineOfFire answers the same case as a clear line.
    if ((b - a).LengthSquared() < 1e-8f) return SBotHit();
    mpLevel->GetWorld()->RayCast(&nearest, a, b);
    return nearest.mHit;
}

bool CBotWorld::LineOfFire(const qe::Vec2& from, const qe::Vec2& to) const
{
    CAnyWall wall;
    const b2Vec2 a = Metres(from), b = Metres(to);
    if ((b - a).LengthSquared() < 1e-8f) return true;
    mpLevel->GetWorld()->RayCast(&wall, a, b);
    return !wall.mbHit;
}

SBotHit CBotWorld::Below(float x, float top, float bottom) const
{
    return Cast(qe::Vec2(x, top), qe::Vec2(x, bottom), true);
}

bool CBotWorld::DeathBelow(float x, float top) const
{
    // The ray runs to 50 px under the map's bottom edge. Ground lower than 30 px counts as deadly
    // too, the same limit TryJump uses for a landing; a lift or one-way floor above that counts as
    // footing.
    const SBotHit hit = Below(x, top, -50.f);
    return hit.meKind == BOTS_NONE || hit.meKind == BOTS_DEATH || hit.mPoint.y < 30.f;
}

const SBotLift* CBotWorld::LiftUnder(const SBotHero& hero, const std::vector<SBotLift>& lifts) const
{
    const qe::Vec2 feet = hero.Feet();
    for (const SBotLift& l : lifts) {
        // The feet may be 12 px off the lift's top and their middle may overhang its end by a
        // quarter of the hero's width: 10 px for a half width of 20. The result points into
        // `lifts` and lasts only until that vector is refilled.
        const float top = l.mCentre.y + l.mHalf.y;
        if (std::fabs(feet.y - top) < 12.f && feet.x > l.mCentre.x - l.mHalf.x - hero.mHalf.x * 0.5f &&
            feet.x < l.mCentre.x + l.mHalf.x + hero.mHalf.x * 0.5f)
            return &l;
    }
    return nullptr;
}

// Forecasts a flight in steps of 1/60 s, for at most 240 frames, and returns at the first landing
// or deadly touch. Each step updates the speed, then tests the front, the ceiling, the lifts and
// the ground, each test correcting `next` for those after it. With jumpNow false it carries on the
// hero's present rise or fall. A negative secondAt, or doubleUsed, means no second press.
SBotJump CBotWorld::TryJump(const SBotHero& hero, float dir, bool jumpNow, int secondAt, bool doubleUsed,
                            float speedScale) const
{
    SBotJump plan;
    plan.mnSecondAt = secondAt;
    constexpr float dt = 1.f / 60.f;
    qe::Vec2 pos = hero.mPos;
    float vx = dir * hero.mfRunSpeed * speedScale;
    // In the air the hero keeps what it has; only a held direction drives it.
    if (!jumpNow && dir == 0.f) vx = hero.mVel.x;
    float vy = jumpNow ? kJumpSpeed : hero.mVel.y;
    bool blocked = false;
    // Lifts move on while the hero is in the air: it comes down on one where it will be.
    std::vector<SBotLift> lifts;
    ReadLifts(lifts);
    // The feet's corners and the front at the middle of the body meet the world.
    const float hx = hero.mHalf.x - 1.f;
    const float hy = hero.mHalf.y;
    for (int f = 1; f <= 240; ++f) {
        // The second press replaces the vertical speed, however fast the fall. Steps count from 1,
        // so a press planned at 20 first acts in step 21.
        if (!doubleUsed && secondAt >= 0 && f == secondAt + 1) vy = kJumpSpeed;
        vy += kGravity * dt;
        // Once set, `blocked` holds for the rest of the flight: after meeting a wall the hero goes
        // only up and down, even if a second press lifts it over the top.
        qe::Vec2 next(pos.x + (blocked ? 0.f : vx * dt), pos.y + vy * dt);
        // The front side, from the feet up to the head, swept along the step: a wall stops
        // the run, the underside of a ground line the rise.
        const float side = vx > 0.f ? 1.f : (vx < 0.f ? -1.f : 0.f);
        if (side != 0.f && !blocked) {
            const float front = side * hero.mHalf.x;
            // Four heights, from 6 px above the feet, so the floor underfoot is not met as a wall,
            // to 4 px below the head. For a half height of 45 they are -39, about -15, about 15
            // and 41.
            for (float h : {-hy + 6.f, -hy * 0.33f, hy * 0.33f, hy - 4.f}) {
                const SBotHit hit =
                    Cast(qe::Vec2(pos.x + front, pos.y + h), qe::Vec2(next.x + front + side, next.y + h), false);
                if (hit.meKind == BOTS_DEATH) {
                    plan.mbDeath = true;
                    plan.mLanding = hit.mPoint;
                    plan.mnFrames = f;
                    return plan;
                }
                if (hit.meKind == BOTS_NONE) continue;
                // A steep face stops the run, and so does ground facing up that the front runs
                // into. An underside, next, stops only the rise and lets the run go on.
                if (std::fabs(hit.mNormal.x) > 0.5f || hit.mNormal.y > 0.5f) {
                    blocked = true;
                    next.x = pos.x;
                } else if (hit.mNormal.y < -0.5f && vy > 0.f) {
                    vy = 0.f;
                    next.y = pos.y;
                }
            }
        }
        // Ceilings stop the rise.
        if (vy > 0.f) {
            for (float ox : {-hx, 0.f, hx}) {
                const SBotHit roof =
                    Cast(qe::Vec2(pos.x + ox, pos.y + hy), qe::Vec2(next.x + ox, next.y + hy + 1.f), false);
                // The cast is not from above, so one-way floors and lifts never show up here and
                // the hero rises through them.
                if (roof.meKind == BOTS_SOLID && roof.mNormal.y < -0.5f) {
                    vy = 0.f;
                    next.y = pos.y;
                }
            }
        }
        if (vy <= 0.f) {
            for (const SBotLift& l : lifts) {
                const qe::Vec2 was = LiftAfter(l, f - 1), now = LiftAfter(l, f);
                const float topWas = was.y + l.mHalf.y, topNow = now.y + l.mHalf.y;
                // The feet must be over the lift's old top and under its new one, with 1 px to
                // spare, so a lift rising to meet the hero is not missed. Feet going from 103 to
                // 97 while the top goes from 98 to 100 land at 100.
                if (pos.y - hy >= topWas - 1.f && next.y - hy <= topNow + 1.f &&
                    std::fabs(next.x - now.x) < l.mHalf.x - hero.mHalf.x * 0.5f) {
                    plan.mbLands = true;
                    plan.meOn = BOTS_LIFT;
                    plan.mLanding = qe::Vec2(next.x, topNow);
                    plan.mnFrames = f;
                    return plan;
                }
            }
            // The middle of the feet must come down on it: a body caught by a corner of
            // its feet slides off the end of a ground line.
            bool corner = false;
            // The middle goes first, so good ground under it settles the landing before a corner
            // is tried. A deadly surface ends the flight under any of the three.
            for (float ox : {0.f, -hx, hx}) {
                // The ray starts 2 px above the old feet, since Box2D does not report a solid
                // shape the ray starts inside, and ends 1 px below the new ones.
                const SBotHit ground =
                    Cast(qe::Vec2(pos.x + ox, pos.y - hy + 2.f), qe::Vec2(next.x + ox, next.y - hy - 1.f), true);
                // Lifts are met where they will be, above.
                if (ground.meKind == BOTS_NONE || ground.meKind == BOTS_LIFT) continue;
                if (ground.meKind == BOTS_DEATH || ground.mPoint.y < 30.f) {
                    plan.mbDeath = true;
                    plan.mLanding = ground.mPoint;
                    plan.mnFrames = f;
                    return plan;
                }
                // Too steep to stand on: not a landing, and not a corner hold either.
                if (ground.mNormal.y <= 0.5f) continue;
                if (ox != 0.f) {
                    corner = true;
                    continue;
                }
                plan.mbLands = true;
                plan.meOn = ground.meKind;
                plan.mLanding = qe::Vec2(next.x, ground.mPoint.y);
                plan.mnFrames = f;
                return plan;
            }
            if (corner) {
                // Held on a corner: it stops there and drops straight down.
                blocked = true;
                next.x = pos.x;
                next.y = pos.y;
            }
        }
        pos = next;
        if (pos.y < -200.f) break;
    }
    // Falling out of the map or finding no footing in 240 frames counts as death, so a jump
    // without a known landing is never reported as a good one. mnFrames is then 240 even if the
    // fall ended sooner.
    plan.mbDeath = true;
    plan.mLanding = pos;
    plan.mnFrames = 240;
    return plan;
}
