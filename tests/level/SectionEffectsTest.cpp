// A section builds copies of every effect its fights can ask for as it is entered: the
// hero's weapons', and those of its monsters (read from the tables, for the waves too).
#include "LevelFixture.h"

#include <algorithm>

#include "ActionPlayer.h"
#include "CEffect.h"
#include "SectionEffects.h"
#include "SkillBase.h"

namespace {

class SectionEffects : public LevelFixture {
protected:
    void TearDown() override
    {
        if (mpHero) Stop();
        LevelFixture::TearDown();
    }
    std::vector<int> Levels()
    {
        std::vector<int> ids;
        CTable* big = g_pGameinfo->GetTable(CSV_SCENES_BIG);
        if (!big) return ids;
        for (big->mnCurRow = 1; !big->IsEnd(); big->Next()) ids.push_back(big->FieldByName("ID")->AsInt());
        return ids;
    }
};

TEST_F(SectionEffects, EveryShippedFirstSectionHasCopiesReadyForItsActorsWeapons)
{
    const std::vector<int> levels = Levels();
    ASSERT_GE(levels.size(), 5u);
    size_t monsters = 0;
    for (int id : levels) {
        SCOPED_TRACE("level " + std::to_string(id));
        StartLevel(id);
        if (HasFatalFailure()) return;
        CGameLayer* layer = g_pGameinfo->mpGameLayer;
        ASSERT_NE(layer, nullptr);
        const std::vector<std::string> files = SectionEffectFiles(*layer);
        // What the actors' own skills play, against what the section read from its tables.
        std::vector<const CActionPlayer*> actors{mpHero};
        for (const CActionPlayer* m : layer->GetMonsters()) actors.push_back(m);
        monsters += layer->GetMonsters().size();
        for (const CActionPlayer* actor : actors) {
            for (const CSkillBase* skill : actor->mvSkills) {
                if (!skill) continue;
                std::vector<std::string> own;
                skill->EffectFiles(own);
                for (const std::string& file : own) {
                    EXPECT_NE(std::find(files.begin(), files.end(), file), files.end()) << file;
                    EXPECT_GT(CCEffect::ReadyCount(file) + int(CCEffect::mmEffects.count(file)), 0) << file;
                }
            }
        }
        Stop();
    }
    EXPECT_GT(monsters, 0u) << "some section places monsters";
}

} // namespace
