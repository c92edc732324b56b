#pragma once

#include <vector>

#include "engine/base/Math.h"

class CActionPlayer;
class CGameLayer;
class CLockPlayerObject;
class b2Body;

// What the bot sees of a running level section: the hero, the monsters, the ground with its
// pits, the lifts, the locks and the portal. It is read from the level's own objects and
// physics world, in pixels with y up, and nothing here changes them.

struct SBotHero {
    qe::Vec2 mPos;     // the body's centre
    qe::Vec2 mVel;     // pixels per second
    qe::Vec2 mHalf;    // half the body's size
    float mfDir = 1.f; // +1 facing right
    float mfRunSpeed = 0.f;
    bool mbOnGround = false; // standing on something (the bot's own look under its feet)
    int mnJumpPhase = 0;
    float mfHp = 0.f;
    float mfHpMax = 1.f;
    bool mbLiving = false;
    bool mbMoveHeld = false;
    qe::Vec2 Feet() const { return qe::Vec2(mPos.x, mPos.y - mHalf.y); }
};

struct SBotEnemy {
    CActionPlayer* mpActor = nullptr;
    qe::Vec2 mPos;
    qe::Vec2 mHalf;
    float mfHp = 0.f;
    float mfAttackRange = 0.f; // how near it must come to strike, pixels
    bool mbBoss = false;
};

enum E_BOT_SURFACE {
    BOTS_NONE = 0,
    BOTS_SOLID,  // ground lines, boxes, the map's bounds
    BOTS_ONEWAY, // one-way slabs and ledges: they hold from above only
    BOTS_LIFT,   // moving floors
    BOTS_DEATH,  // death zones
};

struct SBotHit {
    E_BOT_SURFACE meKind = BOTS_NONE;
    qe::Vec2 mPoint;
    qe::Vec2 mNormal;
    b2Body* mpBody = nullptr;
};

struct SBotLift {
    b2Body* mpBody = nullptr;
    qe::Vec2 mCentre; // now
    qe::Vec2 mHalf;
    bool mbVertical = false;
    float mfLow = 0.f; // the bounds of the centre along its axis
    float mfHigh = 0.f;
    float mfVel = 0.f; // along its axis, pixels per second
};

struct SBotLock {
    CLockPlayerObject* mpLock = nullptr;
    float mfLeft = 0.f; // the arena's sides
    float mfRight = 0.f;
    bool mbStarted = false;
    bool mbWavesLeft = false; // waves still to come out
    bool mbWallsUp = false;   // its walls stand: nothing crosses them, shots neither
};

// A gate that still stands, and the lever (a timeline trigger of its name, not yet thrown)
// that opens it.
struct SBotGate {
    float mfX = 0.f; // its centre
    bool mbLever = false;
    float mfLeverX = 0.f;
};

// One jump tried in thought: the press now, a second press `mnSecondAt` frames later (-1:
// none), the direction held all the way.
struct SBotJump {
    int mnSecondAt = -1;
    bool mbLands = false; // on something that is not a death zone
    bool mbDeath = false;
    qe::Vec2 mLanding;
    E_BOT_SURFACE meOn = BOTS_NONE;
    int mnFrames = 0;
};

class CBotWorld {
public:
    static constexpr float kPtm = 32.f;
    static constexpr float kGravity = -40.f * kPtm; // pixels per second squared
    static constexpr float kJumpSpeed = 18.f * kPtm;

    // The level that runs now, or nullptr.
    static CGameLayer* Level();
    explicit CBotWorld(CGameLayer* level) : mpLevel(level) {}

    bool ReadHero(SBotHero& out) const;
    void ReadEnemies(std::vector<SBotEnemy>& out) const;
    void ReadLifts(std::vector<SBotLift>& out) const;
    void ReadLocks(std::vector<SBotLock>& out) const;
    void ReadGates(std::vector<SBotGate>& out) const;
    // The portal's centre; false when the section has none (a keep won by its boss).
    bool Portal(qe::Vec2& out) const;
    qe::Vec2 MapSize() const;

    // The first surface the segment meets (pixels). One-way floors and lifts count only
    // for a segment going down onto their top (`fromAbove`).
    SBotHit Cast(const qe::Vec2& from, const qe::Vec2& to, bool fromAbove) const;
    // Whether a shot from `from` reaches `to`: ground and floors stop shots from every side.
    bool LineOfFire(const qe::Vec2& from, const qe::Vec2& to) const;
    // What holds a foot at `x` from `top` down to `bottom`.
    SBotHit Below(float x, float top, float bottom) const;
    // Lets the hero fly through one jump in thought and says where it comes down.
    // `speedScale` tries it a little slower than the hero runs now.
    SBotJump TryJump(const SBotHero& hero, float dir, bool jumpNow, int secondAt, bool doubleUsed = false,
                     float speedScale = 1.f) const;
    // Whether the hero standing at `feet` would fall into a death zone walking off there.
    bool DeathBelow(float x, float top) const;
    // The body the hero stands on, if a lift.
    const SBotLift* LiftUnder(const SBotHero& hero, const std::vector<SBotLift>& lifts) const;

private:
    CGameLayer* mpLevel;
};
