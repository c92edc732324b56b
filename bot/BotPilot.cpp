#include "BotPilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ActionPlayer.h"
#include "BotInput.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "SimpleDPad.h"
#include "UIGameLayer.h"
#include "engine/scene/Label.h"

namespace {

struct SStrategyName {
    E_BOT_STRATEGY meStrategy;
    const char* mpName;
};
constexpr SStrategyName kStrategies[] = {
    {BOT_PLAY, "play"}, {BOT_RUSH, "rush"}, {BOT_RUSH_ALL, "rush_all"}, {BOT_STAND_FIRE, "stand_fire"},
    {BOT_IDLE, "idle"},
};

// How far the gun is worth firing, and how near a monster may come before the hero stands.
constexpr float kFireReach = 680.f;
// The hero's gun aims at monsters this near, within 45 degrees of its facing.
constexpr float kAimRange = 650.f;
constexpr float kStandOff = 330.f;
constexpr float kStrikeReach = 140.f;
// Frames without progress before the bot tries something else.
constexpr int kStuckFrames = 300;

float Sign(float v) { return v > 0.f ? 1.f : (v < 0.f ? -1.f : 0.f); }

bool ItemShown(int i)
{
    CUIGameLayer* hud = g_pGameinfo ? g_pGameinfo->mpUIGameLayer : nullptr;
    return hud && hud->mpItemPad[i] && hud->mpItemPad[i]->isVisible();
}

// What the red dot on item button `i` says is left.
int ItemCount(int i)
{
    CUIGameLayer* hud = g_pGameinfo ? g_pGameinfo->mpUIGameLayer : nullptr;
    if (!hud || !hud->mpItemCount[i]) return 0;
    return std::atoi(hud->mpItemCount[i]->getString().c_str());
}

// Rounds left in the gun, magazine and reserve, as its HUD label says ("22/120"); -1 when
// the label reads otherwise (an unlimited reserve).
int RoundsLeft()
{
    CUIGameLayer* hud = g_pGameinfo ? g_pGameinfo->mpUIGameLayer : nullptr;
    if (!hud || !hud->mpBulletLabel) return -1;
    const std::string& text = hud->mpBulletLabel->getString();
    const size_t slash = text.find('/');
    if (slash == std::string::npos) return -1;
    char* end = nullptr;
    const long reserve = std::strtol(text.c_str() + slash + 1, &end, 10);
    if (end == text.c_str() + slash + 1 || *end != '\0') return -1;
    return std::atoi(text.c_str()) + int(reserve);
}

// How near the hero lets a monster come before it stands and shoots: outside the reach of
// a monster that shoots back, if the gun reaches that far; up close with a dry gun.
float StandOff(const SBotEnemy& e, bool dry)
{
    if (dry) return 60.f;
    if (e.mbBoss || e.mfAttackRange > 250.f) return std::min(e.mfAttackRange + 40.f, kFireReach - 20.f);
    return kStandOff;
}

} // namespace

bool BotStrategyByName(const std::string& name, E_BOT_STRATEGY& out)
{
    for (const SStrategyName& s : kStrategies) {
        if (name != s.mpName) continue;
        out = s.meStrategy;
        return true;
    }
    return false;
}

const char* BotStrategyName(E_BOT_STRATEGY strategy)
{
    for (const SStrategyName& s : kStrategies)
        if (s.meStrategy == strategy) return s.mpName;
    return "?";
}

uint32_t CBotPilot::Random()
{
    // xorshift: the bot's own dice, so the game's generator never sees the bot.
    mnRandom ^= mnRandom << 13;
    mnRandom ^= mnRandom >> 17;
    mnRandom ^= mnRandom << 5;
    return mnRandom;
}

void CBotPilot::Reset()
{
    mnFrame = 0;
    mnJumpFrame = -1000;
    mnSecondAt = -1;
    mnSkillFrame = -1000;
    mnItemFrame[0] = mnItemFrame[1] = -100000;
    mnKiteFrame = -1000;
    mnTurnFrames = 0;
    mnUnstick = 0;
    mnUnstickCount = 0;
    mnNoMove = 0;
    mnHangFrames = 0;
    mvShots.clear();
    mvIgnored.clear();
    mnAsideFrames = 0;
    mpAsideFrom = nullptr;
    mfBest = -1e9f;
    mnBestFrame = 0;
}

void CBotPilot::Release(CBotInput& input)
{
    for (const char* key : {"Right", "Left", "J", "Space", "K", "E", "R"}) input.Hold(key, false);
}

