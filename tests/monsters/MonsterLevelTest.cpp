// Monsters in the level: spawning, shared skeletons, armour, allies, walls, death zones,
// kills and the locked arena's waves.
#include "MonsterWorld.h"

#include <algorithm>
#include <cmath>

#include "CEffect.h"
#include "DeathZone.h"
#include "FSM_Move.h"
#include "FSM_Rebound.h"
#include "LockPlayerObject.h"
#include "MonsterDynamic.h"
#include "MonsterFly.h"
#include "MonsterStatic.h"
#include "Pinball.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/ProgressTimer.h"

namespace {

// A static box of the level (pixels), carrying `object` (when given) for the world to release.
b2Body* LevelBox(b2World* world, float cx, float cy, float w, float h, CCollObject* object)
{
    b2BodyDef def;
    b2Body* body = world->CreateBody(&def);
    b2PolygonShape shape;
    // SetAsBox takes half extents in metres at 32 pixels to the metre, hence the 64: a width of 40
    // pixels becomes 0.625. The body itself stays at the origin and the shape carries the offset,
    // so the body's position does not tell where the box is.
    shape.SetAsBox(w / 64.f, h / 64.f, b2Vec2(cx / 32.f, cy / 32.f), 0.f);
    b2FixtureDef fix;
    fix.shape = &shape;
    fix.friction = 0.8f;
    body->CreateFixture(&fix);
    // Whoever passes an object gives it up here and must not release it too.
    if (object) {
        object->mbBodyOwned = true;
        CCollObject::SetBodyObject(body, object);
    }
    return body;
}

using MonsterLevel = MonsterWorld;

// Skeleton data is shared through a map keyed by the model's path and the scale written with two
// decimals. Kinds 1 and 2 meet in the entry ending in 1.00, while kind 3 needs its own because its
// scale differs.
TEST_F(MonsterLevel, SpawnsOfOneModelAndScaleShareTheirSkeletonData)
{
    SpawnInfo* a = Record(1, 0.f, 0.f);
    SpawnInfo* b = Record(2, 0.f, 0.f); // the same model at scale 1.0
    SpawnInfo* c = Record(3, 0.f, 0.f); // the same model at scale 1.2
    ASSERT_NE(a->mpSkeletonData, nullptr);
    EXPECT_EQ(a->mpSkeletonData, b->mpSkeletonData);
    EXPECT_NE(a->mpSkeletonData, c->mpSkeletonData);
    // The keys are counted before they are indexed, since indexing a map with a missing key would
    // insert an empty entry.
    ASSERT_EQ(SpawnInfo::mapSDatas.count("ress/actor/guai_xiaobing_1.00"), 1u);
    ASSERT_EQ(SpawnInfo::mapSDatas.count("ress/actor/guai_xiaobing_1.20"), 1u);
    EXPECT_EQ(SpawnInfo::mapSDatas["ress/actor/guai_xiaobing_1.00"], a->mpSkeletonData);
    EXPECT_EQ(SpawnInfo::mapSDatas["ress/actor/guai_xiaobing_1.20"], c->mpSkeletonData);
}

// Kinds that share a model differ at a glance: the three soldiers each in their own colours;
// a kind without a tint is drawn as its art is (the tyrant has a model of its own).
TEST_F(MonsterLevel, KindsSharingAModelAreDrawnInTheirOwnColours)
{
    struct Case {
        int id;
        qe::Color3B colour;
    } cases[] = {{1, {0xe8, 0xa0, 0x70}},
                 {2, {255, 255, 255}},
                 {3, {0x90, 0xb4, 0xea}},
                 {6, {255, 255, 255}},
                 {7, {255, 255, 255}}};
    float x = 0.f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CMonster* m = Monster(c.id, x += 1000.f);
        ASSERT_NE(m, nullptr);
        ASSERT_NE(m->mpSkeleton, nullptr);
        const qe::Color3B drawn = m->mpSkeleton->getColor();
        // The channels are cast to int so that a failure prints numbers instead of characters.
        EXPECT_EQ(int(drawn.r), int(c.colour.r));
        EXPECT_EQ(int(drawn.g), int(c.colour.g));
        EXPECT_EQ(int(drawn.b), int(c.colour.b));
    }
    qe::Color3B parsed;
    // A tint is exactly six hex digits in either case, two for each of red, green and blue,
    // without a leading hash sign. The rejected strings below are empty, too short, not hex, too
    // long, and prefixed; they are passed with a null result pointer, which must not be written on
    // failure.
    EXPECT_TRUE(CMonster::ParseTint("A0b1C2", &parsed));
    EXPECT_EQ(int(parsed.r), 0xa0);
    EXPECT_EQ(int(parsed.g), 0xb1);
    EXPECT_EQ(int(parsed.b), 0xc2);
    for (const char* bad : {"", "fff", "12345g", "1234567", "#12345"})
        EXPECT_FALSE(CMonster::ParseTint(bad, nullptr)) << bad;
}

