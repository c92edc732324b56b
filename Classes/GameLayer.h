#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <box2d/b2_world_callbacks.h>

#include "engine/base/Math.h"
#include "engine/scene/Layer.h"

class b2World;
class b2Body;
class CActionPlayer;
class CAreaMask;
class CCollObject;
class CGate;
class CLockPlayerObject;
struct SpawnInfo;
struct SSceneSInfo;
namespace qe {
class AnimationManager;
class ParallaxNode;
class TMXTiledMap;
} // namespace qe

// What ended the hero's life: the fail dialog names it.
enum E_FAILCAUSE { FAIL_NONE = 0, FAIL_DEFEAT, FAIL_FALL, FAIL_TIME };

// The camera's state between ticks: the shake, and what the last tick saw.
struct SLevelCamera {
    float mfShakeMagnitude = 0.f;
    float mfShakeRate = 0.f; // 1 / duration
    float mfShakeTime = 0.f; // left
    // The hero's x a tick ago, once the camera has seen the hero.
    float mfLastHeroX = 0.f;
    bool mbHaveLastHeroX = false;
    // What the last shaking tick added to the position, taken out again by the next.
    qe::Vec2 mLastShake;
};

// Physics at a fixed step: left-over time is carried from one tick to the next, and a
// long frame runs one step only, so a slow frame never triggers a burst of steps.
struct SFixedStep {
    double mdAccumulator = 0.0;
    // How many steps are due after `dt` more seconds.
    int Advance(float dt);
};

// The level layer: builds one section of a level from its layout and tile map, owns the
// physics world (and is its contact listener), runs the level tick and the camera, and
// ends, revives, restarts or leaves the level.
class CGameLayer : public qe::Layer, public b2ContactListener {
public:
    static constexpr float kStep = 1.f / 60.f;

    static CGameLayer* create();
    CGameLayer();
    ~CGameLayer() override;
    bool init() override;
    const char* getTraceName() const override { return "CGameLayer"; }

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    // --- the section build, in this order; false and a message naming the file and the
    // object when the section's files break the level rules
    bool InitActorLayer(std::string& error);
    bool InitTileMap(std::string& error);
    bool ParseCollisionInfo(std::string& error);
    void InitResources();
    // All of the above plus the hero; the map is dropped afterwards.
    bool BuildSection(std::string& error);
    // The message of a refused section build, empty when it went well.
    const std::string& GetBuildError() const { return mstrBuildError; }

    // --- the level run
    void Tick(float dt);
    // The fixed-step part of the tick: how many world steps `dt` runs.
    int StepPhysics(float dt);
    // The rest of the tick: the objects on bodies, the hero, the monsters, the camera and
    // the clock.
    void TickAfterPhysics(float dt);
    // The monster made (the level's list holds it), or nullptr when it cannot be made.
    CActionPlayer* SpawnMonster(const SpawnInfo* record);
    void RemoveActor(CActionPlayer* actor);
    std::vector<CActionPlayer*>& GetMonsters() { return mvMonsters; }
    // With `withMask`, the screen darkens around the hero (the area mask) until resumed.
    void PauseGame(bool withMask);
    void ResumeGame();
    void EndGame(bool win);
    void ReceiveEndGame(float dt);
    // The win's SaveGInfo as sent: the unsaved-result dialog sends it again.
    const std::string& GetSaveRequest() const { return mstrSaveRequest; }
    void RevivalPlayer();
    void RestartGame();
    void ReturnHome();
    void ReleaseSound();
    // Stars of a win: one, one more for a minute left, one more for full health in a run
    // without a death (a revival refills the hit points).
    static int StarCount(float timeLeft, double hp, double hpMax, int deaths);

    // The portal's step: drop the finished section, then the next one or the win.
    void NextSection();

    // --- the camera
    void SetViewCenter(float dt);
    // One camera tick for a hero at `hero` (actor-layer pixels).
    void SetViewCenter(const qe::Vec2& hero, bool facingRight, bool jumping);
    // A stronger shake that runs on is not cut short by a weaker one.
    void DoShakeCamera(float magnitude, float duration);
    // The shakes of the game's big moments (pixels, seconds).
    static constexpr float kBlastShake = 12.f;
    static constexpr float kBlastShakeTime = 0.35f;
    static constexpr float kStompShake = 16.f;
    static constexpr float kStompShakeTime = 0.45f;
    // The closed arena whose walls stand either side of `heroX`, or nullptr.
    const CLockPlayerObject* HoldingArena(float heroX) const;

    // The map's gates that open with this timeline, opened (the trace says so).
    void OpenGates(const std::string& timeline);

    // --- what the locks tell the level (the trace)
    void ArenaClosed(const CLockPlayerObject* lock);
    void ArenaOpened(const CLockPlayerObject* lock);

    // --- what the level objects ask of the actors
    void ActorDied(CCollObject* actor, const qe::Vec2& respawn);
    // A floor holds the actor from below: it stands, and a jump ends.
    static void ActorLanded(CCollObject* actor, bool fromAbove);
    static void ActorLeftGround(CCollObject* actor);

    // --- contacts, routed to the object of the higher kind
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;

