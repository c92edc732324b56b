#pragma once

#include <string>

#include "TriggerObject.h"
#include "engine/base/Math.h"

// A weapon lying in the level. Built with its data here; handing the weapon over comes
// with the HUD's weapon slot.
class CPickupPoint : public CTriggerObject {
public:
    // Kind 1 is a weapon: "type" is an effect name and a weapon id joined by "/". False,
    // with the reason, when a weapon pickup's type or weapon id is not usable.
    bool Init(CGameLayer* layer, int kind, const char* type, const qe::Vec2& centre, std::string* error = nullptr);

    int mnKind = 0;
    std::string mstrEffect;
    int mnWeaponId = 0;
    int mnWeaponRow = 0; // row in data/equip.csv
    qe::Vec2 mCentre;
};