TEST_F(MonsterLevel, CreateBuildsEachBodyKindFromTheTables)
{
    struct Case {
        int id;
        int bodyType;
        float w, h, hp, speed;
        size_t skills;
        bool boss, noHurt, armour;
    };
    // The body type follows the kind: walkers are dynamic, the stander is static and the flyer
    // kinematic. Sizes include the scale, so kind 3 is the 60 by 110 soldier times 1.2, which
    // gives 72 by 132.
    const Case cases[] = {
        {1, b2_dynamicBody, 60.f, 110.f, 70.f, 3.f, 1, false, false, false},
        {3, b2_dynamicBody, 72.f, 132.f, 260.f, 2.1f, 1, false, false, true},
        {4, b2_staticBody, 90.f, 90.f, 200.f, 0.f, 1, false, true, false},
        {5, b2_kinematicBody, 80.f, 60.f, 60.f, 3.6f, 1, false, false, false},
        {7, b2_dynamicBody, 288.f, 396.f, 4000.f, 2.1f, 3, true, true, false},
    };
    float x = 0.f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CMonster* m = Monster(c.id, x += 1000.f);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->mnCobyType, COBY_MONSTER);
        ASSERT_NE(m->mpBody, nullptr);
        EXPECT_EQ(int(m->mpBody->GetType()), c.bodyType);
        EXPECT_NEAR(m->mSize.x, c.w, 0.01f);
        EXPECT_NEAR(m->mSize.y, c.h, 0.01f);
        EXPECT_FLOAT_EQ(m->mfHp, c.hp);
        EXPECT_FLOAT_EQ(m->mfHpMax, c.hp);
        EXPECT_NEAR(m->mfRunSpeed, c.speed, 0.001f);
        EXPECT_EQ(m->mvSkills.size(), c.skills);
        // The chances run parallel to the skills, one entry per slot, as the attack roll returns
        // an index into both.
        EXPECT_EQ(m->mvSkillChance.size(), c.skills);
        EXPECT_EQ(m->IsBoss(), c.boss);
        EXPECT_EQ(m->mbNoHurt, c.noHurt);
        EXPECT_EQ(m->mbRebound, c.armour) << "armoured from its first moment in the level";
        bool armourShown = false;
        // The running effects form a list linked through mpOld. The flag is tested before the cast
        // because static_cast does not check the type, and only a rebound effect is known here to
        // have the picture member.
        for (CFSM_Base* s = m->mpEffects; s; s = s->mpOld)
            if (s->GetFlag() == FSMS_REBOUND) armourShown = static_cast<CFSM_TimeEffect*>(s)->mpEffect != nullptr;
        EXPECT_EQ(armourShown, c.armour) << "the armour's picture is up with it";
        EXPECT_FLOAT_EQ(m->mfPatrolX, x);
        EXPECT_EQ(m->mpSkeleton->getParent(), actors_) << "in the actor layer";
        EXPECT_EQ(m->mpSkeleton->getLocalZOrder(), 1);
        EXPECT_NEAR(m->GetPos().x, x, 0.01f);
    }
}

