// Every effect the weapon tables and the weapon code name can be read.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "CEffect.h"
#include "GameInfo.h"
#include "Table.h"
#include "actors/ActorsFixture.h"

namespace {

// Collects effect paths from a fixed list and from the weapon property table, then loads, starts,
// steps and stops them one by one in the fixture's scene. The set drops names that several rows or
// the list share, so a file is tried once.
class EffectContent : public ActorsFixture {};

TEST_F(EffectContent, EveryWeaponAndItemEffectLoads)
{
    std::set<std::string> files = {"ress/effect/huanzidan.ccbi",
                                   "ress/effect/debuff_ranshao.ccbi",
                                   "ress/effect/debuff_bingdong.ccbi",
                                   "ress/effect/anmu.ccbi",
                                   "ress/effect/jinbi.ccbi",
                                   "ress/effect/jinbi_ui.ccbi",
                                   "ress/effect/jiaxue_1.ccbi",
                                   "ress/effect/fire01_end.ccbi",
                                   "ress/effect/fire03.ccbi",
                                   "ress/effect/fenghuang_tuowei.plist",
                                   "ress/effect/particle_boss_niaode_yujing.ccbi",
                                   "ress/effect/boss_phase.ccbi"};
    CTable* property = g_pGameinfo->GetTable(CSV_EQUIP_PROPERTY);
    ASSERT_TRUE(property);
    // Rows count from 1 and FieldByName reads the row at mnCurRow, so the walk moves the table's
    // own cursor and leaves it past the last row.
    for (property->mnCurRow = 1; property->mnCurRow <= property->mnRowCount; property->Next()) {
        for (const char* column : {"bullet_res", "hit_res", "warn_res"}) {
            const std::string name = property->FieldByName(column)->AsString();
            // An empty cell means the weapon has no such effect; without the check the path would
            // be "ress/effect/.ccbi".
            if (!name.empty()) files.insert("ress/effect/" + name + ".ccbi");
        }
        const std::string trail = property->FieldByName("trail_res")->AsString();
        if (!trail.empty()) files.insert("ress/effect/" + trail + ".plist");
    }
    for (const std::string& file : files) {
        // Cleared for each file so that the last log line in a failure message belongs to this
        // one.
        logs_.clear();
        CCEffect* effect = CCEffect::LoadFile(file.c_str(), scene_);
        EXPECT_TRUE(effect) << file << ": " << (logs_.empty() ? "" : logs_.back());
        // A failed load is reported and skipped, so one bad file doesn't hide the ones after it.
        if (!effect) continue;
        // Timed effects loop on their default timeline; once-only ones end.
        effect->StartAtPos(qe::Vec2(100, 100), false);
        frames(2);
        effect->StopAnim(true);
    }
}

} // namespace
