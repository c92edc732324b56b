/*
 * Runs the shop dialog from layout binding to purchase. onNodeLoaded relies on the members being
 * bound already: it loads the offers, titles the buttons and shows the first tab. The buy handlers
 * pass a fixed offer number to UpdateMoney, which credits the pack in the shared
 * g_pGameinfo->mUserInfo and then sends NETP_SAVEBILL. A gem pack is finished there, while a coin
 * pack waits for ReceiveGift, which takes over the server's balance and files the gift weapon.
 * Refresh passes either change on to the target set by the opener.
 */
#include "UIShop.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include <json/value.h>
#include <json/writer.h>

#include "engine/base/Log.h"
#include "engine/scene/Label.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/FocusScope.h"

#include "CSVTable.h"
#include "GameInfo.h"
#include "NetClient.h"
#include "NetMessage.h"
#include "NetwordLoading.h"
#include "ReplyReader.h"
#include "UIDelayTips.h"
#include "UIInteractive.h"

namespace {

// Selector name, offer number, handler.
struct SOfferSelector {
    const char* mpName;
    // Indexes both mvOffers and mpOfferButtons, so it must stay below kOfferCount. It must also
    // equal the number written in the handler beside it, or a button would show one pack's amount
    // and credit another's.
    int mnOffer;
    void (CUIShop::*mpFn)(qe::Ref*, qe::ControlEvent);
};
const SOfferSelector kOfferSelectors[] = {
    {"dojb1", 2, &CUIShop::doCoin1},  {"dojb2", 4, &CUIShop::doCoin2}, {"dojb3", 5, &CUIShop::doCoin3},
    {"dojb4", 6, &CUIShop::doCoin4},  {"dohj1", 1, &CUIShop::doGem1},  {"dohj2", 0, &CUIShop::doGem2},
    {"dolb1", 3, &CUIShop::doLibao1},
};

} // namespace

CUIShop* CUIShop::create() { return qe::makeAutoreleased<CUIShop>(); }

// Serves all three tab buttons and tells them apart by comparing the sender with the bound button
// pointers.
void CUIShop::doShopInfo(qe::Ref* sender, qe::ControlEvent event)
{
    auto* tab = dynamic_cast<qe::ControlButton*>(sender);
    if (event != qe::ControlEvent::TouchUpInside || !tab) return;
    // The old tab is enabled before the new one is disabled, so a repeated press on the current
    // tab still ends with it disabled.
    if (mpCurTab) mpCurTab->setEnabled(true);
    mpCurTab = tab;
    mpCurTab->setEnabled(false);
    if (m_libao) m_libao->setVisible(mpCurTab == m_Btn_libao);
    if (m_jinbi) m_jinbi->setVisible(mpCurTab == m_Btn_jinbi);
    if (m_hongjin) m_hongjin->setVisible(mpCurTab == m_Btn_hongjin);
}

void CUIShop::doCoin1(qe::Ref*, qe::ControlEvent) { UpdateMoney(nullptr, 2); }
void CUIShop::doCoin2(qe::Ref*, qe::ControlEvent) { UpdateMoney(nullptr, 4); }
void CUIShop::doCoin3(qe::Ref*, qe::ControlEvent) { UpdateMoney(nullptr, 5); }
void CUIShop::doCoin4(qe::Ref*, qe::ControlEvent) { UpdateMoney(nullptr, 6); }
void CUIShop::doGem1(qe::Ref*, qe::ControlEvent) { UpdateMoney(nullptr, 1); }
void CUIShop::doGem2(qe::Ref*, qe::ControlEvent) { UpdateMoney(nullptr, 0); }
void CUIShop::doLibao1(qe::Ref*, qe::ControlEvent) { UpdateMoney(nullptr, 3); }

void CUIShop::doClose(qe::Ref*, qe::ControlEvent)
{
    // Takes the parent away, and the dialog with it; a dialog without a parent stays as it is.
    if (getParent()) getParent()->removeFromParent();
}

void CUIShop::Refresh(qe::Node* node)
{
    // Needs both the target and the function; with either unset the call does nothing. The node is
    // null after a gem pack and this dialog after a gift reply.
    if (mpRefreshTarget && mpRefreshFn) (mpRefreshTarget->*mpRefreshFn)(node, nullptr);
}

