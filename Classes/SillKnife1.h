#pragma once

#include "SillNormal.h"

// A melee strike on every living monster whose box meets the strike rectangle.
class CSillKnife1 : public CSillNormal {
public:
    void OnFire(const qe::Vec2& firePoint, const qe::Vec2& direction) override;
};
