#include "Monster.h"

#include "GameInfo.h"
#include "SpawnInfo.h"
#include "engine/render/TextureCache.h"
#include "engine/skeleton/SkeletonData.h"

std::map<std::string, qe::SkeletonData*> SpawnInfo::mapSDatas;

namespace {
// The cache lives for the process; its references go with it (destroyed before the map).
struct SSkeletonCacheRelease {
    ~SSkeletonCacheRelease()
    {
        for (auto& entry : SpawnInfo::mapSDatas) entry.second->release();
        SpawnInfo::mapSDatas.clear();
    }
} gSkeletonCacheRelease;
} // namespace

bool CMonster::Preprocess(int id, SpawnInfo* info, std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!info || !g_pGameinfo) return fail("no game state");
    CTable* monster = g_pGameinfo->GetTable(CSV_MONSTER);
    CTable* property = g_pGameinfo->GetTable(CSV_MONSTER_PROPERTY);
    if (!monster || !property) return fail("the monster tables cannot be read");
    monster->Location("ID", id);
    if (monster->IsEnd()) return fail("monster " + std::to_string(id) + " is not in data/monster.csv");
    const int propertyId = monster->FieldByName("property_id")->AsInt();
    property->Location("ID", propertyId);
    if (property->IsEnd())
        return fail("monster " + std::to_string(id) + ": property " + std::to_string(propertyId) +
                    " is not in data/monster_property.csv");
    info->mnMonsterRow = monster->mnCurRow;
    info->mnPropertyRow = property->mnCurRow;
    info->mfScale = monster->FieldByName("scale")->AsFloat();

    const std::string path = std::string("ress/actor/") + property->FieldByName("model")->AsString();
    const std::string key = path + CGameInfo::FormatStr("_%.2f", info->mfScale);
    auto it = SpawnInfo::mapSDatas.find(key);
    if (it != SpawnInfo::mapSDatas.end()) {
        info->mpSkeletonData = it->second;
        return true;
    }
    qe::TextureCache::getInstance().addImage(path + ".png");
    std::string why;
    qe::SkeletonData* data = qe::SkeletonData::createFromFiles(path + ".json", path + ".atlas", info->mfScale, why);
    if (!data) return fail("monster " + std::to_string(id) + ": " + why);
    data->retain();
    SpawnInfo::mapSDatas[key] = data;
    info->mpSkeletonData = data;
    return true;
}
