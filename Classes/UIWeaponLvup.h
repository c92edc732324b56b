#pragma once

#include <string>

#include "engine/scene/Node.h"
#include "engine/ui/LayoutReader.h"

namespace qe {
class Label;
class Sprite;
} // namespace qe
struct SItemInfo;

// The upgrade dialog: the price of one more level and of the maximum level of an owned
// weapon or item, and the upgrade request.
class CUIWeaponLvup : public qe::Node,
                      public qe::LayoutSelectorResolver,
                      public qe::LayoutMemberAssigner,
                      public qe::LayoutNodeLoadedListener {
public:
    static CUIWeaponLvup* create();
    const char* getTraceName() const override { return "CUIWeaponLvup"; }

    // The price of every level from `level` up, with the discount the server applies; -1
    // when the table has no upgrade row for that level.
    static int MaxLevelPrice(bool item, int csvId, int level);

    void UpdateIcons();
    void doLvup(qe::Ref* sender, qe::ControlEvent event);
    void doMax(qe::Ref* sender, qe::ControlEvent event);
    void doClose(qe::Ref* sender, qe::ControlEvent event);
    void dodoLvup();
    void ReceiveLvup(float dt);

    qe::ControlFn onResolveControlSelector(qe::Ref* target, const std::string& selectorName) override;
    bool onAssignMember(qe::Ref* target, const std::string& memberName, qe::Node* node) override;
    void onNodeLoaded(qe::Node*, qe::NodeLoader*) override;

    qe::Node* m_wuqi_icon1 = nullptr;
    qe::Node* m_wuqi_icon2 = nullptr;
    qe::Sprite* m_shengji_qian = nullptr;
    qe::Sprite* m_shengman_qian = nullptr;
    qe::Label* m_shengji_shuzi = nullptr;
    qe::Label* m_shengman_shuzi = nullptr;
    qe::Label* m_qiang = nullptr;
    qe::Label* m_wupin = nullptr;
    int mnWeaponType = 0;
    int mnLvupType = 0;
    SItemInfo* mpItem = nullptr;
    qe::Ref* mpCallbackTarget = nullptr;
    qe::CallFn mpCallbackFn = nullptr;
};