void CBotPilot::Drive(CGameLayer* level, CBotInput& input)
{
    if (meStrategy == BOT_PLAY)
        DrivePlay(level, input);
    else
        DriveFixed(level, input);
}

void CBotPilot::DriveFixed(CGameLayer* level, CBotInput& input)
{
    ++mnFrame;
    const bool run = meStrategy == BOT_RUSH || meStrategy == BOT_RUSH_ALL;
    input.Hold("Right", run);
    const bool fire = meStrategy != BOT_IDLE;
    input.Hold("J", fire);
    if (fire && input.IsHeld("J") && !level->mbAttackHeld && mnFrame % 10 == 0) input.Repress("J");
    if (run) {
        CBotWorld world(level);
        SBotHero hero;
        if (world.ReadHero(hero) && input.IsHeld("Right") && !hero.mbMoveHeld && mnFrame % 10 == 0)
            input.Repress("Right");
        if (mnFrame % 90 == 30) input.Press("Space", 6);
    }
    if (meStrategy == BOT_RUSH_ALL) {
        if (mnFrame % 60 == 15) input.Press("K");
        if (mnFrame % 1200 == 600) input.Press("E");
        if (mnFrame % 900 == 450) input.Press("R");
    }
}

float CBotPilot::ChooseGoal(const CBotWorld& world, const SBotHero& hero, bool& arena, float& goalX)
{
    arena = false;
    for (const SBotLock& lock : mvLocks) {
        if (!lock.mbStarted) continue;
        if (hero.mPos.x < lock.mfLeft - 60.f || hero.mPos.x > lock.mfRight + 60.f) continue;
        // Standing walls hold the hero until every monster of the waves is dead.
        bool fight = lock.mbWavesLeft || lock.mbWallsUp;
        for (const SBotEnemy& e : mvEnemies)
            fight = fight || (e.mPos.x > lock.mfLeft - 100.f && e.mPos.x < lock.mfRight + 100.f &&
                              std::find(mvIgnored.begin(), mvIgnored.end(), e.mpActor) == mvIgnored.end());
        if (!fight) continue;
        arena = true;
        goalX = (lock.mfLeft + lock.mfRight) * 0.5f;
        return std::fabs(goalX - hero.mPos.x) > 140.f ? Sign(goalX - hero.mPos.x) : 0.f;
    }
    qe::Vec2 portal;
    if (world.Portal(portal)) {
        goalX = portal.x;
    } else {
        // No way out: the section is won by its boss, or by its monsters.
        const SBotEnemy* pick = nullptr;
        for (const SBotEnemy& e : mvEnemies) {
            if (!pick || (e.mbBoss && !pick->mbBoss) ||
                (e.mbBoss == pick->mbBoss && std::fabs(e.mPos.x - hero.mPos.x) < std::fabs(pick->mPos.x - hero.mPos.x)))
                pick = &e;
        }
        goalX = pick ? pick->mPos.x : world.MapSize().x - 60.f;
    }
    // A gate stands on the way: its lever first, wherever it is.
    const SBotGate* gate = nullptr;
    for (const SBotGate& g : mvGates) {
        const bool between = (g.mfX - hero.mPos.x) * (goalX - hero.mPos.x) > 0.f &&
                             std::fabs(g.mfX - hero.mPos.x) < std::fabs(goalX - hero.mPos.x);
        if (between && g.mbLever && (!gate || std::fabs(g.mfX - hero.mPos.x) < std::fabs(gate->mfX - hero.mPos.x)))
            gate = &g;
    }
    if (gate) goalX = gate->mfLeverX;
    return std::fabs(goalX - hero.mPos.x) > 12.f ? Sign(goalX - hero.mPos.x) : 0.f;
}

void CBotPilot::Jump(CBotInput& input, int secondAt, float dir)
{
    input.Press("Space", 3);
    mfJumpDir = dir;
    mnJumpFrame = mnFrame;
    mnSecondAt = secondAt >= 0 ? mnFrame + secondAt : -1;
}

