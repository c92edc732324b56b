// Preparing monster spawns from the monster tables: rows, scale, one skeleton per model
// and scale.
#include "LevelFixture.h"

#include "Monster.h"
#include "SpawnInfo.h"

namespace {

using SpawnPrepare = LevelFixture;

TEST_F(SpawnPrepare, SpawnsShareTheSkeletonOfTheirModelAndScale)
{
    SpawnInfo a, b, c, d;
    std::string error;
    ASSERT_TRUE(CMonster::Preprocess(1, &a, error)) << error;
    ASSERT_TRUE(CMonster::Preprocess(2, &b, error)) << error; // the same model, the same scale
    ASSERT_TRUE(CMonster::Preprocess(3, &c, error)) << error; // the same model at 1.2
    ASSERT_TRUE(CMonster::Preprocess(6, &d, error)) << error; // the boss
    EXPECT_EQ(a.mnPropertyRow, b.mnPropertyRow);
    EXPECT_NE(a.mnMonsterRow, b.mnMonsterRow);
    ASSERT_NE(a.mpSkeletonData, nullptr);
    EXPECT_EQ(a.mpSkeletonData, b.mpSkeletonData);
    EXPECT_NE(a.mpSkeletonData, c.mpSkeletonData);
    EXPECT_FLOAT_EQ(c.mfScale, 1.2f);
    EXPECT_NE(d.mpSkeletonData, a.mpSkeletonData);
    EXPECT_EQ(SpawnInfo::mapSDatas.count("ress/actor/guai_xiaobing_1.00"), 1u);
    EXPECT_EQ(SpawnInfo::mapSDatas.count("ress/actor/guai_xiaobing_1.20"), 1u);
}

TEST_F(SpawnPrepare, AnUnknownMonsterIsRefusedByName)
{
    SpawnInfo info;
    std::string error;
    EXPECT_FALSE(CMonster::Preprocess(999, &info, error));
    EXPECT_NE(error.find("999"), std::string::npos) << error;
    EXPECT_NE(error.find("data/monster.csv"), std::string::npos) << error;
    EXPECT_EQ(info.mpSkeletonData, nullptr);
}

} // namespace
