// The bosses of map pages 3 to 6 change their attacks at thresholds of their hit points:
// each phase attacks only with its own set, every attack shows its tell first, and the
// barrage and missile skills come in the later phases.
#include "MonsterWorld.h"

#include <map>
#include <set>

#include "CEffect.h"
#include "FSM_Attack.h"
#include "SkillBase.h"
#include "SkillMissile.h"
#include "SkillND2.h"

namespace {

class BossPhases : public MonsterWorld {
protected:
    void SetUp() override
    {
        MonsterWorld::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        AddGround(-1000.f, 2000.f);
        AddHero();
        hero_->mfHp = hero_->mfHpMax = 1e9f;
    }
};

struct Boss {
    int id;
    float y; // -1 on the floor
    std::vector<float> thresholds;
    std::vector<std::vector<int>> chances; // phase 0, 1, 2
};

// The four bosses as the table gives them.
const Boss kBosses[] = {
    {14, -1.f, {60.f, 30.f}, {{45, 40, 0, 0}, {30, 30, 30, 0}, {25, 20, 20, 35}}},
    {15, -1.f, {65.f, 30.f}, {{35, 15, 0}, {25, 20, 15}, {20, 20, 20}}},
    {16, -1.f, {60.f, 30.f}, {{40, 20, 0, 30}, {35, 30, 20, 15}, {30, 20, 35, 15}}},
    {17, 300.f, {65.f, 35.f}, {{20, 15, 0, 10}, {15, 15, 10, 10}, {10, 15, 15, 10}}},
};

TEST_F(BossPhases, EachThresholdOfHitPointsStartsTheNextPhaseForGood)
{
    float x = 0.f;
    for (const Boss& b : kBosses) {
        SCOPED_TRACE(b.id);
        x += 4000.f;
        CMonster* m = Monster(b.id, x, b.y);
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(m->IsBoss());
        EXPECT_EQ(m->mnPhase, 0);
        EXPECT_EQ(m->mvSkillChance, b.chances[0]);
        m->mbAI = false; // it thinks nothing meanwhile
        struct Step {
            float share; // percent of its hit points
            int phase;
        };
        const Step steps[] = {{b.thresholds[0] + 1.f, 0},  {b.thresholds[0], 1}, {b.thresholds[1] + 0.5f, 1},
                              {b.thresholds[1] - 0.5f, 2}, {100.f, 2},           {5.f, 2}};
        for (const Step& s : steps) {
            m->mfHp = m->mfHpMax * s.share / 100.f;
            Tick(1);
            EXPECT_EQ(m->mnPhase, s.phase) << s.share << " %";
            EXPECT_EQ(m->mvSkillChance, b.chances[size_t(s.phase)]) << s.share << " %";
        }
    }
}

// A boss left to fight in each phase in turn: it attacks with that phase's skills only,
// each attack after its tell, and its barrage and missile skills are among them.
TEST_F(BossPhases, ABossFightsEachPhaseWithItsOwnAttacksEachTold)
{
    float x = 0.f;
    for (const Boss& b : kBosses) {
        SCOPED_TRACE(b.id);
        x += 6000.f;
        CMonster* m = Monster(b.id, x, b.y);
        ASSERT_NE(m, nullptr);
        int barrage = -1, missiles = -1;
        for (size_t i = 0; i < m->mvSkills.size(); ++i) {
            if (dynamic_cast<CSkillND2*>(m->mvSkills[i])) barrage = int(i);
            if (dynamic_cast<CSkillMissile*>(m->mvSkills[i])) missiles = int(i);
        }
        ASSERT_GE(barrage, 0) << "a barrage skill";
        ASSERT_GE(missiles, 0) << "a missile skill";
        hero_->SetPos(qe::Vec2(x + 320.f, 65.5f));
        std::set<int> usedInAll;
        for (int phase = 0; phase < 3; ++phase) {
            SCOPED_TRACE(phase);
            // Just past the threshold into this phase.
            m->mfHp = phase == 0 ? m->mfHpMax : m->mfHpMax * (b.thresholds[size_t(phase - 1)] - 1.f) / 100.f;
            Tick(1);
            ASSERT_EQ(m->mnPhase, phase);
            std::map<int, int> attacks;
            int untold = 0;
            // An attack under way from the phase before is not this phase's.
            bool wasAttacking = Top(m) == FSMS_ATTACK;
            float lastTime = m->mpSkeleton->getCurrent(0) ? m->mpSkeleton->getCurrent(0)->getTime() : 0.f;
            for (int frame = 0; frame < 60 * 25; ++frame) {
                Tick(1);
                // The hero outlives anything: only what the boss does counts here.
                hero_->mfHp = hero_->mfHpMax;
                const bool attacking = Top(m) == FSMS_ATTACK;
                // One attack follows another within a frame: a new one starts its animation over.
                const qe::TrackEntry* track = m->mpSkeleton->getCurrent(0);
                const float time = track ? track->getTime() : 0.f;
                if (attacking && (!wasAttacking || time < lastTime)) {
                    const int slot = static_cast<CFSM_Attack*>(m->mpState)->mnIndex;
                    ++attacks[slot];
                    const std::string& warn = m->mvSkills[size_t(slot)]->mstrWarnEffect;
                    if (warn.empty() || !m->mpWarn || m->mpWarn->mstrName != warn) ++untold;
                }
                wasAttacking = attacking;
                lastTime = time;
            }
            EXPECT_EQ(untold, 0) << "attacks without their tell";
            int total = 0;
            for (const auto& [slot, n] : attacks) {
                total += n;
                usedInAll.insert(slot);
                EXPECT_GT(b.chances[size_t(phase)][size_t(slot)], 0) << "slot " << slot << " is not of this phase";
            }
            EXPECT_GE(total, 6) << "it kept attacking";
            if (phase == 2) {
                EXPECT_GT(attacks[barrage], 0) << "the last phase brings the barrage";
            }
        }
        EXPECT_TRUE(usedInAll.count(missiles)) << "its missiles came";
        m->BeAttack(1e9f, 0, 0);
        Tick(120);
    }
}

// A barrage outlasts the animation that fires it: its strikes still fall on the hero
// after the boss has gone back to thinking.
TEST_F(BossPhases, ABarrageRunsToItsStrikesAfterItsAnimation)
{
    CMonster* m = Monster(14, 0.f);
    ASSERT_NE(m, nullptr);
    m->mvSkillChance.assign(m->mvSkills.size(), 0);
    hero_->SetPos(qe::Vec2(300.f, 65.5f));
    Tick(10);
    m->mpTarget = hero_;
    ASSERT_TRUE(CFSM_Attack(m, 3).Attach());
    CSkillBase* barrage = m->mvSkills[3];
    int frame = 0;
    while (Top(m) == FSMS_ATTACK && frame < 600) {
        Tick(1);
        ++frame;
    }
    ASSERT_LT(frame, 600);
    EXPECT_TRUE(barrage->IsBusy()) << "the run goes on";
    const float hp = hero_->mfHp;
    for (int i = 0; i < 240 && barrage->IsBusy(); ++i) Tick(1);
    EXPECT_FALSE(barrage->IsBusy());
    Tick(60);
    EXPECT_LT(hero_->mfHp, hp) << "the strikes fell on the hero";
}

} // namespace