E_BOT_WAY CBotPilot::Obstacle(const CBotWorld& world, const SBotHero& hero, float dir, int& secondAt)
{
    secondAt = -1;
    const qe::Vec2 feet = hero.Feet();
    const float front = hero.mPos.x + dir * hero.mHalf.x;
    const SBotLift* under = world.LiftUnder(hero, mvLifts);
    bool pit = false;
    for (float l : {6.f, 16.f, 28.f}) {
        const float x = front + dir * l;
        const SBotHit hit = world.Below(x, feet.y + 24.f, feet.y - 600.f);
        if (hit.meKind == BOTS_NONE || hit.meKind == BOTS_DEATH || hit.mPoint.y < 30.f) {
            pit = true;
            break;
        }
        // Off a lift, or onto one below: only by a jump that has been thought through.
        if (hit.meKind == BOTS_LIFT && std::fabs(hit.mPoint.y - feet.y) > 16.f) {
            pit = true;
            break;
        }
        if (under && hit.mpBody != under->mpBody) {
            pit = true;
            break;
        }
        // A drop: walking off, the run carries the hero on while it falls. Where to?
        if (feet.y - hit.mPoint.y > 40.f) {
            SBotHero off = hero;
            off.mPos.x = x + dir * hero.mHalf.x;
            off.mVel = qe::Vec2(dir * hero.mfRunSpeed, 0.f);
            pit = !world.TryJump(off, dir, false, -1, true).mbLands;
            break;
        }
    }
    bool wall = false;
    for (float h : {16.f, hero.mHalf.y}) {
        const SBotHit hit =
            world.Cast(qe::Vec2(hero.mPos.x, feet.y + h), qe::Vec2(front + dir * 26.f, feet.y + h), false);
        if ((hit.meKind == BOTS_SOLID || hit.meKind == BOTS_DEATH) && std::fabs(hit.mNormal.x) > 0.5f) wall = true;
    }
    if (!pit && !wall) return BOTW_RUN;

    // The first jump that comes down on firm ground further on: a single one if it does.
    int lift = -2;
    for (int second : {-1, 10, 16, 22, 28, 34, 42}) {
        // Off a plate moving along x, a single jump only: double jumps from one came down short.
        if (under && !under->mbVertical && second >= 0) break;
        const SBotJump p = world.TryJump(hero, dir, true, second);
        const bool further = (p.mLanding.x - hero.mPos.x) * dir > 30.f;
        if (!p.mbLands || !further) continue;
        // With room to spare: a touch on the way (a coin, a trigger) slows the run.
        const SBotJump slower = world.TryJump(hero, dir, true, second, false, 0.9f);
        if (!slower.mbLands) continue;
        if (p.meOn != BOTS_LIFT) {
            secondAt = second;
            if (mbDebug)
                std::fprintf(stderr, "    jump from %.0f,%.0f speed %.0f second %d: lands %.0f,%.0f in %d\n",
                             hero.mPos.x, hero.mPos.y, hero.mfRunSpeed, second, p.mLanding.x, p.mLanding.y, p.mnFrames);
            return BOTW_JUMP;
        }
        // A moving lift is boarded by a jump that still lands on it with the second press a
        // few frames late (the press's timing is loose for a target that moves meanwhile), and
        // only where the plate will hold the landing.
        if (lift == -2 && (second < 0 || world.TryJump(hero, dir, true, second + 3).meOn == BOTS_LIFT) &&
            LiftHoldsLanding(hero, dir, p))
            lift = second;
    }
    // A lift in reach may carry the hero where no jump goes.
    if (lift != -2 && !under) {
        secondAt = lift;
        return BOTW_JUMP;
    }
    // Nothing reaches: ride on, or wait at the edge, rather than fall.
    if (pit || under) return BOTW_WAIT;
    return BOTW_BLOCKED;
}

void CBotPilot::AirControl(const CBotWorld& world, const SBotHero& hero, float dir, CBotInput& input)
{
    if (hero.mnJumpPhase != 1 || input.IsHeld("Space")) return;
    if (mnSecondAt >= 0) {
        if (mnFrame >= mnSecondAt) {
            input.Press("Space", 3);
            mnSecondAt = -1;
        }
        return;
    }
    if (mnFrame - mnJumpFrame < 6) return;
    // The jump as it goes would come down in a pit: the second one now, if it saves it.
    const SBotJump as = world.TryJump(hero, dir, false, -1, true);
    if (as.mbLands) return;
    const SBotJump now = world.TryJump(hero, dir, true, -1, true);
    if (now.mbLands || hero.mVel.y < -350.f) input.Press("Space", 3);
}

