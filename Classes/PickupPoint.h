#pragma once

#include <string>

#include "TriggerObject.h"
#include "engine/base/Math.h"

namespace qe {
class Node;
}

// A weapon lying in the level: shown by an effect layout with the weapon's icon, and
// handed to the hero as the current gun when the hero walks in.
class CPickupPoint : public CTriggerObject {
public:
    ~CPickupPoint() override;
    // Kind 1 is a weapon: "type" is an effect name and a weapon id joined by "/"; the
    // layout "ress/effect/" + effect shows it in the actor layer. False, with the reason,
    // when a weapon pickup's type, weapon id or layout is not usable. Other kinds build
    // nothing and do nothing.
    bool Init(CGameLayer* layer, int kind, const char* type, const qe::Vec2& centre, std::string& error);
    void OnHit(b2Contact* contact, CCollObject* other) override;
    void Tick(b2Body* body, float dt) override;

    int mnKind = 0;
    std::string mstrEffect;
    int mnWeaponId = 0;
    int mnWeaponRow = 0; // row in data/equip.csv
    qe::Vec2 mCentre;
    qe::Node* mpDisplay = nullptr; // retained; in the actor layer until picked up
};
