// The guns' shots reach the edge of the screen the hero faces, on the widest phone screen
// (19.5:9): nothing the player sees in front of the hero is out of range. And where shots
// and strikes meet a monster, the hit effect plays: on its body, not at its feet.
#include "LevelFixture.h"

#include <algorithm>
#include <cmath>

#include "AppDelegate.h"
#include "Bullet.h"
#include "CEffect.h"
#include "FSM_Attack.h"
#include "FSM_Jump.h"
#include "Monster.h"
#include "SillNormal.h"
#include "SkillAccCount.h"
#include "SpawnInfo.h"
#include "GameScene.h"
#include "SkillBase.h"
#include "Table.h"
#include "engine/base/Random.h"
#include "engine/skeleton/SkeletonNode.h"

namespace {

class GunReach : public LevelFixture {
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        mSavedSize = g_Winsize;
        g_Winsize = ComputeDesignSize(2340.f, 1080.f);
        g_Winsizehalf = qe::Vec2(g_Winsize.width * 0.5f, g_Winsize.height * 0.5f);
    }
    void TearDown() override
    {
        Stop();
        g_Winsize = mSavedSize;
        g_Winsizehalf = qe::Vec2(g_Winsize.width * 0.5f, g_Winsize.height * 0.5f);
        LevelFixture::TearDown();
    }
    // The farthest a shot of the level got to the right, in screen (design) pixels.
    float FarthestShot() const
    {
        float far = -1e9f;
        for (b2Body* b = mpLevel->GetWorld()->GetBodyList(); b; b = b->GetNext()) {
            if (!b->IsEnabled() || !dynamic_cast<CBullet*>(CCollObject::FromBody(b))) continue;
            const qe::Vec2 p(b->GetPosition().x * 32.f, b->GetPosition().y * 32.f);
            far = std::max(far, mpLevel->GetActorLayer()->convertToWorldSpace(p).x);
        }
        return far;
    }
    // The hero handed weapon `id` of the table at level 1 with `rounds` (kept by no record);
    // its skill, or null.
    CSkillBase* GiveWeapon(int id, int rounds)
    {
        CTable* equip = g_pGameinfo->GetTable(CSV_EQUIP);
        equip->Location("ID", id);
        if (equip->IsEnd()) {
            ADD_FAILURE() << "no weapon " << id;
            return nullptr;
        }
        SItemInfo weapon;
        weapon.mnCsvId = id;
        weapon.mnCount = rounds;
        g_pGameinfo->ApplayProperty(&weapon, equip, true);
        weapon.mnLevel = 1;
        weapon.mnMaxLevel = 5;
        return mpHero->InitSkill(&weapon, 0.f, true);
    }
    qe::Size mSavedSize;
    CGameLayer* mpLevel = nullptr;
};

TEST_F(GunReach, EveryGunShootsToTheEdgeOfAWidePhoneScreen)
{
    ASSERT_GT(g_Winsize.width, 1380.f);
    qe::Random::seed(3);
    Select({"range"});
    mpLevel = EnterSelected(0.f);
    ASSERT_NE(mpLevel, nullptr);
    ASSERT_TRUE(mpLevel->GetBuildError().empty()) << mpLevel->GetBuildError();
    mpHero->SetDir(1.f);
    frames(300); // the camera settles, the hero facing right in the open

    for (int id : {201, 203, 204, 14, 302}) {
        SCOPED_TRACE("weapon " + std::to_string(id));
        ASSERT_NE(GiveWeapon(id, 500), nullptr);
        const float heroX = mpLevel->GetActorLayer()->convertToWorldSpace(mpHero->GetPos()).x;
        ASSERT_LT(heroX, g_Winsize.width * 0.5f) << "the view looks ahead of the hero";
        mpLevel->mbAttackHeld = true;
        frames(2);
        mpLevel->mbAttackHeld = false;
        mpHero->MoveAttackEnd(1);
        float far = FarthestShot();
        for (int i = 0; i < 180; ++i) {
            frames(1);
            far = std::max(far, FarthestShot());
        }
        EXPECT_GE(far, g_Winsize.width) << "shots from x " << heroX << " ended at x " << far;
        frames(200); // a reload begun ends
    }
}