bool CBotPilot::LiftHoldsLanding(const SBotHero& hero, float dir, const SBotJump& jump) const
{
    for (const SBotLift& l : mvLifts) {
        const float top = l.mCentre.y + l.mHalf.y;
        if (std::fabs(jump.mLanding.y - top) > 12.f || std::fabs(jump.mLanding.x - l.mCentre.x) > l.mHalf.x + 2.f)
            continue;
        if (l.mbVertical) return true;
        // A plate along x that comes flush with this rim is boarded on foot: a hero starting
        // from a stand runs slower than the jump in thought, and long jumps onto one missed it.
        if (LiftComesTo(hero, dir) || jump.mnSecondAt >= 0) return false;
        // A short hop onto one that never comes flush, where it will be when the hop lands:
        // it goes on while the hero flies, turning at its ends.
        float x = l.mCentre.x + l.mfVel * (jump.mnFrames / 60.f);
        for (int k = 0; k < 4 && (x > l.mfHigh || x < l.mfLow); ++k)
            x = x > l.mfHigh ? 2.f * l.mfHigh - x : 2.f * l.mfLow - x;
        return std::fabs(jump.mLanding.x - x) < l.mHalf.x - 24.f;
    }
    return false;
}

bool CBotPilot::LiftComesTo(const SBotHero& hero, float dir) const
{
    // A plate along x whose travel ends at the edge before the hero, level with its feet,
    // however far it is now.
    const float front = hero.mPos.x + dir * hero.mHalf.x;
    for (const SBotLift& l : mvLifts) {
        if (l.mbVertical || std::fabs(l.mCentre.y + l.mHalf.y - hero.Feet().y) > 16.f) continue;
        const float end = dir > 0.f ? l.mfLow - l.mHalf.x : l.mfHigh + l.mHalf.x;
        if (std::fabs(end - front) < 160.f) return true;
    }
    return false;
}

const SBotLift* CBotPilot::NearestLift(const SBotHero& hero, float dir) const
{
    const SBotLift* best = nullptr;
    for (const SBotLift& l : mvLifts) {
        const float dx = l.mCentre.x - hero.mPos.x;
        if (std::fabs(dx) > 520.f || dx * dir < -200.f) continue;
        if (!best || std::fabs(dx) < std::fabs(best->mCentre.x - hero.mPos.x)) best = &l;
    }
    return best;
}

bool CBotPilot::Room(const CBotWorld& world, const SBotHero& hero, float way) const
{
    for (const SBotLock& lock : mvLocks)
        if (lock.mbWallsUp && hero.mPos.x >= lock.mfLeft && hero.mPos.x <= lock.mfRight &&
            (way < 0.f ? hero.mPos.x - lock.mfLeft : lock.mfRight - hero.mPos.x) < 160.f)
            return false;
    const SBotHit wall =
        world.Cast(hero.mPos, qe::Vec2(hero.mPos.x + way * (hero.mHalf.x + 120.f), hero.mPos.y), false);
    return wall.meKind != BOTS_SOLID;
}