TEST_F(MonsterLevel, TheHealthBarFollowsTheHitPointsAndStaysReadableWhenTheMonsterTurns)
{
    CMonster* m = Monster(2, 300.f);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->mpBloodBar, nullptr) << "shown from the spawn";
    ASSERT_NE(m->mpBloodBack, nullptr);
    // As a child of the skeleton the bar follows the monster about, but it also inherits the
    // skeleton's mirroring, which the turning checks below deal with.
    EXPECT_EQ(m->mpBloodBar->getParent(), m->mpSkeleton);
    const float y = m->mpBloodBar->getPositionY();
    EXPECT_GE(y, m->mSize.y - 20.f);
    EXPECT_LE(y, m->mSize.y);
    EXPECT_FLOAT_EQ(m->mpBloodBar->getPercentage(), 100.f);
    // The percentage is cut down to a whole number: 37.6 shows as 37, not 38. The hit points are
    // written directly here, so the bar has to be updated by hand.
    m->mfHp = m->mfHpMax * 0.376f;
    m->UpdateBloodBar();
    EXPECT_FLOAT_EQ(m->mpBloodBar->getPercentage(), 37.f);
    // Hit points can fall below zero on a heavy hit; the bar must stop at 0.
    m->mfHp = -50.f;
    m->UpdateBloodBar();
    EXPECT_FLOAT_EQ(m->mpBloodBar->getPercentage(), 0.f);
    // Turning sets the skeleton's horizontal scale to the direction, so the bar and its back need
    // the same sign to cancel it: -1 times -1 is 1. Going left, right and left again shows that
    // the sign is set for each turn and not just flipped once.
    for (float dir : {-1.f, 1.f, -1.f}) {
        m->SetDir(dir);
        EXPECT_EQ(m->mpSkeleton->getScaleX(), dir);
        EXPECT_EQ(m->mpBloodBar->getScaleX() * m->mpSkeleton->getScaleX(), 1.f) << "never mirrored";
        EXPECT_EQ(m->mpBloodBack->getScaleX() * m->mpSkeleton->getScaleX(), 1.f);
    }
    m->HideBloodBar();
    EXPECT_FALSE(m->mpBloodBar->isVisible());
    EXPECT_FALSE(m->mpBloodBack->isVisible());
}

// A hit lights the monster white at once, holds it for two frames and fades it out within
// six; a second hit lights it again. A monster left alone never flashes.
TEST_F(MonsterLevel, AHitMonsterFlashesWhiteForAFewFrames)
{
    CMonster* hit = Monster(2, 300.f);
    CMonster* other = Monster(2, 700.f);
    ASSERT_TRUE(hit && other);
    hit->mfHp = hit->mfHpMax = other->mfHp = other->mfHpMax = 1e6f;
    EXPECT_EQ(hit->mpSkeleton->getFlash(), 0.f);
    hit->BeAttack(10.f, 0, 0);
    // Entry 0 is read before a tick has run, and entry i after i ticks. Entries 1 and 2 are thus
    // the held frames, 3 to 5 the fade, and 6 onwards must be exactly zero.
    std::vector<float> flash{hit->mpSkeleton->getFlash()};
    for (int i = 0; i < 10; ++i) {
        Tick(1);
        flash.push_back(hit->mpSkeleton->getFlash());
        EXPECT_EQ(other->mpSkeleton->getFlash(), 0.f);
    }
    EXPECT_GE(flash[0], 0.8f) << "white at once";
    EXPECT_EQ(flash[1], flash[0]);
    EXPECT_EQ(flash[2], flash[0]) << "held for two frames";
    for (size_t i = 3; i <= 5; ++i) {
        EXPECT_LT(flash[i], flash[i - 1]) << "fading, frame " << i;
        EXPECT_GT(flash[i], 0.f) << "frame " << i;
    }
    for (size_t i = 6; i < flash.size(); ++i) EXPECT_EQ(flash[i], 0.f) << "gone, frame " << i;
    // The flash has been at zero for several frames by now, so the brightness checked next comes
    // from this hit alone.
    hit->BeSkillCard(10.f, false);
    EXPECT_GE(hit->mpSkeleton->getFlash(), 0.8f) << "a bomb's hit flashes too";
}

