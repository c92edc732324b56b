#pragma once

#include "ItemBase.h"
#include "engine/base/Math.h"

// Six piercing shots in a ring around the hero.
class CBigBomb : public CItemBase {
public:
    void Apply() override;
    void OnLaunch(const qe::Vec2& point, const qe::Vec2& direction);
};