float CBotPilot::SeekFiringSpot(const CBotWorld& world, const SBotHero& hero, const SBotEnemy& target, float away,
                                CBotInput& input)
{
    // The nearest spot on the ground from which the gun's slant and its line reach the
    // monster (a slab or a ledge may shield a drone from below).
    mfAsideDir = away;
    float best = 1e9f;
    const float dy = target.mPos.y - hero.mPos.y;
    for (float off = 40.f; off <= 480.f; off += 40.f) {
        for (float side : {-1.f, 1.f}) {
            const float x = target.mPos.x + side * off;
            const float far = std::fabs(x - hero.mPos.x);
            const float rise = std::fabs(dy - 30.f);
            if (far >= best || far > 600.f || (rise > 40.f && rise > off * 0.9f)) continue;
            const qe::Vec2 from(x - side * hero.mHalf.x, hero.mPos.y + 10.f);
            if (!world.LineOfFire(from, target.mPos) || world.DeathBelow(x, hero.Feet().y + 24.f)) continue;
            bool inside = true;
            for (const SBotLock& lock : mvLocks)
                if (lock.mbWallsUp && hero.mPos.x >= lock.mfLeft && hero.mPos.x <= lock.mfRight)
                    inside = x > lock.mfLeft + 60.f && x < lock.mfRight - 60.f;
            if (!inside || !world.LineOfFire(hero.mPos, qe::Vec2(x, hero.mPos.y))) continue;
            // Ground all the way there: no pit on the walk.
            bool floor = true;
            for (float at = hero.mPos.x; floor && std::fabs(at - x) > 10.f; at += Sign(x - hero.mPos.x) * 16.f)
                floor = !world.DeathBelow(at, hero.Feet().y + 24.f) &&
                        hero.Feet().y - world.Below(at, hero.Feet().y + 24.f, -50.f).mPoint.y < 40.f;
            if (!floor) continue;
            best = far;
            mfAsideDir = Sign(x - hero.mPos.x);
        }
    }
    const float speed = std::max(hero.mfRunSpeed, 60.f);
    if (best < 1e8f) {
        mnAsideFrames = std::clamp(int(best / speed * 60.f), 2, 60);
        return mfAsideDir;
    }
    // None on the ground: a slab or ledge under it that a double jump reaches, to stand
    // level with it.
    float climb = 1e9f, climbX = 0.f;
    if (hero.mbOnGround) {
        const float feet = hero.Feet().y;
        for (float off = 0.f; off <= 200.f; off += 20.f) {
            for (float side : {-1.f, 1.f}) {
                const float x = target.mPos.x + side * off;
                const SBotHit top = world.Below(x, target.mPos.y, feet + 20.f);
                if (top.meKind == BOTS_NONE || top.meKind == BOTS_DEATH || top.mNormal.y < 0.5f) continue;
                const float rise = top.mPoint.y - feet;
                if (rise < 40.f || rise > 230.f || std::fabs(x - hero.mPos.x) >= climb) continue;
                climb = std::fabs(x - hero.mPos.x);
                climbX = x;
            }
        }
    }
    if (climb < 1e8f) {
        mnAsideTries = std::max(0, mnAsideTries - 1); // a climb is no failed step aside
        // A jump from here, thought through, that comes down on it.
        if (mnFrame - mnJumpFrame > 30) {
            const float toward = Sign(climbX - hero.mPos.x);
            for (float d : {toward, 0.f, -toward}) {
                for (int second : {-1, 8, 12, 16, 20, 24, 30, 36}) {
                    const SBotJump p = world.TryJump(hero, d, true, second);
                    if (!p.mbLands || p.mLanding.y < hero.Feet().y + 40.f ||
                        std::fabs(p.mLanding.x - target.mPos.x) > 220.f)
                        continue;
                    Jump(input, second, d);
                    mnAsideFrames = 0;
                    return d;
                }
            }
        }
        mfAsideDir = Sign(climbX - hero.mPos.x);
        mnAsideFrames = climb > 24.f ? std::clamp(int(climb / speed * 60.f), 2, 40) : 0;
        return mnAsideFrames > 0 ? mfAsideDir : 0.f;
    }
    if (!Room(world, hero, mfAsideDir)) mfAsideDir = -mfAsideDir;
    mnAsideFrames = 40;
    return mfAsideDir;
}

