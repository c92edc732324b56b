#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BotWorld.h"

class CBotInput;
class CGameLayer;

// How the bot plays a level. The bot proper reads the level; the fixed strategies only
// keep to a timetable, as a designer's yardsticks.
enum E_BOT_STRATEGY {
    BOT_PLAY = 0,   // the bot
    BOT_RUSH,       // hold Right and fire, tap jump every 1.5 s
    BOT_RUSH_ALL,   // the same, with the skill every second and the items now and then
    BOT_STAND_FIRE, // stand and fire
    BOT_IDLE,       // do nothing
};

// The strategy named `name` ("play", "rush", "rush_all", "stand_fire", "idle").
bool BotStrategyByName(const std::string& name, E_BOT_STRATEGY& out);
const char* BotStrategyName(E_BOT_STRATEGY strategy);

// What the way ahead asks for.
enum E_BOT_WAY {
    BOTW_RUN = 0, // on
    BOTW_JUMP,    // a jump clears it
    BOTW_WAIT,    // stand: a pit no jump clears (a lift may come), or a ride
    BOTW_BLOCKED, // a wall no jump clears
};

// Drives the hero through a running section with the player's keys.
class CBotPilot {
public:
    CBotPilot(E_BOT_STRATEGY strategy, uint32_t seed) : meStrategy(strategy), mnRandom(seed * 2654435761u + 1u) {}

    // A new section (or a fresh attempt): forget what was learnt about the last one.
    void Reset();
    // One frame of play; the level runs and takes orders.
    void Drive(CGameLayer* level, CBotInput& input);
    // Lets go of everything held for the level.
    void Release(CBotInput& input);

    // The hero's best progress towards its goal in this section, and the frame it was made.
    float mfBest = -1e9f;
    uint64_t mnBestFrame = 0;
    uint64_t mnLongestStall = 0; // frames
    // Each tenth frame's thoughts on stderr (QUOREL_BOT_DEBUG set).
    bool mbDebug = false;

private:
    void DriveFixed(CGameLayer* level, CBotInput& input);
    void DrivePlay(CGameLayer* level, CBotInput& input);
    // The way the hero should go: +1, -1 or 0 to stay, and whether it fights an arena.
    float ChooseGoal(const CBotWorld& world, const SBotHero& hero, bool& arena, float& goalX);
    // A pit or a wall ahead, and the jump that clears it (its second press in `secondAt`).
    E_BOT_WAY Obstacle(const CBotWorld& world, const SBotHero& hero, float dir, int& secondAt);
    const SBotLift* NearestLift(const SBotHero& hero, float dir) const;
    // Whether the lift a jump comes down on will still hold it when it lands, and is not
    // better boarded on foot.
    bool LiftHoldsLanding(const SBotHero& hero, float dir, const SBotJump& jump) const;
    // Whether a lift along x ends its travel at the edge just before the hero.
    bool LiftComesTo(const SBotHero& hero, float dir) const;
    void AirControl(const CBotWorld& world, const SBotHero& hero, float dir, CBotInput& input);
    void Jump(CBotInput& input, int secondAt, float dir);
    // Whether the hero has room to step `way` (+1, -1): against an arena's standing wall or
    // any other, a step aside only turns its back on the fight.
    bool Room(const CBotWorld& world, const SBotHero& hero, float way) const;
    // Sets a step aside (mfAsideDir, mnAsideFrames) towards a place from which the gun
    // reaches `target`, or a jump onto the floor under it; `away` when there is none. The
    // way to go now.
    float SeekFiringSpot(const CBotWorld& world, const SBotHero& hero, const SBotEnemy& target, float away,
                         CBotInput& input);
    uint32_t Random();

    E_BOT_STRATEGY meStrategy;
    uint32_t mnRandom;
    int mnFrame = 0;         // frames driven in this section
    int mnJumpFrame = -1000; // when the last jump was pressed
    int mnSecondAt = -1;     // the frame of a planned second press, or -1
    float mfJumpDir = 0.f;   // the way the last jump was aimed
    int mnItemFrame[2] = {-100000, -100000};
    int mnSkillFrame = -1000;
    int mnTurnFrames = 0; // a short press the other way to face a monster
    float mfTurnDir = 0.f;
    int mnAsideFrames = 0; // stepping aside from a monster out of the gun's slant
    float mfAsideDir = 0.f;
    CActionPlayer* mpAsideFrom = nullptr;
    int mnAsideTries = 0;
    int mnKiteFrame = -1000; // when it last backed off from a boss
    int mnUnstick = 0;       // frames of a manoeuvre to get unstuck
    int mnUnstickKind = 0;
    int mnUnstickCount = 0;
    int mnNoMove = 0;     // frames the hero wanted to move and did not
    int mnHangFrames = 0; // frames the hero has stood still in mid-air
    // The monsters shot at: how long since each last lost hit points.
    struct SShot {
        CActionPlayer* mpActor;
        float mfHp;
        int mnFrames;
    };
    std::vector<SShot> mvShots;
    std::vector<CActionPlayer*> mvIgnored; // monsters it gave up on
    std::vector<SBotEnemy> mvEnemies;
    std::vector<SBotLift> mvLifts;
    std::vector<SBotLock> mvLocks;
    std::vector<SBotGate> mvGates;
};
