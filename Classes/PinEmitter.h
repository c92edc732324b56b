#pragma once

#include <string>

#include "engine/base/Math.h"

class CGameLayer;

// The coin shower of a dying monster.
class CPinEmitter {
public:
    virtual ~CPinEmitter() = default;
    virtual void OnFire(const qe::Vec2& point);

    CGameLayer* mpLayer = nullptr;
    int mnOwnerKind = 1;
    std::string mstrCoinEffect;
    std::string mstrBurstEffect;
    int mnMinCoins = 0;
    int mnMaxCoins = 0;
    int mnCoinValue = 10;
};