void CBotPilot::DrivePlay(CGameLayer* level, CBotInput& input)
{
    CBotWorld world(level);
    SBotHero hero;
    if (!world.ReadHero(hero) || !hero.mbLiving) {
        Release(input);
        return;
    }
    ++mnFrame;
    world.ReadEnemies(mvEnemies);
    world.ReadLifts(mvLifts);
    world.ReadLocks(mvLocks);
    world.ReadGates(mvGates);
    // Held in an arena, the hero has only the monsters inside to fight: those outside its
    // walls can neither be reached nor shot.
    for (const SBotLock& lock : mvLocks) {
        if (!lock.mbWallsUp || hero.mPos.x < lock.mfLeft || hero.mPos.x > lock.mfRight) continue;
        mvEnemies.erase(
            std::remove_if(mvEnemies.begin(), mvEnemies.end(),
                           [&](const SBotEnemy& e) { return e.mPos.x < lock.mfLeft || e.mPos.x > lock.mfRight; }),
            mvEnemies.end());
    }

    bool arena = false;
    float goalX = 0.f;
    float dir = ChooseGoal(world, hero, arena, goalX);
    const float goalDir = dir != 0.f ? dir : 1.f;
    // Held by an arena, a monster given up on must be tried again from where the hero is now.
    if (arena && mnFrame % 600 == 0) {
        mvIgnored.clear();
        mvShots.clear();
        mpAsideFrom = nullptr;
    }

    // Progress: the furthest the hero got towards its goal (an arena's fight counts as it).
    if (arena || mnFrame == 1 || hero.mPos.x * goalDir > mfBest + 24.f) {
        mfBest = arena ? -1e9f : hero.mPos.x * goalDir;
        mnBestFrame = uint64_t(mnFrame);
        mnUnstickCount = 0;
    }
    const int stuck = mnFrame - int(mnBestFrame);
    mnLongestStall = std::max(mnLongestStall, uint64_t(stuck));

    // --- monsters: the nearest one in the gun's reach ahead, and the nearest behind
    const bool airborne0 = !hero.mbOnGround || hero.mnJumpPhase > 0;
    const SBotEnemy* ahead = nullptr;
    const SBotEnemy* behind = nullptr;
    const SBotEnemy* steep = nullptr; // too high (or low) for the gun from here
    int near = 0;
    bool bossNear = false;
    bool strike = false;
    for (const SBotEnemy& e : mvEnemies) {
        const float dx = e.mPos.x - hero.mPos.x;
        const float dy = e.mPos.y - hero.mPos.y;
        if (std::fabs(dx) < 400.f && std::fabs(dy) < 250.f) ++near;
        if (e.mbBoss && std::fabs(dx) < 800.f) bossNear = true;
        if (std::find(mvIgnored.begin(), mvIgnored.end(), e.mpActor) != mvIgnored.end()) continue;
        const float reach = std::fabs(dx) - e.mHalf.x;
        if (reach > kFireReach) continue;
        // The gun aims within 45 degrees of level, from the shoulder: a monster above that
        // slant is out of its reach, however it is faced.
        const float rise = std::fabs(e.mPos.y - (hero.mPos.y + 30.f));
        const bool slant = rise > 40.f && rise > std::fabs(dx) * 0.95f;
        // The gun's muzzle is at the hero's chest, on the side it faces.
        const qe::Vec2 muzzle(hero.mPos.x + (dx >= 0.f ? 1.f : -1.f) * hero.mHalf.x, hero.mPos.y + 10.f);
        if (slant || !world.LineOfFire(muzzle, e.mPos)) {
            if (std::fabs(dy) < 460.f && (!steep || std::fabs(dx) < std::fabs(steep->mPos.x - hero.mPos.x))) steep = &e;
            continue;
        }
        if (dx * hero.mfDir >= -10.f) {
            if (!ahead || std::fabs(dx) < std::fabs(ahead->mPos.x - hero.mPos.x)) ahead = &e;
            if (reach < kStrikeReach && std::fabs(dy) < 120.f) strike = true;
        } else if (!behind || std::fabs(dx) < std::fabs(behind->mPos.x - hero.mPos.x)) {
            behind = &e;
        }
    }
    // A monster shot at for long with no harm done is out of the gun's way: let it be.
    if (ahead) {
        auto it =
            std::find_if(mvShots.begin(), mvShots.end(), [&](const SShot& s) { return s.mpActor == ahead->mpActor; });
        if (it == mvShots.end()) {
            mvShots.push_back({ahead->mpActor, ahead->mfHp, 0});
        } else if (ahead->mfHp < it->mfHp - 0.5f) {
            it->mfHp = ahead->mfHp;
            it->mnFrames = 0;
        } else if (++it->mnFrames > 420 && !ahead->mbBoss) {
            mvIgnored.push_back(ahead->mpActor);
            ahead = nullptr;
        }
    }
    // The gun aims itself at the nearest monster in its cone: a shot at one the ground
    // shields is wasted, and the hero must move for the gun to take another.
    const SBotEnemy* aimed = nullptr;
    float aimBest = kAimRange * kAimRange;
    const qe::Vec2 shoulder(hero.mPos.x + hero.mfDir * 10.f, hero.mPos.y + 30.f);
    for (const SBotEnemy& e : mvEnemies) {
        const qe::Vec2 d(e.mPos.x - shoulder.x, e.mPos.y - shoulder.y);
        const float d2 = d.x * d.x + d.y * d.y;
        if (d2 >= aimBest || d.x * hero.mfDir <= 0.f || std::fabs(d.y) >= std::fabs(d.x)) continue;
        aimBest = d2;
        aimed = &e;
    }
    const qe::Vec2 muzzle(hero.mPos.x + hero.mfDir * hero.mHalf.x, hero.mPos.y + 10.f);
    const bool shielded = aimed && !world.LineOfFire(muzzle, aimed->mPos);
    if (ahead && shielded && !airborne0 && mnAsideFrames == 0 && mnTurnFrames == 0) {
        // The gun takes the shielded one: a place from which it is in the open.
        SeekFiringSpot(world, hero, *aimed, -Sign(aimed->mPos.x - hero.mPos.x), input);
        if (mnAsideFrames == 0 && mnFrame - mnJumpFrame > 30) mnAsideFrames = 30;
    }
    // A boss that comes within its own reach: back off a little, turn, and shoot again,
    // rather than trade blows with it.
    if (ahead && ahead->mbBoss && Room(world, hero, -Sign(ahead->mPos.x - hero.mPos.x)) && !airborne0 &&
        mnAsideFrames == 0 && mnTurnFrames == 0 && mnFrame - mnKiteFrame > 90 &&
        std::fabs(ahead->mPos.x - hero.mPos.x) < ahead->mfAttackRange + 10.f) {
        mfAsideDir = -Sign(ahead->mPos.x - hero.mPos.x);
        mnAsideFrames = 16;
        mnKiteFrame = mnFrame;
    }
    // A dry gun leaves the blade: up close to the monster, and strike.
    const bool dry = RoundsLeft() == 0;
    const bool fire = ahead != nullptr && !dry && !shielded;
    const bool airborne = !hero.mbOnGround || hero.mnJumpPhase > 0;
    if (airborne && mfJumpDir != 0.f && mnFrame - mnJumpFrame < 150) {
        // A jump goes where it was aimed: no stopping to shoot in mid-air.
        dir = mfJumpDir;
    } else if (mnTurnFrames > 0) {
        --mnTurnFrames;
        dir = mfTurnDir;
    } else if (mnAsideFrames > 0) {
        --mnAsideFrames;
        dir = mfAsideDir;
    } else if (behind && !airborne &&
               ((!ahead && std::fabs(behind->mPos.x - hero.mPos.x) < (arena ? kFireReach : 450.f)) ||
                (ahead && std::fabs(behind->mPos.x - hero.mPos.x) < 260.f &&
                 std::fabs(ahead->mPos.x - hero.mPos.x) > std::fabs(behind->mPos.x - hero.mPos.x) + 150.f))) {
        // The one behind, when there is none ahead or it is much the nearer.
        // Face the one behind: a short press that way.
        mfTurnDir = Sign(behind->mPos.x - hero.mPos.x);
        mnTurnFrames = 3;
        dir = mfTurnDir;
    } else if (ahead && std::fabs(ahead->mPos.x - hero.mPos.x) - (dry ? ahead->mHalf.x : 0.f) < StandOff(*ahead, dry)) {
        dir = 0.f; // stand and shoot (or strike)
    } else if (ahead && dry) {
        dir = Sign(ahead->mPos.x - hero.mPos.x);
    } else if (!ahead && !behind && steep && (arena || std::fabs(steep->mPos.x - hero.mPos.x) < 200.f)) {
        // Step aside until the gun's slant reaches it: away from it, for a while, and not
        // for ever (it may hover wherever the hero goes).
        if (steep->mpActor != mpAsideFrom) {
            mpAsideFrom = steep->mpActor;
            mnAsideTries = 0;
        }
        if (++mnAsideTries > 4) {
            mvIgnored.push_back(steep->mpActor);
        } else {
            dir = SeekFiringSpot(world, hero, *steep, goalDir, input);
        }
    }
    if (strike && mnFrame - mnSkillFrame > 40) {
        input.Press("K");
        mnSkillFrame = mnFrame;
    }
    // A kit before the next blows can finish the hero: earlier against a boss, which hits hard.
    if (hero.mfHp < hero.mfHpMax * (bossNear ? 0.55f : 0.4f) && ItemShown(0) && ItemCount(0) > 0 &&
        mnFrame - mnItemFrame[0] > (bossNear ? 120 : 300)) {
        input.Press("E");
        mnItemFrame[0] = mnFrame;
    }
    if ((near >= 3 || bossNear) && ItemShown(1) && ItemCount(1) > 0 &&
        mnFrame - mnItemFrame[1] > (bossNear ? 300 : 900)) {
        input.Press("R");
        mnItemFrame[1] = mnFrame;
    }

    // --- getting unstuck: back off, then a running double jump; or a jump on the spot
    if (mnUnstick > 0) {
        --mnUnstick;
        if (airborne) {
            // A jump in the air goes where it was aimed.
        } else if (mnUnstickKind == 0) {
            dir = mnUnstick > 30 ? -goalDir : goalDir;
            // Never a jump that comes down in a pit.
            if (mnUnstick == 20 && hero.mbOnGround && world.TryJump(hero, goalDir, true, 14).mbLands)
                Jump(input, 14, goalDir);
        } else {
            dir = goalDir;
            if (mnUnstick == 40 && hero.mbOnGround && world.TryJump(hero, goalDir, true, 18).mbLands)
                Jump(input, 18, goalDir);
        }
    } else if (stuck > kStuckFrames * (mnUnstickCount + 1) && ((!fire && !arena) || stuck > 1500) &&
               !LiftComesTo(hero, goalDir) && !world.LiftUnder(hero, mvLifts)) {
        // (On a lift, or at the edge where one comes, jumping to get unstuck would only fall in.)
        ++mnUnstickCount;
        mnUnstickKind = int(Random() % 2);
        mnUnstick = 70;
    }

    // --- the way ahead
    const bool grounded = hero.mbOnGround && hero.mnJumpPhase == 0;
    if (grounded) {
        const SBotLift* under = world.LiftUnder(hero, mvLifts);
        if (dir != 0.f && mnFrame - mnJumpFrame > 8) {
            int second = -1;
            const E_BOT_WAY way = Obstacle(world, hero, dir, second);
            if (way == BOTW_JUMP && dir != goalDir) {
                // Backing off, turning to a monster behind, stepping aside: no further than the
                // edge (or the lift's end); only the way on is worth a jump over a gap.
                dir = 0.f;
            } else if (way == BOTW_JUMP) {
                Jump(input, second, dir);
            } else if (way == BOTW_WAIT) {
                dir = 0.f;
            } else if (way == BOTW_BLOCKED && !under && mnUnstick == 0) {
                // Too high to jump: a lift near by, or a try on the spot.
                if (const SBotLift* lift = NearestLift(hero, dir)) {
                    const float dx = lift->mCentre.x - hero.mPos.x;
                    const float top = lift->mCentre.y + lift->mHalf.y;
                    const float rise = top - hero.Feet().y;
                    if (std::fabs(dx) > lift->mHalf.x * 0.5f) {
                        dir = Sign(dx);
                    } else {
                        dir = 0.f;
                        if (rise > 4.f && rise < 110.f) Jump(input, -1, 0.f);
                    }
                }
            }
        } else if (under && dir == 0.f) {
            // Riding: off as soon as a jump lands further on.
            int second = -1;
            if (Obstacle(world, hero, goalDir, second) == BOTW_JUMP) {
                dir = goalDir;
                Jump(input, second, dir);
            }
        }
    }
    if (!grounded) AirControl(world, hero, dir != 0.f ? dir : Sign(hero.mVel.x), input);

    if (mbDebug && mnFrame % 10 == 0) {
        std::fprintf(stderr,
                     "bot %llu %d: hero %.0f,%.0f v %.0f,%.0f hp %.0f ground %d jump %d dir %.0f goal %.0f%s fire %d "
                     "ahead %.0f,%.0f behind %d stuck %d\n",
                     static_cast<unsigned long long>(input.Frame()), mnFrame, hero.mPos.x, hero.mPos.y, hero.mVel.x,
                     hero.mVel.y, hero.mfHp, hero.mbOnGround, hero.mnJumpPhase, dir, goalX, arena ? " arena" : "", fire,
                     ahead ? ahead->mPos.x : 0.f, ahead ? ahead->mPos.y : 0.f, behind != nullptr, stuck);
        for (const SBotEnemy& e : mvEnemies)
            std::fprintf(stderr, "    %s at %.0f,%.0f hp %.0f\n", e.mbBoss ? "boss" : "monster", e.mPos.x, e.mPos.y,
                         e.mfHp);
    }

    // Caught still in mid-air (on the very corner of a slab, or against a side), the hero
    // hangs there while the pad is held: a press of jump, as a player would, gets it out.
    const bool hanging = !hero.mbOnGround && std::fabs(hero.mVel.x) < 5.f && std::fabs(hero.mVel.y) < 5.f;
    mnHangFrames = hanging ? mnHangFrames + 1 : 0;
    if (mnHangFrames == 30) Jump(input, -1, goalDir);
    if (mnHangFrames > 60) mnHangFrames = 0;

    // --- the keys; a press the level did not take (it was paused) is made again
    input.Hold("Right", dir > 0.f);
    input.Hold("Left", dir < 0.f);
    // A held direction the hero stands still on: a landing can leave it idle with the pad
    // held, as a finger held perfectly still would, so the finger lifts and presses again.
    const bool stalled = grounded && std::fabs(hero.mVel.x) < 5.f && mnFrame - mnJumpFrame > 20;
    if (dir != 0.f && (!hero.mbMoveHeld || stalled)) {
        if (++mnNoMove >= 6) {
            input.Repress(dir > 0.f ? "Right" : "Left");
            mnNoMove = 0;
        }
    } else {
        mnNoMove = 0;
    }
    // Firing takes the jump's place in the hero's states, and a second press then finds no
    // jump to double: the finger leaves the fire button for the whole of a jump.
    const bool holdFire = fire && !airborne && mnFrame - mnJumpFrame > 4;
    input.Hold("J", holdFire);
    if (holdFire && input.IsHeld("J") && !level->mbAttackHeld && mnFrame % 4 == 0) input.Repress("J");
}
