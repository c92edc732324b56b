/*
 * Offers a weapon or item upgrade by one level or straight to the maximum. UpdateIcons shows both
 * prices, the currency and the icon for mpItem; doLvup and doMax differ only in the mnLvupType
 * that dodoLvup sends. ReceiveLvup settles the charge, writes the new level into the shared
 * mpItem, tells the opener and closes. The opener has to set mpItem and mnWeaponType before
 * UpdateIcons is called.
 */
#include "UIWeaponLvup.h"

#include <json/value.h>
#include <json/writer.h>

#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/FocusScope.h"

#include "GameInfo.h"
#include "NetClient.h"
#include "NetMessage.h"
#include "NetwordLoading.h"
#include "ReplyReader.h"
#include "UIDelayTips.h"
#include "UIInteractive.h"

namespace {

// Going straight to the maximum costs 85% of the remaining single upgrades.
constexpr float kMaxDiscount = 0.85f;
const char* const kGemSprite = "ress/ui/ccbResources/Xin/c_z_h_j.png";
const char* const kCoinSprite = "ress/ui/ccbResources/Xin/jb.png";

// A missing table or column reads as 0, so in a price sum it adds nothing.
int TInt(CTable* table, const char* column)
{
    CField* field = table ? table->FieldByName(column) : nullptr;
    return field ? field->AsInt() : 0;
}

} // namespace

CUIWeaponLvup* CUIWeaponLvup::create() { return qe::makeAutoreleased<CUIWeaponLvup>(); }

// Adds up upgrade_cost from the current level's row to the last row of the same id, then applies
// the discount. Costs of 100, 200 and 300 make 600, and the price is 510. Returns -1 when the
// level has no row, which keeps that case apart from a price of 0.
int CUIWeaponLvup::MaxLevelPrice(bool item, int csvId, int level)
{
    CTable* lvup = g_pGameinfo->GetTable(item ? CSV_ITEM_LVUP : CSV_EQUIP_LVUP);
    const char* key = item ? "item_id" : "equip_id";
    lvup->Location(key, "lv", csvId, level);
    if (lvup->IsEnd()) return -1;
    // The row position belongs to the table itself, so the walk moves it for every user; it is put
    // back on the starting level's row afterwards.
    const int start = lvup->mnCurRow;
    long long sum = 0;
    // Relies on the rows of one id lying together in rising level order, as it stops at the first
    // row with another id.
    for (; !lvup->IsEnd() && TInt(lvup, key) == csvId; lvup->Next()) sum += TInt(lvup, "upgrade_cost");
    lvup->mnCurRow = start;
    // Single precision, as the server reckons it.
    return static_cast<int>(static_cast<float>(sum) * kMaxDiscount);
}

void CUIWeaponLvup::UpdateIcons()
{
    if (!mpItem) return;
    // Type 3 selects the item tables and their "item_id" key; the other types use the equipment
    // ones.
    const bool item = mnWeaponType == 3;
    CTable* data = g_pGameinfo->GetTable(item ? CSV_ITEM : CSV_EQUIP);
    CTable* lvup = g_pGameinfo->GetTable(item ? CSV_ITEM_LVUP : CSV_EQUIP_LVUP);
    data->Location("ID", mpItem->mnCsvId);
    // Items are priced in gems regardless of their row. Equipment goes by cost_type, and a missing
    // row or column falls back to coins.
    const bool gem = item || (!data->IsEnd() && TInt(data, "cost_type") != 0);
    const std::string currency = gem ? kGemSprite : kCoinSprite;
    if (m_shengji_qian) m_shengji_qian->setTexture(currency);
    if (m_shengman_qian) m_shengman_qian->setTexture(currency);
    lvup->Location(item ? "item_id" : "equip_id", "lv", mpItem->mnCsvId, mpItem->mnLevel);
    // With no row for the current level the price is left empty, not shown as 0.
    if (m_shengji_shuzi) {
        CField* cost = lvup->IsEnd() ? nullptr : lvup->FieldByName("upgrade_cost");
        m_shengji_shuzi->setString(cost ? cost->AsString() : "");
    }
    if (m_shengman_shuzi) {
        const int price = MaxLevelPrice(item, mpItem->mnCsvId, mpItem->mnLevel);
        m_shengman_shuzi->setString(price < 0 ? std::string() : CGameInfo::FormatStr("%d", price));
    }
    if (m_wupin) m_wupin->setVisible(mnWeaponType != 2);
    if (m_qiang) m_qiang->setVisible(mnWeaponType == 2);
    // Each holder needs a sprite of its own, because a node can have only one parent. Old children
    // are removed first, so repeated calls do not stack icons.
    for (qe::Node* holder : {m_wuqi_icon1, m_wuqi_icon2}) {
        if (!holder) continue;
        holder->removeAllChildren();
        qe::Sprite* icon = qe::Sprite::create(mpItem->mstrIcon);
        if (!icon) continue;
        // Types up to 2 are drawn tilted by 45 degrees; items stay upright.
        if (mnWeaponType <= 2) icon->setRotation(-45.f);
        holder->addChild(icon);
    }
}

