#pragma once

#include <string>

#include "ClassRegistry.h"
#include "engine/base/Ref.h"

class CActionPlayer;
struct SItemInfo;

// A consumable the hero owns in a stack.
class CItemBase : public qe::Ref {
public:
    ~CItemBase() override = default;
    // Uses one item.
    virtual void Apply() {}

    // The item classes "class_name" of data/item.csv may name; the factory and the
    // start-up content check both read this list.
    static const CClassRegistry<CItemBase>& Registry();
    // The item of one owned record for `owner`, with its value from the level table.
    // nullptr, logged, when the tables do not make one.
    static CItemBase* Build(CActionPlayer* owner, SItemInfo* record);

    CActionPlayer* mpOwner = nullptr;
    SItemInfo* mpItemInfo = nullptr;
    float mfValue = 0.f;
    int mnCount = 0;
};