TEST_F(MonsterLevel, AnAllyTargetsTheNearestLivingMonsterNeverItselfOrAnotherAlly)
{
    AddHero();
    CMonster* ally = Monster(2, 0.f, -1.f, 1);
    CMonster* friendNear = Monster(2, 60.f, -1.f, 1);
    // Seen from the ally at x 0, the friend is 60 away, the dead monster 100, the living enemy 300
    // and the other one 360. Each nearer candidate has to be passed over for its own reason before
    // the enemy at 300 is the answer.
    CMonster* deadNear = Monster(1, -100.f);
    CMonster* enemy = Monster(1, 300.f);
    CMonster* farEnemy = Monster(1, 360.f);
    ASSERT_TRUE(ally && friendNear && deadNear && enemy && farEnemy);
    EXPECT_EQ(ally->mnCobyType, COBY_HERO) << "an ally is on the hero's side";
    // Box2D settles contacts between fixtures of one non-zero group by the group's sign, ahead of
    // the category masks, so an ally has to carry the hero's index to be treated as one of his
    // side.
    EXPECT_EQ(int(ally->mpBody->GetFixtureList()->GetFilterData().groupIndex),
              int(hero_->mpBody->GetFixtureList()->GetFilterData().groupIndex));
    // No tick runs before the searches below, so the corpse has not yet been taken out of the
    // level and the search itself must skip it.
    deadNear->BeAttack(1e6f, 0, 0);
    ASSERT_FALSE(deadNear->IsLiving());
    EXPECT_EQ(ally->GetNearestEnemy(ally->GetPos(), ally->mfViewRange), enemy);
    // The search starts at the spot where the friend stands, so an ally at distance 0 is still no
    // target.
    EXPECT_EQ(hero_->GetNearestEnemy(qe::Vec2(60.f, 55.5f), 1000.f), enemy) << "the hero never aims at an ally";
    EXPECT_EQ(enemy->GetNearestEnemy(enemy->GetPos(), 1000.f), hero_) << "monsters go for the hero";

    // Left to think, the ally walks up to its target and fires at it.
    ally->mvSkillChance = {100};
    enemy->retain(); // looked at after they may have died and left
    farEnemy->retain();
    const float enemyHp = enemy->mfHp;
    Tick(300);
    EXPECT_NE(ally->mpTarget, ally);
    // The two enemies are added together because the ally's shots may hit either of them; the far
    // one counts with its full hit points beforehand.
    EXPECT_LT(enemy->mfHp + farEnemy->mfHp, enemyHp + farEnemy->mfHpMax) << "its shots hit monsters";
    const int kills = g_pGameinfo->mnKillCount;
    EXPECT_GE(kills, 1);
    // The kill accounting is called directly on a living ally, which tests its check of sides
    // without waiting for a death.
    friendNear->UpdateAccResult();
    EXPECT_EQ(g_pGameinfo->mnKillCount, kills) << "an ally's death counts nothing";
    enemy->release();
    farEnemy->release();
}

TEST_F(MonsterLevel, AWalkingMonsterTurnsAboutAtAWallButNotOnTheFloor)
{
    LevelBox(layer_->GetWorld(), 400.f, 200.f, 40.f, 400.f, nullptr); // its face at x 380
    CMonster* m = Monster(1, 200.f);
    ASSERT_NE(m, nullptr);
    m->mbAI = false; // it only walks where it faces
    m->SetDir(1.f);
    // The floor is a contact as well; half a second of standing on it must not be taken for a
    // wall.
    Tick(30);
    EXPECT_EQ(m->GetDir(), 1.f) << "standing on the floor turns nothing";
    CFSM_Move(m).Attach();
    float nearest = 0.f;
    bool turned = false;
    for (int i = 0; i < 900 && !turned; ++i) {
        Tick(1);
        // Tracks the front edge, the centre plus half the width. The walker is 60 wide, so it
        // should turn with its centre near x 350.
        nearest = std::max(nearest, m->GetPos().x + m->mSize.x * 0.5f);
        turned = m->GetDir() < 0.f;
    }
    ASSERT_TRUE(turned) << "reached x " << nearest;
    EXPECT_NEAR(nearest, 380.f, 4.f) << "turned at the wall";
    const float x = m->GetPos().x;
    Tick(30);
    Tick(60);
    EXPECT_LT(m->GetPos().x, x - 10.f) << "and walks away from it";
}

