#pragma once

#include "engine/ui/LayoutReader.h"

// Makes the shop's layout root, registered as "CUIShop".
class CUIShopLoader : public qe::NodeLoader {
public:
    static CUIShopLoader* loader();
    qe::Node* createNode(qe::Node* parent, qe::LayoutReader* reader) override;
};
