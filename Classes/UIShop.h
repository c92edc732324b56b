#pragma once

#include <string>
#include <vector>

#include "engine/scene/Node.h"
#include "engine/ui/LayoutReader.h"

class CCSVTable;

namespace qe {
class ControlButton;
class Label;
} // namespace qe
class CUIInteractive;

// One pack the shop sells: coins or gems, and how many.
struct SShopOffer {
    bool mbGem = false;
    int mnAmount = 0;
};

// The shop dialog: three tabs of coin and gem packs; a pack is credited at once and stored
// through the server, and every coin pack also brings the gift weapon.
class CUIShop : public qe::Node,
                public qe::LayoutSelectorResolver,
                public qe::LayoutMemberAssigner,
                public qe::LayoutNodeLoadedListener {
public:
    static constexpr int kOfferCount = 7;
    static constexpr int kGiftWeapon = 14;

    static CUIShop* create();
    const char* getTraceName() const override { return "CUIShop"; }

    // The offers of "data/shop.csv" by number 0 … 6. False with `error` naming the file and
    // what is wrong when the file is missing, a row is malformed or an offer is absent.
    static bool LoadOffers(std::vector<SShopOffer>& offers, std::string& error);
    // The same rules on a table already open (the start-up content check reads it itself).
    static bool ReadOffers(const CCSVTable& table, std::vector<SShopOffer>& offers, std::string& error);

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
