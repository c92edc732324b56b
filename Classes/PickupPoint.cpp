#include "PickupPoint.h"

#include <cstdlib>

#include "GameInfo.h"

bool CPickupPoint::Init(CGameLayer* layer, int kind, const char* type, const qe::Vec2& centre, std::string* error)
{
    mpGameLayer = layer;
    mnKind = kind;
    mCentre = centre;
    if (kind != 1) return true; // not a weapon: shows nothing, does nothing
    const std::string text = type ? type : "";
    const size_t slash = text.find('/');
    char* end = nullptr;
    const char* id = slash == std::string::npos ? "" : text.c_str() + slash + 1;
    const long weapon = std::strtol(id, &end, 10);
    if (slash == std::string::npos || end == id || *end) {
        if (error) *error = "type '" + text + "' is not an effect name and a weapon id joined by '/'";
        return false;
    }
    mstrEffect = text.substr(0, slash);
    mnWeaponId = int(weapon);
    CTable* equip = g_pGameinfo ? g_pGameinfo->GetTable(CSV_EQUIP) : nullptr;
    if (!equip) {
        if (error) *error = "data/equip.csv cannot be read";
        return false;
    }
    equip->Location("ID", mnWeaponId);
    if (equip->IsEnd()) {
        if (error) *error = "weapon " + std::to_string(mnWeaponId) + " is not in data/equip.csv";
        return false;
    }
    mnWeaponRow = equip->mnCurRow;
    return true;
}
