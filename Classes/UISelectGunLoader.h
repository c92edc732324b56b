#pragma once

#include "engine/ui/LayoutReader.h"

// Makes the weapon switcher's layout root, registered as "CUISelectGun".
class CUISelectGunLoader : public qe::NodeLoader {
public:
    static CUISelectGunLoader* loader();
    qe::Node* createNode(qe::Node* parent, qe::LayoutReader* reader) override;
};
