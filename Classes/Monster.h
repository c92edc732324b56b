#pragma once

#include <string>
#include <vector>

#include "ActionPlayer.h"
#include "ClassRegistry.h"

class CCEffect;
struct SpawnInfo;
namespace qe {
class ProgressTimer;
class Sprite;
} // namespace qe

// A monster: built from data/monster.csv and data/monster_property.csv on a shared
// skeleton, it thinks in its idle state (DecideNextStep, one brain per body kind), attacks
// with its own skills, drops coins and counts towards the level's kill target.
class CMonster : public CActionPlayer {
public:
    // Fills `info` for monster `id`: its rows in data/monster.csv and
    // data/monster_property.csv, its scale and its skeleton (loaded once per model and
    // scale). False, with the reason in `error`, when a table lacks the monster or its
    // skeleton cannot be read.
    static bool Preprocess(int id, SpawnInfo* info, std::string& error);
    // The body kinds "bodytype" of data/monster_property.csv may name, each with the class
    // (and so the brain) the factory builds for it; the start-up content check reads it too.
    static const CClassRegistry<CMonster>& BodyKinds();
    // The body kind walks the ground, and so patrols along it.
    static bool Walks(const std::string& bodyType);
    // The monster of a prepared spawn, not yet in a level (the caller holds the one
    // reference). nullptr, with the reason in `error`, for a body type that is none of
    // BodyKinds, or a spawn without skeleton.
    static CMonster* create(const SpawnInfo* info, std::string& error);
    // What the start-up check asks of a rig: each state a monster of this kind enters
    // (named for people) with the animation it plays there, skills aside.
    struct SStateAnim {
        const char* mstrState;
        std::string mstrAnim;
    };
    std::vector<SStateAnim> StateAnims();
    // The skill slot an attack roll `r` (0..99) picks from the chances in slot order, -1
    // for none: the first slot whose running sum of chances exceeds r.
    static int PickSkill(const std::vector<int>& chances, int r);
    // monster.csv "tint", six hex digits RRGGBB: the colour the model is drawn in, so that
    // kinds sharing a model differ at a glance. False for anything else.
    static bool ParseTint(const std::string& text, qe::Color3B* out);

    void OnHit(b2Contact* contact, CCollObject* other) override;
    void SetDir(float dir) override;
    bool IsBoss() const override { return mbBoss; }
    void HideBloodBar() override;
    void UpdateBloodBar() override;
    void UpdateAccResult() override;
    void ActAttack(int index, CompleteListener complete, EventListener event) override;
    void Attack(int index) override;
    void ProduceCoin() override;
    void Tick(float dt) override;
    using CActionPlayer::Tick;
    // A hit also lights the monster white for a few frames.
    void BeAttack(float damage, int deathAnim, int hitKind) override;
    void BeSkillCard(float damage, bool crit) override;

    // The hit's flash: at full strength for its first frames, then fading out.
    static constexpr float kHitFlash = 0.85f;
    static constexpr float kHitFlashHold = 2.f / 60.f; // seconds
    static constexpr float kHitFlashFade = 4.f / 60.f; // seconds
    // The flash a hit `since` seconds ago shows.
    static float HitFlash(float since);
    ~CMonster() override;

    // Starts the pictures of the conditions the monster was created with (its armour):
    // the level calls it once the monster stands in the level.
    void StartConditions();
    // The attack roll: attaches the attack of the slot a fresh roll picks, if any.
    void AttackRoll();
    // Sets the idle state's next think delay to a fresh 0.5 .. 1.5 s, if idle is on top.
    void Wait();
    // A patrol point: uniform within mfPatrolRange of mfPatrolX.
    float PatrolPoint() const;
    // What a walking or flying monster does first: without a target, half the time walk to
    // a patrol point, otherwise wait; with one beyond attack range, chase it. True when it
    // has decided; false when the target is within range across.
    bool PatrolOrChase();
    // True while one of its skills moves it (a charge): it neither walks nor attacks anew.
    bool SkillMovesIt() const;
    // The phase its hit points put it in: 0 above the first of mvPhaseHp, k once at or
    // below the k-th; a phase never goes back. Entering one takes its chances and shows it.
    void UpdatePhase();
    // Stops the tell of the attack that was coming.
    void StopWarn();

    qe::ProgressTimer* mpBloodBar = nullptr;
    qe::Sprite* mpBloodBack = nullptr;
    bool mbBoss = false;
    std::string mstrName; // as data/monster.csv names it for people (the boss bar shows it)
    int mnCoinMin = 0;
    int mnCoinMax = 0;
    int mnCoinValue = 0;
    std::vector<int> mvSkillChance;
    // A wall turned the monster about since its last tick.
    bool mbWallTurned = false;
    // Seconds since the last hit while its flash shows; below 0 when none does.
    float mfSinceHit = -1.f;
    // monster.csv "phase_hp": falling shares of the hit points (percent) where a new
    // attack phase begins; "phase_probability": each phase's chances, phases joined by "/".
    std::vector<float> mvPhaseHp;
    std::vector<std::vector<int>> mvPhaseChances;
    int mnPhase = 0;
    // The tell of the coming attack (its skill's warning effect) and that attack's slot.
    CCEffect* mpWarn = nullptr;
    int mnWarnSlot = -1;

protected:
    explicit CMonster(E_COBYTYPE kind);
    // The kind's brain walks or flies to where it goes.
    virtual bool Moves() const { return true; }
};
