#pragma once

#include "ItemBase.h"

// Raises the hero's maximum health; applied once when the hero is built.
class CIncLife : public CItemBase {
public:
    void Apply() override;
};