// A number outside mvOffers skips the credit and leaves only the label update, which is what
// callers passing -1 want. An empty offer list puts every number out of range, so no pack can be
// credited.
void CUIShop::UpdateMoney(qe::Node*, int offer)
{
    SUserInfo& user = g_pGameinfo->mUserInfo;
    if (offer >= 0 && offer < static_cast<int>(mvOffers.size())) {
        const SShopOffer& pack = mvOffers[offer];
        // Added in 64 bits because the sum may pass the int range: 2147483000 plus a pack of 1000
        // gives 2147484000, above INT_MAX (2147483647), so the pack is neither credited nor sent.
        const long long balance = static_cast<long long>(pack.mbGem ? user.mnGem : user.mnMoney) + pack.mnAmount;
        // A balance the store could not hold is not credited on the screen either.
        if (balance <= INT_MAX) {
            (pack.mbGem ? user.mnGem : user.mnMoney) = static_cast<int>(balance);
            Json::Value request(Json::objectValue);
            request["b_gem"] = pack.mbGem;
            request["n_money"] = pack.mnAmount;
            // This flag and b_ret_val are both the opposite of b_gem, in step with the branch
            // below, where a coin pack alone registers a reply handler.
            request["b_gift"] = !pack.mbGem;
            request["n_weapon_id"] = kGiftWeapon;
            request["b_ret_val"] = !pack.mbGem;
            Json::StreamWriterBuilder builder;
            builder["indentation"] = "";
            const std::string text = Json::writeString(builder, request);
            if (pack.mbGem) {
                // No reply handler is given, so the refresh has to happen here. For a coin pack
                // ReceiveGift does it once the weapon is filed.
                CNetClient::GetMe()->SendMsg(NETP_SAVEBILL, text.c_str(), nullptr, nullptr);
                Refresh(nullptr);
            } else {
                CNetClient::GetMe()->SendMsg(NETP_SAVEBILL, text, this, &CUIShop::ReceiveGift);
            }
        }
    }
    if (m_label_money) m_label_money->setString(CGameInfo::FormatStr("%d", user.mnMoney));
    if (m_label_gem) m_label_gem->setString(CGameInfo::FormatStr("%d", user.mnGem));
}

// Settles a coin pack's reply. The fields are first read into locals, and the account is written
// only after Accepted, so nothing from a refused reply reaches mUserInfo.
void CUIShop::ReceiveGift(float)
{
    std::string text;
    if (!g_pGameinfo->TakeReply(NETP_SAVEBILL, this, qe::scheduleFn(&CUIShop::ReceiveGift), "302", text)) return;
    CReplyReader reply(text);
    const bool gem = reply.Bool("b_gem");
    const int money = reply.Int("n_money", 0);
    const bool gift = reply.Bool("b_gift");
    SItemInfo granted;
    if (gift) {
        granted.mnRecId = reply.Int("n_equip_id", 0);
        granted.mnCsvId = reply.Int("n_csv_id", 0);
        granted.mnLevel = reply.Int("n_level", 1);
        // -1 means the weapon sits in no slot, the same value a displaced weapon gets below.
        granted.mnSlotNo = reply.Int("n_slot_no", -1, CUIInteractive::kSlots - 1);
        granted.mbFitted = reply.Bool("b_fitted");
        granted.mnCount = reply.Int("n_bullet_num", 0);
    }
    if (!reply.Accepted()) {
        CUIDelayTips::Show(this, CUIInteractive::RefusalText(reply).c_str());
        return;
    }
    // The reply carries the whole balance, so it is assigned, not added. UpdateMoney has already
    // added the pack, and adding again would count it twice.
    SUserInfo& user = g_pGameinfo->mUserInfo;
    (gem ? user.mnGem : user.mnMoney) = money;
    if (gift) {
        // Weapons are keyed by table id, so a gift already owned updates its record in place. A
        // new one starts from its equipment row, or from a blank record if the table has no such
        // row.
        auto found = user.mmEquips.find(granted.mnCsvId);
        if (found == user.mmEquips.end()) {
            SItemInfo record;
            CTable* equip = g_pGameinfo->GetTable(CSV_EQUIP);
            equip->Location("ID", granted.mnCsvId);
            if (!equip->IsEnd()) g_pGameinfo->ApplayProperty(&record, equip, true);
            found = user.mmEquips.emplace(granted.mnCsvId, record).first;
        }
        // The server has moved the weapon that held the gift's slot out of it.
        if (granted.mnSlotNo >= 0) {
            // Keeps a slot to one weapon: if the gift arrives in slot 1, another weapon recorded
            // there drops to -1 and unfitted. The gift's own record is skipped, as it may hold
            // that slot already.
            for (auto& [csv, weapon] : user.mmEquips) {
                if (csv != granted.mnCsvId && weapon.mnSlotNo == granted.mnSlotNo) {
                    weapon.mnSlotNo = -1;
                    weapon.mbFitted = false;
                }
            }
        }
        // Only the fields the server decides are overwritten; whatever else the record holds
        // stays.
        SItemInfo& record = found->second;
        record.mnRecId = granted.mnRecId;
        record.mnCsvId = granted.mnCsvId;
        record.mnLevel = granted.mnLevel;
        record.mnSlotNo = granted.mnSlotNo;
        record.mbFitted = granted.mbFitted;
        record.mnCount = granted.mnCount;
        // In the hand of the weapon it pushed out, or raised to its maximum level.
        g_pGameinfo->RefitHeroWeapon(&record);
    }
    UpdateMoney(nullptr, -1);
    Refresh(this);
}