    b2World* GetWorld() const { return mpWorld; }
    qe::Node* GetActorLayer() const { return mpActorLayer; }
    qe::AnimationManager* GetAnimationManager() const { return mpAnimationManager; }
    const qe::Vec2& GetStartPoint() const { return mStartPoint; }
    // The hero's death writes where it fell (or the death zone's respawn point) here.
    void SetStartPoint(const qe::Vec2& point) { mStartPoint = point; }
    const qe::Vec2& GetMapSize() const { return mMapSize; }
    // The account's hero while it is in this level, else nullptr.
    CActionPlayer* GetHero() const;
    // The section's map, while the section is being built (nullptr otherwise).
    qe::TMXTiledMap* GetTileMap() const { return mpTileMap; }
    // A hash of every body's position and velocity and every actor's state.
    std::string StateHash() const;

    // The file the build reads; empty takes the selected level's current section.
    std::string mstrLayoutFile;
    std::string mstrMapFile;

    b2World* mpWorld = nullptr;
    qe::TMXTiledMap* mpTileMap = nullptr; // retained while building
    qe::Vec2 mMapSize;
    qe::Vec2 mStartPoint;
    qe::ParallaxNode* mpParallaxNode = nullptr;
    qe::Node* mpActorLayer = nullptr;
    qe::AnimationManager* mpAnimationManager = nullptr; // retained
    std::vector<CLockPlayerObject*> mvLocks;
    std::vector<CGate*> mvGates;            // owned by their bodies
    std::vector<CActionPlayer*> mvMonsters; // one reference each
    CAreaMask* mpAreaMask = nullptr;
    // The account's hero as the collision object triggers compare with, while attached.
    CCollObject* mpHeroObject = nullptr;
    bool mbPaused = false;
    // Ended (won or failed): paused for good, until a revival.
    bool mbEnded = false;
    // An end that came while paused, for the resume: 1 a win, 0 a failure, -1 none.
    int mnPendingEnd = -1;
    bool mbAttackHeld = false;
    // E_FAILCAUSE of the hero's death in this life; none until a fall or the clock (a blow
    // takes no way through the level).
    int mnFailCause = FAIL_NONE;
    float mfEndDelay = 0.f;
    // Each level layer its own: no other layer's camera or left-over physics time reaches it.
    SLevelCamera mCamera;
    SFixedStep mFixedStep;

    std::vector<SpawnInfo*> mvSpawnRecords; // owned: monsters placed at the start
    // A build that only proves the section reads (the start-up check): placed monsters are
    // prepared but not spawned.
    bool mbCheckOnly = false;
    // What a check-only build saw beyond its bodies, for the rules across objects: each
    // death zone, each monster placed or sent in a wave and each portal, named as the map
    // names it.
    struct SPlacedObject {
        std::string mstrWhat;                  // "ress/scene/x.tmx: DeathZone object 'death' (id 15)"
        qe::Rect mRect;                        // the object's rectangle, pixels
        const SpawnInfo* mpSpawn = nullptr;    // a monster's prepared spawn (owned elsewhere)
        const CCollObject* mpObject = nullptr; // a zone's object on its body
    };
    std::vector<SPlacedObject> mvCheckZones;
    std::vector<SPlacedObject> mvCheckMonsters;
    std::vector<SPlacedObject> mvCheckPortals;

private:
    // Rebuilds the section in place when its files change (--watch).
    friend class CSectionWatch;
    void ShowAreaMask();
    const SSceneSInfo* CurrentSection() const;
    int SectionNumber() const;
    void StartRunning();
    void TickObjects(float dt);
    void TickClock(float dt);
    // The walls of every lock of the list.
    void TickArenas();
    void Teardown();
    void ReleaseWorld();
    void OpenFailDialog(int cause);
    int FailCause() const;
    void OpenWinDialog(int stars, int gems);
    // The server refused the win's save: say why, and offer to try again or leave.
    void OpenSaveProblem();

    void AttachHero();
    void DetachHero();
    void PlaceHero(const qe::Vec2& point);
    void ReviveHero(bool cancelBullets);
    void TickHero(float dt);
    void TickMonsters(float dt);
    void ReleaseActor(CActionPlayer* actor);
    void ClearEffects();
    void UpdateShowTime();
    void SubmitHeroBullets();
    void HeroHealth(double& hp, double& hpMax) const;
    bool HeroView(qe::Vec2& position, bool& facingRight, bool& jumping) const;
    void HeroOutOfTime();
    void HashActors(uint64_t& hash) const;
    // The trace's view of the hero, paused or not: every 30 frames and when it shows or hides.
    void TraceHero(float dt);
    // While paused, every node of the actor layer holds: the actors' skeletons (their
    // animations and animation events), their bars, the effects. Called again for what
    // joins the layer during a pause; only what this pause held is let go.
    void HoldActorNodes();
    void HoldNodeTree(qe::Node* node);
    void FreeActorNodes();

    std::string mstrBuildError;
    std::string mstrSaveRequest;
    bool mbBuilt = false;
    int mnHeroDrawn = -1;               // as last traced: 1 drawn, 0 not, -1 not yet traced
    std::vector<qe::Node*> mvHeldNodes; // retained: the nodes this pause paused
};
