#pragma once

#include <string>

#include "engine/base/Ref.h"

class CActionPlayer;
struct SItemInfo;

// A consumable the hero owns in a stack.
class CItemBase : public qe::Ref {
public:
    ~CItemBase() override = default;
    // Uses one item.
    virtual void Apply() {}

    // The item classes the item table may name, in the order they are compared; the
    // factory and the start-up content check both read this list.
    static const char* const* ClassNames(int& count);
    static int ClassIndex(const std::string& name);
    static CItemBase* CreateByName(const std::string& name);
    // The item of one owned record for `owner`, with its value from the level table.
    // nullptr, logged, when the tables do not make one.
    static CItemBase* Build(CActionPlayer* owner, SItemInfo* record);

    CActionPlayer* mpOwner = nullptr;
    SItemInfo* mpItemInfo = nullptr;
    float mfValue = 0.f;
    int mnCount = 0;
};
