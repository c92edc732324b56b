// A paused level holds its actors as they are: no animation advances, no attack lands,
// and everything goes on from there when the level resumes.
#include "MonsterWorld.h"

#include "CEffect.h"
#include "engine/scene/Director.h"
#include "engine/ui/AnimationManager.h"

namespace {

using MonsterPause = MonsterWorld;

float TrackTime(const CActionPlayer* a)
{
    const qe::TrackEntry* e = a->mpSkeleton ? a->mpSkeleton->getCurrent(0) : nullptr;
    return e ? e->getTime() : -1.f;
}

TEST_F(MonsterPause, APausedLevelsMonsterNeitherAnimatesNorStrikesAndGoesOnAfterTheResume)
{
    AddHero();
    CMonster* m = Monster(1, 90.f); // the scrap soldier's claw reaches 118 px
    ASSERT_NE(m, nullptr);
    m->mvSkillChance = {100};
    for (int i = 0; i < 300 && (Top(m) != FSMS_ATTACK || TrackTime(m) < 0.05f); ++i) Tick(1);
    ASSERT_EQ(Top(m), FSMS_ATTACK) << "it fights the hero beside it";
    // A hit number playing over the monster's head holds as well.
    CCEffect* number = CCEffect::LoadFile("ress/effect/zhandou_bengzi.ccbi", actors_);
    ASSERT_NE(number, nullptr);
    ASSERT_NE(number->mpAnimMgr, nullptr);
    number->StartAtPos(m->GetHeadPos(), false);
    frames(1);
    const double numberTime = number->mpAnimMgr->getElapsed();
    EXPECT_GT(numberTime, 0.0) << "the number plays";
    const float hp = hero_->mfHp;
    const qe::TrackEntry* attack = m->mpSkeleton->getCurrent(0);
    const float monsterTime = TrackTime(m);
    const float heroTime = TrackTime(hero_);

    layer_->PauseGame(false);
    frames(600); // the engine runs on; the level's tick does not
    EXPECT_FLOAT_EQ(hero_->mfHp, hp) << "no blow lands in a pause";
    EXPECT_EQ(Top(m), FSMS_ATTACK);
    EXPECT_EQ(m->mpSkeleton->getCurrent(0), attack) << "the same attack, not a next one";
    EXPECT_FLOAT_EQ(TrackTime(m), monsterTime) << "the monster's animation holds";
    EXPECT_FLOAT_EQ(TrackTime(hero_), heroTime) << "the hero's too";
    EXPECT_EQ(number->mpAnimMgr->getElapsed(), numberTime) << "effects in the level hold";

    layer_->ResumeGame();
    frames(1);
    EXPECT_GT(TrackTime(m), monsterTime) << "the attack goes on where it was";
    EXPECT_EQ(m->mpSkeleton->getCurrent(0), attack);
    for (int i = 0; i < 600 && hero_->mfHp >= hp; ++i) Tick(1);
    EXPECT_LT(hero_->mfHp, hp) << "and strikes again";
}

TEST_F(MonsterPause, APauseHoldsWhatComesIntoTheLevelMeanwhileAndFreesOnlyWhatItHeld)
{
    AddHero();
    CMonster* m = Monster(1, 600.f);
    ASSERT_NE(m, nullptr);
    // A node of the level paused by someone else stays paused through the level's pause.
    qe::Node* held = qe::Node::create();
    actors_->addChild(held);
    held->pause();
    layer_->PauseGame(false);
    CMonster* late = Monster(2, 900.f); // a wave released in the same frame as the pause
    ASSERT_NE(late, nullptr);
    const float lateTime = TrackTime(late);
    frames(60);
    EXPECT_FLOAT_EQ(TrackTime(late), lateTime) << "a monster spawned during the pause holds too";
    layer_->ResumeGame();
    frames(2);
    EXPECT_GT(TrackTime(late), lateTime);
    EXPECT_GT(TrackTime(m), 0.f);
    EXPECT_TRUE(held->isPaused()) << "not the level's to resume";
}

} // namespace