TEST_F(MonsterLevel, AMonsterFallingIntoADeathZoneDiesCountsAndLeavesTheLevel)
{
    // With a target of five, the single kill is counted but must not start the end countdown.
    g_pGameinfo->mnKillTarget = 5;
    auto* zone = new CDeathZone();
    zone->mpGameLayer = layer_;
    zone->mRespawn = {-300.f, 100.f};
    // The zone covers x 650 to 950 from the ground up to 40, and the monster drops into it from a
    // height of 300.
    LevelBox(layer_->GetWorld(), 800.f, 20.f, 300.f, 40.f, zone);
    CMonster* m = Monster(1, 800.f, 300.f);
    ASSERT_NE(m, nullptr);
    // Keeps the monster readable after the level has dropped it from its list; released at the end
    // of the test.
    m->retain();
    Tick(60);
    EXPECT_EQ(Top(m), FSMS_DIED);
    EXPECT_EQ(m->mpBody, nullptr) << "the corpse gave its body back";
    EXPECT_FALSE(m->mpBloodBar->isVisible());
    EXPECT_EQ(g_pGameinfo->mnKillCount, 1);
    EXPECT_FLOAT_EQ(layer_->mfEndDelay, 0.f) << "one of five";
    int coins = 0;
    // The coins have no list of their own here, so they are found as bodies whose object is a
    // CPinball.
    for (b2Body* b = layer_->GetWorld()->GetBodyList(); b; b = b->GetNext())
        if (dynamic_cast<CPinball*>(CCollObject::FromBody(b))) ++coins;
    EXPECT_GE(coins, m->mnCoinMin) << "its coin shower";
    EXPECT_LE(coins, m->mnCoinMax);
    Tick(300);
    EXPECT_TRUE(layer_->mvMonsters.empty()) << "removed once its death animation ended";
    EXPECT_FALSE(layer_->mbPaused) << "a monster's death ends nothing";
    m->release();
}

// An ally has the hero's object type, so its death runs close to the hero's own. The level must go
// on all the same, and just the ally may leave the list.
TEST_F(MonsterLevel, AnAllysDeathLeavesTheMonsterListAndEndsNothing)
{
    AddHero();
    CMonster* ally = Monster(2, 0.f, -1.f, 1);
    CMonster* enemy = Monster(1, 600.f);
    ASSERT_TRUE(ally && enemy);
    ally->retain();
    ally->BeAttack(1e6f, 0, 0);
    ASSERT_EQ(Top(ally), FSMS_DIED);
    Tick(300);
    EXPECT_FALSE(layer_->mbPaused) << "the level goes on";
    EXPECT_EQ(std::count(layer_->mvMonsters.begin(), layer_->mvMonsters.end(), ally), 0)
        << "removed once its death animation ended";
    EXPECT_EQ(std::count(layer_->mvMonsters.begin(), layer_->mvMonsters.end(), enemy), 1);
    ally->release();
}

