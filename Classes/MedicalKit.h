#pragma once

#include "ItemBase.h"

// Heals by its value, up to the maximum.
class CMedicalKit : public CItemBase {
public:
    void Apply() override;
};
