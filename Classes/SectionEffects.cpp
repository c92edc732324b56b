/*
 * Gathers the effect files a section may use: a fixed named set, those of the hero's skills, those
 * of the monsters in its spawn records and lock waves, and those of weapons lying in it. Monsters
 * name weapons through their default skills, so they and the pickups share one weapon lookup. That
 * lookup moves the cursors of shared game tables, which are therefore saved first and restored
 * afterwards.
 */
#include "SectionEffects.h"

#include <box2d/box2d.h>

#include <algorithm>

#include "ActionPlayer.h"
#include "ContentAssets.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "LockPlayerObject.h"
#include "PickupPoint.h"
#include "SkillBase.h"
#include "SpawnInfo.h"
#include "Table.h"

namespace {

// Puts a table's cursor back when done: the game reads its tables by cursor.
struct SCursor {
    explicit SCursor(CTable* table) : mpTable(table), mnRow(table ? table->mnCurRow : 0) {}
    ~SCursor()
    {
        if (mpTable) mpTable->mnCurRow = mnRow;
    }
    CTable* mpTable;
    int mnRow;
};

// Reads the row the cursor is on, so position the table first; an unknown column gives "".
std::string Text(CTable* table, const char* column)
{
    CField* field = table->FieldByName(column);
    return field ? field->AsString() : "";
}

// The effects of the weapon with equip.csv ID `id`, read from its property row as the
// skills read them.
void WeaponEffects(const std::string& id, std::vector<std::string>& out)
{
    CTable* equip = g_pGameinfo->GetTable(CSV_EQUIP);
    CTable* property = g_pGameinfo->GetTable(CSV_EQUIP_PROPERTY);
    if (!equip || !property) return;
    // The cursor tells whether the ID was found: past the end or below row 1 means no such weapon,
    // and nothing is added.
    equip->Location("ID", id.c_str());
    if (equip->IsEnd() || equip->mnCurRow < 1) return;
    const std::string propertyId = Text(equip, "property_id");
    property->Location("ID", propertyId.c_str());
    if (property->IsEnd() || property->mnCurRow < 1) return;
    // The ending depends on the column: "spark" in trail_res gives ress/effect/spark.plist, in
    // hit_res ress/effect/spark.ccbi.
    const std::pair<const char*, const char*> columns[] = {
        {"bullet_res", ".ccbi"}, {"trail_res", ".plist"}, {"hit_res", ".ccbi"}, {"warn_res", ".ccbi"}};
    for (const auto& [column, ending] : columns) {
        const std::string name = Text(property, column);
        if (!name.empty()) out.push_back("ress/effect/" + name + ending);
    }
}

void MonsterEffects(const SpawnInfo* spawn, std::vector<std::string>& out)
{
    CTable* monster = g_pGameinfo->GetTable(CSV_MONSTER);
    if (!spawn || !monster || spawn->mnMonsterRow < 1 || spawn->mnMonsterRow > monster->mnRowCount) return;
    monster->mnCurRow = spawn->mnMonsterRow;
    std::vector<std::string> skills;
    // A default_skill of "12_15" looks up equip IDs 12 and 15; empty pieces are skipped.
    CGameInfo::SplitString(Text(monster, "default_skill"), "_", skills);
    for (const std::string& id : skills)
        if (!id.empty()) WeaponEffects(id, out);
}

} // namespace

std::vector<std::string> SectionEffectFiles(const CGameLayer& layer)
{
    std::vector<std::string> files = CContentAssets::NamedEffectFiles();
    if (CActionPlayer* hero = layer.GetHero())
        for (const CSkillBase* skill : hero->mvSkills)
            if (skill) skill->EffectFiles(files);
    if (g_pGameinfo) {
        // These must stay named locals: their destructors restore the cursors only once the
        // block's lookups are done.
        const SCursor monster(g_pGameinfo->GetTable(CSV_MONSTER)), equip(g_pGameinfo->GetTable(CSV_EQUIP)),
            property(g_pGameinfo->GetTable(CSV_EQUIP_PROPERTY));
        for (const SpawnInfo* spawn : layer.mvSpawnRecords) MonsterEffects(spawn, files);
        for (const CLockPlayerObject* lock : layer.mvLocks)
            for (const SpawnInfo* wave : lock->mvWaves) MonsterEffects(wave, files);
        // The weapons lying in the section for the hero to pick up.
        if (b2World* world = layer.GetWorld())
            for (b2Body* body = world->GetBodyList(); body; body = body->GetNext())
                if (auto* pickup = dynamic_cast<const CPickupPoint*>(CCollObject::FromBody(body)))
                    if (pickup->mnKind == 1) WeaponEffects(std::to_string(pickup->mnWeaponId), files);
    }
    // unique drops only adjacent repeats, so the sort has to come first: b, a, b becomes a, b, b,
    // then a, b.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}