TEST_F(MonsterLevel, KillsCountByLevelTypeAndTheTargetStartsTheEndCountdown)
{
    struct Case {
        const char* name;
        int sceneType;
        int id;
        int kills;
        float delay;
    };
    // In a normal level a kill of either kind counts and starts a countdown of 1.5 seconds. In a
    // boss level an ordinary monster adds nothing, while the boss counts and starts one of 5
    // seconds.
    const Case cases[] = {
        {"normal level, ordinary monster", 0, 1, 1, 1.5f},
        {"normal level, boss", 0, 6, 1, 1.5f},
        {"boss level, ordinary monster", 1, 1, 0, 0.f},
        {"boss level, boss", 1, 6, 1, 5.f},
    };
    float x = 0.f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_pGameinfo->mnSceneType = c.sceneType;
        // Counter, target and countdown are set anew for each case; with a target of 1, a kill
        // that counts reaches it at once. The results are read straight after the hit, without a
        // tick.
        g_pGameinfo->mnKillCount = 0;
        g_pGameinfo->mnKillTarget = 1;
        layer_->mfEndDelay = 0.f;
        CMonster* m = Monster(c.id, x += 1500.f);
        ASSERT_NE(m, nullptr);
        m->BeAttack(1e7f, 0, 0);
        EXPECT_EQ(g_pGameinfo->mnKillCount, c.kills);
        EXPECT_FLOAT_EQ(layer_->mfEndDelay, c.delay);
    }
    // A level whose time ran out is not won by a late kill.
    g_pGameinfo->mnSceneType = 0;
    g_pGameinfo->mnKillCount = 0;
    // A limit of 60 with nothing left is a level that has run out of time. The kill is still
    // counted, but the countdown stays at 0.
    g_pGameinfo->mfTimeLimit = 60.f;
    g_pGameinfo->mfTimeLeft = 0.f;
    layer_->mfEndDelay = 0.f;
    CMonster* late = Monster(1, x += 1500.f);
    ASSERT_NE(late, nullptr);
    late->BeAttack(1e7f, 0, 0);
    EXPECT_EQ(g_pGameinfo->mnKillCount, 1);
    EXPECT_FLOAT_EQ(layer_->mfEndDelay, 0.f);
}

// A lock of the shipped monsters with waves due at `delays` seconds, on a body of its own.
CLockPlayerObject* MakeLock(CGameLayer* layer, std::initializer_list<float> delays, b2Body*& body)
{
    std::string error;
    auto* lock = new CLockPlayerObject();
    lock->mpGameLayer = layer;
    float x = 600.f;
    for (float d : delays) {
        auto* wave = new SpawnInfo();
        EXPECT_TRUE(CMonster::Preprocess(1, wave, error)) << error;
        // Positions follow the order of the delays as given, 100 apart from x 700 on. That lets a
        // test tell by its x which wave a monster came from, even after the sorting.
        wave->mPos = qe::Vec2(x += 100.f, 56.f);
        wave->mfDelay = wave->mfDelayLeft = d;
        lock->mvWaves.push_back(wave);
    }
    // Puts the waves in the order of their release: given 3, 0 and 0 seconds, the 3 second wave
    // moves from first to last.
    lock->SortVec();
    layer->mvLocks.push_back(lock); // the list's reference
    lock->retain();                 // the body's
    b2BodyDef def;
    body = layer->GetWorld()->CreateBody(&def);
    b2PolygonShape shape;
    // The area is 320 pixels square and lies up and to the left, centred on x -1280, y 1280. The
    // test reports touches by calling OnHit itself.
    shape.SetAsBox(5.f, 5.f, b2Vec2(-40.f, 40.f), 0.f);
    body->CreateFixture(&shape, 0.f);
    CCollObject::SetBodyObject(body, lock);
    return lock;
}

TEST_F(MonsterLevel, ALockReleasesItsWavesOnTimeFromTheFirstTouchOnly)
{
    AddHero();
    layer_->mpHeroObject = hero_;
    b2Body* body = nullptr;
    CLockPlayerObject* lock = MakeLock(layer_, {3.f, 0.f, 0.f}, body);
    Tick(10);
    EXPECT_TRUE(layer_->mvMonsters.empty()) << "nothing before the touch";
    // This stander stays in the monster list for the rest of the test, which is why the counts
    // below subtract one.
    CMonster* monster = Monster(4, 5000.f);
    lock->OnHit(nullptr, monster);
    Tick(5);
    EXPECT_EQ(layer_->mvMonsters.size(), 1u) << "a monster's touch does nothing";

    lock->OnHit(nullptr, hero_);
    std::vector<int> counts;
    for (int i = 0; i < 200; ++i) {
        // The second touch at frame 60 would show a restarted clock: the last wave would then be
        // due near frame 240, beyond the 200 frames that are run.
        if (i == 2 || i == 60) lock->OnHit(nullptr, hero_); // touched again: nothing changes
        Tick(1);
        counts.push_back(int(layer_->mvMonsters.size()) - 1);
    }
    EXPECT_FALSE(body->IsEnabled()) << "the lock area is off after the first tick";
    EXPECT_EQ(counts[0], 0) << "the touch's tick only starts the clock";
    EXPECT_EQ(counts[1], 1) << "the first wave on the tick after the touch";
    EXPECT_EQ(counts[2], 2) << "the second, due at the same moment, on the next";
    // 3 s after the touch, counted from the touch's tick.
    EXPECT_EQ(counts[176], 2);
    // Three seconds are 180 ticks. Checking at 176 and 181 rather than at one exact frame leaves
    // room for rounding in the summed tick times.
    EXPECT_EQ(counts[181], 3);
    EXPECT_EQ(counts.back(), 3);
    // The body is asked rather than the lock, whose pointer may no longer be valid once the lock
    // is gone.
    EXPECT_EQ(CCollObject::FromBody(body), nullptr) << "gone once the last wave is out";
    EXPECT_NEAR(layer_->mvMonsters.back()->mfPatrolX, 700.f, 0.5f) << "the 3 s wave came last";
}