void CUIWeaponLvup::doLvup(qe::Ref*, qe::ControlEvent)
{
    mnLvupType = 0;
    dodoLvup();
}

void CUIWeaponLvup::doMax(qe::Ref*, qe::ControlEvent)
{
    mnLvupType = 1;
    dodoLvup();
}

// Sends the level held now, not the one wanted; mnLvupType (0 for one level, 1 for the maximum)
// tells the server how far to go. Nothing changes locally until the reply is settled.
void CUIWeaponLvup::dodoLvup()
{
    if (!mpItem) return;
    Json::Value request(Json::objectValue);
    request["n_weapon_type"] = mnWeaponType;
    request["n_lvup_type"] = mnLvupType;
    request["n_item_id"] = mpItem->mnRecId;
    request["n_csvid"] = mpItem->mnCsvId;
    request["n_level"] = mpItem->mnLevel;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    CNetClient::GetMe()->SendMsg(NETP_WEAPONLVUP, Json::writeString(builder, request), this,
                                 &CUIWeaponLvup::ReceiveLvup);
}

void CUIWeaponLvup::ReceiveLvup(float)
{
    std::string text;
    if (!g_pGameinfo->TakeReply(NETP_WEAPONLVUP, this, qe::scheduleFn(&CUIWeaponLvup::ReceiveLvup), "302", text))
        return;
    CReplyReader reply(text);
    // Read before the charge is settled, with the item's own maximum as the upper bound, or 1 when
    // no item is set.
    const int level = reply.Int("n_level", 1, mpItem ? mpItem->mnMaxLevel : 1);
    // Refused, the dialog stays open and says why.
    if (!CUIInteractive::SettleCharge(reply, this, mpItem != nullptr)) return;
    // Needs a non-null mpItem, which is why SettleCharge is told whether there is one.
    mpItem->mnLevel = level;
    // The opener is called after the level is written, so it can read the new value, and before
    // the removal, which may destroy this dialog.
    if (mpCallbackTarget && mpCallbackFn) (mpCallbackTarget->*mpCallbackFn)();
    if (getParent()) getParent()->removeFromParent();
}

void CUIWeaponLvup::doClose(qe::Ref*, qe::ControlEvent)
{
    if (getParent()) getParent()->removeFromParent();
}

void CUIWeaponLvup::onNodeLoaded(qe::Node*, qe::NodeLoader*)
{
    // Enter upgrades by one level, Escape closes.
    qe::FocusScope::attach(this, true, {qe::controlFn(&CUIWeaponLvup::doLvup)},
                           {qe::controlFn(&CUIWeaponLvup::doClose)});
}

qe::ControlFn CUIWeaponLvup::onResolveControlSelector(qe::Ref*, const std::string& name)
{
    if (name == "doLvup") return qe::controlFn(&CUIWeaponLvup::doLvup);
    // The layout's name for the button differs from the method: "doShengman" leads to doMax.
    if (name == "doShengman") return qe::controlFn(&CUIWeaponLvup::doMax);
    if (name == "doClose") return qe::controlFn(&CUIWeaponLvup::doClose);
    return nullptr;
}

// Names other than these eight return false. UpdateIcons checks each pointer, so a layout may
// leave some of them out.
bool CUIWeaponLvup::onAssignMember(qe::Ref*, const std::string& name, qe::Node* node)
{
    using qe::bindLayoutMember;
    return bindLayoutMember(name, "m_wuqi_icon1", node, m_wuqi_icon1, "node") ||
           bindLayoutMember(name, "m_wuqi_icon2", node, m_wuqi_icon2, "node") ||
           bindLayoutMember(name, "m_shengji_qian", node, m_shengji_qian, "sprite") ||
           bindLayoutMember(name, "m_shengman_qian", node, m_shengman_qian, "sprite") ||
           bindLayoutMember(name, "m_shengji_shuzi", node, m_shengji_shuzi, "label") ||
           bindLayoutMember(name, "m_shengman_shuzi", node, m_shengman_shuzi, "label") ||
           bindLayoutMember(name, "m_qiang", node, m_qiang, "label") ||
           bindLayoutMember(name, "m_wupin", node, m_wupin, "label");
}
