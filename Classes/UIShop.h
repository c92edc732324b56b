#pragma once

#include <string>
#include <vector>

#include "ShopOffers.h"
#include "engine/scene/Node.h"
#include "engine/ui/LayoutReader.h"

namespace qe {
class ControlButton;
class Label;
} // namespace qe
class CUIInteractive;

// The shop dialog: three tabs of coin and gem packs; a pack is credited at once and stored
// through the server, and every coin pack also brings the gift weapon.
class CUIShop : public qe::Node,
                public qe::LayoutSelectorResolver,
                public qe::LayoutMemberAssigner,
                public qe::LayoutNodeLoadedListener {
public:
    static constexpr int kOfferCount = CShopOffers::kOfferCount;
    static constexpr int kGiftWeapon = CShopOffers::kGiftWeapon;

    static CUIShop* create();
    const char* getTraceName() const override { return "CUIShop"; }

    // The offers the dialog sells (CShopOffers::Load).
    static bool LoadOffers(std::vector<SShopOffer>& offers, std::string& error)
    {
        return CShopOffers::Load(offers, error);
    }

    void doShopInfo(qe::Ref* sender, qe::ControlEvent event);
    void doCoin1(qe::Ref* sender, qe::ControlEvent event);
    void doCoin2(qe::Ref* sender, qe::ControlEvent event);
    void doCoin3(qe::Ref* sender, qe::ControlEvent event);
    void doCoin4(qe::Ref* sender, qe::ControlEvent event);
    void doGem1(qe::Ref* sender, qe::ControlEvent event);
    void doGem2(qe::Ref* sender, qe::ControlEvent event);
    void doLibao1(qe::Ref* sender, qe::ControlEvent event);
    void doClose(qe::Ref* sender, qe::ControlEvent event);
    // Credits offer `offer` (none: -1) and rewrites the balances.
    void UpdateMoney(qe::Node* node, int offer);
    void ReceiveGift(float dt);

    qe::ControlFn onResolveControlSelector(qe::Ref* target, const std::string& selectorName) override;
    bool onAssignMember(qe::Ref* target, const std::string& memberName, qe::Node* node) override;
    void onNodeLoaded(qe::Node* node, qe::NodeLoader* loader) override;

    qe::ControlButton* m_Btn_libao = nullptr;
    qe::ControlButton* m_Btn_jinbi = nullptr;
    qe::ControlButton* m_Btn_hongjin = nullptr;
    qe::ControlButton* mpCurTab = nullptr;
    qe::Node* m_libao = nullptr;
    qe::Node* m_jinbi = nullptr;
    qe::Node* m_hongjin = nullptr;
    qe::Label* m_label_money = nullptr;
    qe::Label* m_label_gem = nullptr;
    // The offer buttons by offer number, to show each pack's amount.
    qe::ControlButton* mpOfferButtons[kOfferCount] = {};
    CUIInteractive* mpRefreshTarget = nullptr;
    void (CUIInteractive::*mpRefreshFn)(qe::Node*, void*) = nullptr;
    std::vector<SShopOffer> mvOffers;

private:
    void Refresh(qe::Node* node);
};