TEST_F(MonsterLevel, APooledBodyTakesTheTypeItsNewMonsterNeeds)
{
    // 4 stands, 5 flies, 1 walks. The pool waits with a body of the wrong type and the
    // monster's size, as one left by a monster of another kind.
    struct Case {
        int id;
        b2BodyType pooled;
        b2BodyType expected;
        float gravity;
    };
    const Case cases[] = {
        {4, b2_dynamicBody, b2_staticBody, 1.f},
        {5, b2_dynamicBody, b2_kinematicBody, 0.f},
        {5, b2_staticBody, b2_kinematicBody, 0.f},
        {1, b2_kinematicBody, b2_dynamicBody, 1.f},
    };
    float x = 0.f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        x += 2000.f;
        std::string error;
        // The probe is made only to learn the monster's size, because the pool is handed a body
        // together with its whole-pixel width and height.
        CMonster* probe = CMonster::create(Record(c.id, 0.f, 0.f), error);
        ASSERT_NE(probe, nullptr) << error;
        const int w = int(probe->mSize.x);
        const int h = int(probe->mSize.y);
        probe->release();
        b2BodyDef def;
        def.type = c.pooled;
        // The pooled body gets the gravity that fits its old type, so a flyer taking a dynamic
        // body must turn gravity off and a walker taking a kinematic one must turn it on again.
        def.gravityScale = c.pooled == b2_kinematicBody ? 0.f : 1.f;
        b2Body* pooled = CBodyManager::CreateBody(&def);
        ASSERT_NE(pooled, nullptr);
        b2PolygonShape box;
        box.SetAsBox(w / 64.f, h / 64.f);
        pooled->CreateFixture(&box, 1.f);
        ASSERT_TRUE(CBodyManager::DeABody(pooled, w, h));

        CMonster* m = Monster(c.id, x, 400.f);
        ASSERT_NE(m, nullptr);
        // If another body were handed out, the checks of type and gravity below would say nothing
        // about reuse, so the test stops here.
        ASSERT_EQ(m->mpBody, pooled) << "the pooled body is reused";
        EXPECT_EQ(m->mpBody->GetType(), c.expected);
        EXPECT_FLOAT_EQ(m->mpBody->GetGravityScale(), c.gravity);
        if (c.expected == b2_dynamicBody) {
            // The walker's pooled box of 60 by 110 pixels at density 1 would weigh about 6.4, so a
            // mass of 1 has to be set for the new monster and is not left over from the fixture.
            EXPECT_FLOAT_EQ(m->mpBody->GetMass(), 1.f);
        }
        // Without decisions of its own, a change of height within the next half second can come
        // from gravity alone.
        m->mbAI = false;
        Tick(30);
        if (c.expected == b2_dynamicBody) {
            EXPECT_LT(m->GetPos().y, 400.f) << "a walker falls to the floor";
        } else {
            EXPECT_NEAR(m->GetPos().y, 400.f, 0.01f) << "a stander or a flyer keeps its height";
        }
    }
}

} // namespace
