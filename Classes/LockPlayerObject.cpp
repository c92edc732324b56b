/*
 * Runs a locked arena from the hero's touch to the death of its last monster. OnHit only marks the
 * touch; Tick then raises the walls and sends the waves, after which the lock retires from its
 * body and TickWalls alone watches the monsters. mnState and mnNextWave carry the progress between
 * these calls, and mvSent holds references to the monsters that keep the walls up. SortVec has to
 * run before the waves start, since they are taken strictly in list order.
 */
#include "LockPlayerObject.h"

#include <algorithm>

#include <box2d/box2d.h>

#include "ActionPlayer.h"
#include "GameLayer.h"
#include "LockWall.h"
#include "SpawnInfo.h"
#include "Units.h"
#include "engine/scene/ActionEase.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Sprite.h"

namespace {
const char* const kWallFoot = "ress/scene/objects/lock_post.png";
const char* const kWallField = "ress/scene/objects/lock_field.png";
constexpr int kWallZ = 2;            // in front of the actors it holds
constexpr float kWallRise = 0.25f;   // seconds
constexpr float kWallFall = 0.2f;    // seconds
constexpr float kFieldOverlap = 8.f; // the field starts inside the foot's emitter
} // namespace

CLockPlayerObject::~CLockPlayerObject()
{
    // LowerWalls empties the monster and node lists itself, so the releases below matter for a
    // lock that ends with its walls up or that never had any.
    for (SpawnInfo* wave : mvWaves) delete wave;
    for (CActionPlayer* monster : mvSent) monster->release();
    // The wall bodies went with the world; their pictures go with the actor layer.
    for (qe::Node*& node : mpWallNode)
        if (node) node->release();
}

void CLockPlayerObject::SortVec() { std::stable_sort(mvWaves.begin(), mvWaves.end(), SpawnInfo::CompareDelaytime); }

void CLockPlayerObject::OnHit(b2Contact*, CCollObject* other)
{
    // Only a waiting lock starts; its body is off once it runs.
    if (mnState != 0 || !IsHero(other)) return;
    mnState = 1;
    mfElapsed = 0.f;
}

bool CLockPlayerObject::Inside(float x) const
{
    return x > mLockL.x + mfLockLWidth * 0.5f && x < mLockR.x + mfLockRWidth * 0.5f;
}

void CLockPlayerObject::Tick(b2Body* body, float dt)
{
    if (mnState == 1) {
        mfElapsed += dt;
        // Box2D forbids disabling or creating bodies while it steps, so the touch is acted on here
        // and not in OnHit.
        if (body) body->SetEnabled(false);
        mnNextWave = 0;
        mnState = 2;
        RaiseWalls();
        return;
    }
    if (mnState != 2) return;
    mfElapsed += dt;
    if (size_t(mnNextWave) < mvWaves.size()) {
        const SpawnInfo* wave = mvWaves[size_t(mnNextWave)];
        // Delays count from the touch, not from the wave before. With delays 0, 0 and 2, the first
        // two waves leave on successive ticks and the third once mfElapsed reaches 2.
        if (wave->mfDelayLeft - mfElapsed > 0.f) return;
        ++mnNextWave;
        CActionPlayer* monster = mpGameLayer ? mpGameLayer->SpawnMonster(wave) : nullptr;
        // A spawn that fails still uses up its wave but adds nobody to wait for.
        if (monster && !wave->mnAlly) {
            monster->retain();
            mvSent.push_back(monster);
        }
        if (size_t(mnNextWave) < mvWaves.size()) return;
    }
    // Every wave is out: the lock leaves its area; the level ticks its walls from here on.
    Retire(body);
}

void CLockPlayerObject::TickWalls()
{
    if (!mbWallsUp || size_t(mnNextWave) < mvWaves.size()) return;
    for (const CActionPlayer* monster : mvSent)
        if (monster->IsLiving()) return;
    LowerWalls();
}

