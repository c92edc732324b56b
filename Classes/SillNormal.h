#pragma once

#include "SkillBase.h"

// A close attack on the owner's current target when the fire point reaches its box.
class CSillNormal : public CSkillBase {
public:
    void OnFire(const qe::Vec2& firePoint, const qe::Vec2& direction) override;
    void ReadProperty(CTable* property) override;

    float mfHalfRangeX = 100.f;
    float mfHalfRangeY = 50.f;
};

// Reads the two half ranges of a strike ("hit_range_x/y" × 0.5) when the row has them.
void ReadHalfRanges(CTable* property, float& halfX, float& halfY);
