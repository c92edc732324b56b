#pragma once

#include "engine/ui/LayoutReader.h"

// Makes the upgrade dialog's layout root, registered as "CUIWeaponLvup".
class CUIWeaponLvupLoader : public qe::NodeLoader {
public:
    static CUIWeaponLvupLoader* loader();
    qe::Node* createNode(qe::Node* parent, qe::LayoutReader* reader) override;
};