// The hit effects of the level, once played: where each stood, from the effect cache.
std::vector<qe::Vec2> PlayedHits(const std::string& file)
{
    std::vector<qe::Vec2> at;
    auto range = CCEffect::mmEffects.equal_range(file);
    for (auto it = range.first; it != range.second; ++it) at.push_back(it->second->mpNode->getPosition());
    return at;
}

// The hero fires at a soldier standing ahead on the floor (from the ground and from jumps),
// and strikes a soldier and the warden beside it with the blade: each hit's effect plays on
// the body it met, above its feet, and a strike's where the blade's reach met the body.
TEST_F(GunReach, HitsPlayWhereTheyMetTheBody)
{
    g_Winsize = mSavedSize;
    g_Winsizehalf = qe::Vec2(g_Winsize.width * 0.5f, g_Winsize.height * 0.5f);
    qe::Random::seed(3);
    Select({"range"});
    mpLevel = EnterSelected(0.f);
    ASSERT_NE(mpLevel, nullptr);
    for (int id : {101, 201}) ASSERT_NE(GiveWeapon(id, 500), nullptr);
    ASSERT_GE(mpHero->mvSkills.size(), 2u);
    auto* blade = dynamic_cast<CSillNormal*>(mpHero->mvSkills[0]);
    ASSERT_NE(blade, nullptr);
    mpHero->SetDir(1.f);
    frames(60);
    CCEffect::ClearAll();

    struct Case {
        const char* what;
        int monster;
        float gap;         // from the hero's front to the monster's
        bool strike;       // the blade, else the rifle held
        bool jump = false; // fired in jumps
    } cases[] = {
        {"the rifle", 2, 360.f, false},
        {"the rifle from jumps", 2, 240.f, false, true},
        {"the blade on a soldier", 2, 20.f, true},
        {"the blade on the warden", 6, 20.f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSkillBase* weapon = mpHero->mvSkills[c.strike ? 0 : 1];
        const std::string hitFile = weapon->mstrHitEffect;
        SpawnInfo spawn;
        std::string why;
        ASSERT_TRUE(CMonster::Preprocess(c.monster, &spawn, why)) << why;
        CActionPlayer* probe = CMonster::create(&spawn, why);
        ASSERT_NE(probe, nullptr);
        const qe::Vec2 size = probe->mSize;
        probe->release();
        const qe::Vec2 hero = mpHero->GetPos();
        const float feet = hero.y - mpHero->mSize.y * 0.5f;
        spawn.mPos = qe::Vec2(hero.x + mpHero->mSize.x * 0.5f + c.gap + size.x * 0.5f, feet + size.y * 0.5f + 0.5f);
        CActionPlayer* target = mpLevel->SpawnMonster(&spawn);
        ASSERT_NE(target, nullptr);
        target->mbAI = false;
        target->mfHp = target->mfHpMax = 1e7f;
        frames(2);
        // Where the blade's reach stood when it struck.
        qe::Rect reach;
        if (c.strike) {
            const size_t before = traced("strike").size();
            ASSERT_TRUE(CFSM_Attack(mpHero, 0).Attach());
            for (int i = 0; i < 90 && traced("strike").size() == before; ++i) frames(1);
            ASSERT_GT(traced("strike").size(), before) << "the blade struck";
            const qe::Bone* glow = mpHero->mpSkeleton->findBone("daoguang");
            ASSERT_NE(glow, nullptr);
            const qe::Vec2 at(mpHero->GetPos().x + glow->getWorldX() * mpHero->mpSkeleton->getScaleX(),
                              mpHero->GetPos().y + glow->getWorldY());
            reach = qe::Rect(at.x - blade->mfHalfRangeX, at.y - blade->mfHalfRangeY, 2.f * blade->mfHalfRangeX,
                             2.f * blade->mfHalfRangeY);
            frames(60);
        } else {
            mpLevel->mbAttackHeld = true;
            for (int i = 0; i < 60; ++i) {
                if (c.jump && i % 20 == 0) CFSM_Jump(mpHero).Attach();
                frames(1);
            }
            mpLevel->mbAttackHeld = false;
            mpHero->MoveAttackEnd(1);
            frames(60);
        }
        EXPECT_LT(target->mfHp, target->mfHpMax) << "it was hit";
        const std::vector<qe::Vec2> hits = PlayedHits(hitFile);
        ASSERT_FALSE(hits.empty()) << hitFile;
        const qe::Vec2 body = target->GetPos();
        for (const qe::Vec2& p : hits) {
            EXPECT_LE(std::fabs(p.x - body.x), size.x * 0.5f + 1.f) << "on the body: x " << p.x << ", body " << body.x;
            const float up = (p.y - (body.y - size.y * 0.5f)) / size.y; // 0 the feet, 1 the head
            EXPECT_GE(up, 0.25f) << "above the feet: y " << p.y << ", feet " << body.y - size.y * 0.5f;
            EXPECT_LE(up, 1.f);
            if (c.strike) {
                EXPECT_TRUE(p.x >= reach.minX() - 1.f && p.x <= reach.maxX() + 1.f && p.y >= reach.minY() - 1.f &&
                            p.y <= reach.maxY() + 1.f)
                    << "in the blade's reach: (" << p.x << ", " << p.y << ") against x " << reach.minX() << " to "
                    << reach.maxX() << ", y " << reach.minY() << " to " << reach.maxY();
            }
        }
        target->BeSkillCard(target->mfHp + 1.f, false);
        frames(240);
        CCEffect::ClearAll();
    }
}

// From a shelf above it, the hero's rifle finds a soldier on the floor below: the shots
// meet its body (none falls short into the floor before its feet).
TEST_F(GunReach, ShotsFromAboveMeetTheBodyNotTheFloor)
{
    g_Winsize = mSavedSize;
    g_Winsizehalf = qe::Vec2(g_Winsize.width * 0.5f, g_Winsize.height * 0.5f);
    qe::Random::seed(3);
    Select({"perch"});
    mpLevel = EnterSelected(1e6f);
    ASSERT_NE(mpLevel, nullptr);
    auto* gun = dynamic_cast<CSkillAccCount*>(GiveWeapon(201, 600)); // a full magazine of 60 loaded
    ASSERT_NE(gun, nullptr);
    mpHero->SetDir(1.f);
    frames(60);
    ASSERT_GT(mpHero->GetPos().y, 300.f) << "on the shelf";

    for (float x : {920.f, 780.f}) {
        SCOPED_TRACE("a soldier at x " + std::to_string(int(x)));
        SpawnInfo soldier;
        std::string error;
        ASSERT_TRUE(CMonster::Preprocess(2, &soldier, error)) << error;
        soldier.mPos = qe::Vec2(x, 96.f + 55.f + 0.5f);
        CActionPlayer* target = mpLevel->SpawnMonster(&soldier);
        ASSERT_NE(target, nullptr);
        target->mbAI = false;
        target->mfHp = target->mfHpMax = 1e7f;
        frames(45); // the aim comes round
        const int before = gun->GetStock();
        int hits = 0;
        float hp = target->mfHp;
        mpLevel->mbAttackHeld = true;
        for (int i = 0; i < 150; ++i) {
            frames(1);
            if (target->mfHp < hp) ++hits;
            hp = target->mfHp;
        }
        mpLevel->mbAttackHeld = false;
        mpHero->MoveAttackEnd(1);
        frames(60);
        if (target->mfHp < hp) ++hits;
        const int fired = before - gun->GetStock();
        ASSERT_GT(fired, 10);
        EXPECT_GE(hits, fired - 1) << hits << " of " << fired << " shots met the soldier";
        target->BeSkillCard(target->mfHp + 1.f, false);
        frames(120);
    }
}

} // namespace