qe::ControlFn CUIShop::onResolveControlSelector(qe::Ref*, const std::string& name)
{
    if (name == "dolibao" || name == "doJinbi" || name == "doHongjin") return qe::controlFn(&CUIShop::doShopInfo);
    if (name == "doClose2") return qe::controlFn(&CUIShop::doClose);
    // An unknown name falls through to a null handler.
    for (const SOfferSelector& s : kOfferSelectors) {
        if (name == s.mpName) return qe::controlFn(s.mpFn);
    }
    return nullptr;
}

bool CUIShop::onAssignMember(qe::Ref*, const std::string& name, qe::Node* node)
{
    using qe::bindLayoutMember;
    if (bindLayoutMember(name, "m_Btn_libao", node, m_Btn_libao, "button") ||
        bindLayoutMember(name, "m_Btn_jinbi", node, m_Btn_jinbi, "button") ||
        bindLayoutMember(name, "m_Btn_hongjin", node, m_Btn_hongjin, "button") ||
        bindLayoutMember(name, "m_libao", node, m_libao, "node") ||
        bindLayoutMember(name, "m_jinbi", node, m_jinbi, "node") ||
        bindLayoutMember(name, "m_hongjin", node, m_hongjin, "node") ||
        bindLayoutMember(name, "m_label_money", node, m_label_money, "label") ||
        bindLayoutMember(name, "m_label_gem", node, m_label_gem, "label")) {
        return true;
    }
    // The offer buttons carry the selector's name as member ("m_dojb1" …).
    for (const SOfferSelector& s : kOfferSelectors) {
        // The table's offer number picks the array place, so "m_dohj1" lands in mpOfferButtons[1]
        // and "m_dojb1" in mpOfferButtons[2].
        if (bindLayoutMember(name, (std::string("m_") + s.mpName).c_str(), node, mpOfferButtons[s.mnOffer], "button"))
            return true;
    }
    return false;
}

void CUIShop::onNodeLoaded(qe::Node*, qe::NodeLoader*)
{
    // The focus starts on the first pack of the tab shown; Escape closes.
    qe::FocusScope::attach(
        this, true,
        {qe::controlFn(&CUIShop::doLibao1), qe::controlFn(&CUIShop::doCoin1), qe::controlFn(&CUIShop::doGem1)},
        {qe::controlFn(&CUIShop::doClose)});
    std::string error;
    if (!LoadOffers(mvOffers, error)) {
        // Without its offers the shop sells nothing rather than guessing amounts.
        qe::log("%s", error.c_str());
        // Drops anything a failed load may have left, since the loop below and UpdateMoney judge
        // an offer by the list's size alone.
        mvOffers.clear();
    }
    for (int id = 0; id < kOfferCount; ++id) {
        if (!mpOfferButtons[id]) continue;
        // A button whose offer is not in the list is disabled and keeps its layout title; after a
        // failed load that covers every bound offer button.
        if (id >= static_cast<int>(mvOffers.size())) {
            mpOfferButtons[id]->setEnabled(false);
            continue;
        }
        const SShopOffer& pack = mvOffers[id];
        mpOfferButtons[id]->setTitleForState(
            CGameInfo::FormatStr("+%d %s", pack.mnAmount, CGameInfo::GetChinese(pack.mbGem ? "hongjing" : "jinbi")),
            qe::Control::State::Normal);
    }
    // Sets the same state doShopInfo would, which cannot be called here without a sender. mpCurTab
    // must match the visible page, because the next tab press re-enables that button.
    mpCurTab = m_Btn_libao;
    if (mpCurTab) mpCurTab->setEnabled(false);
    if (m_libao) m_libao->setVisible(true);
    if (m_jinbi) m_jinbi->setVisible(false);
    if (m_hongjin) m_hongjin->setVisible(false);
    UpdateMoney(nullptr, -1);
}