b2Body* CLockPlayerObject::RaiseWall(float x, float y, float width, float inward, qe::Node*& node)
{
    // Keeps the box at least one pixel high. On a map 640 high, a point at y 100 gives a box of
    // 540, and one at y 700 a box of 1.
    const float top = std::max(mpGameLayer->GetMapSize().y, y + 1.f);
    b2World* world = mpGameLayer->GetWorld();
    b2Body* body = nullptr;
    if (world) {
        b2BodyDef def;
        body = world->CreateBody(&def);
        b2PolygonShape shape;
        shape.SetAsBox(ToMetres(width * 0.5f), ToMetres((top - y) * 0.5f),
                       ToMetres(qe::Vec2(x + width * 0.5f, (y + top) * 0.5f)), 0.f);
        b2FixtureDef fix;
        fix.shape = &shape;
        fix.density = 0.f;
        fix.friction = 0.f;
        body->CreateFixture(&fix);
        auto* wall = new CLockWall(x + width * 0.5f, inward);
        wall->mbBodyOwned = true; // goes with the world, or with the lock's end below
        CCollObject::SetBodyObject(body, wall);
    }
    qe::Node* layer = mpGameLayer->GetActorLayer();
    if (!layer) return body;
    node = qe::Node::create();
    node->setName("lock_wall");
    node->setPosition(x + width * 0.5f, y);
    float foot = 0.f;
    if (qe::Sprite* post = qe::Sprite::create(kWallFoot)) {
        post->setAnchorPoint(qe::Vec2(0.5f, 0.f));
        node->addChild(post, 1);
        foot = post->getContentSize().height - kFieldOverlap;
    }
    for (float at = std::max(foot, 0.f); at < top - y;) {
        qe::Sprite* field = qe::Sprite::create(kWallField);
        // A picture without height would never advance `at`, and the loop would not end.
        if (!field || field->getContentSize().height <= 0.f) break;
        field->setAnchorPoint(qe::Vec2(0.5f, 0.f));
        field->setPosition(0.f, at);
        node->addChild(field, 0);
        at += field->getContentSize().height;
    }
    // The node's origin is the wall's foot, so scaling y up from 0 makes it grow upward.
    node->setScaleY(0.f);
    node->runAction(qe::EaseOut::create(qe::ScaleTo::create(kWallRise, 1.f, 1.f), 2.f));
    node->retain();
    layer->addChild(node, kWallZ);
    return body;
}

void CLockPlayerObject::RaiseWalls()
{
    // One wall point is enough to raise a wall. With none, mbWallsUp stays false and TickWalls
    // does nothing.
    if (mbWallsUp || !mpGameLayer || (!mbHasLockL && !mbHasLockR)) return;
    mbWallsUp = true;
    if (mbHasLockL) mpWallBody[0] = RaiseWall(mLockL.x, mLockL.y, mfLockLWidth, 1.f, mpWallNode[0]);
    if (mbHasLockR) mpWallBody[1] = RaiseWall(mLockR.x, mLockR.y, mfLockRWidth, -1.f, mpWallNode[1]);
    if (mpGameLayer) mpGameLayer->ArenaClosed(this);
}

void CLockPlayerObject::LowerWalls()
{
    mbWallsUp = false;
    for (b2Body*& body : mpWallBody) {
        if (!body) continue;
        // Off, not destroyed: the world keeps its object until it goes.
        body->SetEnabled(false);
        body = nullptr;
    }
    for (qe::Node*& node : mpWallNode) {
        if (!node) continue;
        // A rise still running would fight the fall over the same scale. Once our reference is
        // dropped, the layer keeps the node until RemoveSelf.
        node->stopAllActions();
        node->runAction(qe::Sequence::create(qe::ScaleTo::create(kWallFall, 1.f, 0.f), qe::RemoveSelf::create()));
        node->release();
        node = nullptr;
    }
    for (CActionPlayer* monster : mvSent) monster->release();
    mvSent.clear();
    if (mpGameLayer) mpGameLayer->ArenaOpened(this);
}
