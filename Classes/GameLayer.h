#pragma once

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
class CLockPlayerObject;
struct SpawnInfo;
namespace qe {
class AnimationManager;
class ParallaxNode;
class TMXTiledMap;
} // namespace qe

// The level layer: builds one section of a level from its layout and tile map, owns the
// physics world (and is its contact listener), runs the level tick and the camera, and
// ends, revives, restarts or leaves the level.
class CGameLayer : public qe::Layer, public b2ContactListener {
public:
    static constexpr float kPtmRatio = 32.f; // pixels per metre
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
    void SpawnMonster(const SpawnInfo* record);
    void RemoveActor(CActionPlayer* actor);
    std::vector<CActionPlayer*>& GetMonsters() { return mvMonsters; }
    void PauseGame(bool withMask);
    void ResumeGame();
    void EndGame(bool win);
    void ReceiveEndGame(float dt);
    void RevivalPlayer();
    void RestartGame();
    void ReturnHome();
    void ReleaseSound();
    // Stars of a win: one, one more for a minute left, one more for full health.
    static int StarCount(float timeLeft, double hp, double hpMax);

    // --- the camera
    void SetViewCenter(float dt);
    void DoShakeCamera(float magnitude, float duration);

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
    std::vector<CActionPlayer*> mvMonsters; // one reference each
    CAreaMask* mpAreaMask = nullptr;
    // The account's hero as the collision object triggers compare with, while attached.
    CCollObject* mpHeroObject = nullptr;
    bool mbPaused = false;
    bool mbAttackHeld = false;
    float mfEndDelay = 0.f;
    float mfShakeMagnitude = 0.f;
    float mfShakeRate = 0.f;
    float mfShakeTime = 0.f;

    // Left-over physics time, carried from one tick to the next.
    static double mdAccumulator;

private:
    void ReleaseWorld();
    std::string mstrBuildError;
    bool mbBuilt = false;
};
