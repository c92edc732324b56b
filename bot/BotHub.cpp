/*
 * Works the hub screen for the player bot, at most one tap per call. Act first lets Shop finish
 * its purchases, then goes to the map, turns to the wanted level's page and presses its button.
 * Shop makes a plan once per visit and works out each tap afresh from what the hub shows: dialog,
 * panel, tab, row, then button. A purchase ends when the user's data shows it or its tries run
 * out, not when a button was pressed. Arrive clears this state between visits, and a false from
 * Act means there is no way on.
 */
#include "BotHub.h"

#include <cstdlib>

#include "BotInput.h"
#include "BotScreen.h"
#include "GameInfo.h"
#include "SUIItemInfo.h"
#include "Table.h"
#include "UIInteractive.h"
#include "UIWeaponLvup.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/TableView.h"

namespace {

// Frames between two taps on the hub: its panels slide in and out by timelines, and the
// server's replies are polled five times a second.
constexpr uint64_t kTapGap = 40;
// Taps on one purchase before the bot gives it up (a refusal, a row out of view).
constexpr int kTriesPerBuy = 12;

// A field of row `row` of `table`, read without moving the game's cursor.
int TableInt(E_CSV_TABLE which, int row, const char* column)
{
    CTable* table = g_pGameinfo->GetTable(which);
    // Rows count from 1, so the 0 that EquipRow returns for an unknown weapon reads as 0 in every
    // column.
    if (!table || row < 1 || row > table->mnRowCount) return 0;
    const int keep = table->mnCurRow;
    table->mnCurRow = row;
    CField* field = table->FieldByName(column);
    const int value = field && field->mpData ? std::atoi(field->mpData) : 0;
    table->mnCurRow = keep;
    return value;
}

// The price of the next level of weapon `csvId` at `level`, or 0 when there is none.
int UpgradePrice(int csvId, int level)
{
    CTable* table = g_pGameinfo->GetTable(CSV_EQUIP_LVUP);
    if (!table) return 0;
    for (int row = 1; row <= table->mnRowCount; ++row) {
        if (TableInt(CSV_EQUIP_LVUP, row, "equip_id") == csvId && TableInt(CSV_EQUIP_LVUP, row, "lv") == level)
            return TableInt(CSV_EQUIP_LVUP, row, "upgrade_cost");
    }
    return 0;
}

// The table row of weapon `csvId` in data/equip.csv, 0 when there is none.
int EquipRow(int csvId)
{
    CTable* table = g_pGameinfo->GetTable(CSV_EQUIP);
    if (!table) return 0;
    for (int row = 1; row <= table->mnRowCount; ++row)
        if (TableInt(CSV_EQUIP, row, "ID") == csvId) return row;
    return 0;
}

// Searches by value because the map's key is not the table ID. The pointer leads into the user's
// own map, so use it at once and don't keep it across frames.
const SItemInfo* Owned(int csvId)
{
    for (const auto& [id, weapon] : g_pGameinfo->mUserInfo.mmEquips)
        if (weapon.mnCsvId == csvId) return &weapon;
    return nullptr;
}

bool FreeSlot()
{
    bool used[CUIInteractive::kSlots] = {};
    // The range check keeps a slot number outside the array from being written to it.
    for (const auto& [id, weapon] : g_pGameinfo->mUserInfo.mmEquips)
        if (weapon.mbFitted && weapon.mnSlotNo >= 0 && weapon.mnSlotNo < CUIInteractive::kSlots)
            used[weapon.mnSlotNo] = true;
    for (bool u : used)
        if (!u) return true;
    return false;
}

} // namespace

// Called on frames where the bot finds neither the hub nor another screen it handles, so it
// returns early once the state is clear. mnLastTap survives, which keeps the gap between taps.
void CBotHub::Arrive()
{
    if (!mbPlanned && mvPlan.empty()) return;
    mvPlan.clear();
    mnNext = 0;
    mnTries = 0;
    mbPlanned = false;
    mbShopped = false;
    mbUpgradePressed = false;
}

// Returns true on every path, so callers can pass it on as "still busy". Only a tap the input
// accepted starts the gap and counts as a try.
bool CBotHub::Tap(qe::Node* node, CBotInput& input, uint64_t frame)
{
    if (!node || frame < mnLastTap + kTapGap) return true;
    if (!input.Tap(BotCentre(node))) return true;
    mnLastTap = frame;
    ++mnTries;
    return true;
}

void CBotHub::Plan()
{
    mvPlan.clear();
    mnNext = 0;
    const SUserInfo& user = g_pGameinfo->mUserInfo;
    // A running budget: each planned purchase is taken off here, so later ones see only what is
    // left. Nothing is spent yet.
    int money = user.mnMoney;
    // First what keeps the guns firing: the one in the attack slot a level up while the
    // coins keep some in hand, and every fitted gun's ammunition to half of what it holds.
    for (const auto& [id, weapon] : user.mmEquips) {
        const int row = EquipRow(weapon.mnCsvId);
        // Groups 201 to 203 become tabs 0 to 2. An unknown weapon has group 0, giving -201, which
        // the range check below rejects.
        const int tab = TableInt(CSV_EQUIP, row, "group") - 201;
        if (!weapon.mbFitted || tab < 1 || tab > 2 || TableInt(CSV_EQUIP, row, "cost_type") != 0) continue;
        const int price = UpgradePrice(weapon.mnCsvId, weapon.mnLevel);
        if (weapon.mnSlotNo == 1 && weapon.mnLevel < weapon.mnMaxLevel && price > 0 && money - price >= kKeepCoins) {
            mvPlan.push_back({weapon.mnCsvId, tab, BUY_UPGRADE, weapon.mnLevel + 1});
            money -= price;
        }
        const int per = TableInt(CSV_EQUIP, row, "cartridge_bullets");
        const int most = TableInt(CSV_EQUIP, row, "max_cartridge") * per;
        const int cost = TableInt(CSV_EQUIP, row, "cartridge_cost");
        if (per > 0 && cost > 0 && weapon.mnCount < most / 2 && money >= cost) {
            // Rounds up to whole packs, then caps by the budget. With 30 per pack, half = 150 and
            // 70 left, (80 + 29) / 30 = 3 packs, making the target 160; with 100 coins at 40 a
            // pack only 2 are planned, target 130.
            const int packs = std::min((most / 2 - weapon.mnCount + per - 1) / per, money / cost);
            mvPlan.push_back({weapon.mnCsvId, tab, BUY_AMMO, weapon.mnCount + packs * per});
            money -= packs * cost;
        }
    }
    // Then a weapon the player can afford to unlock, fitted where a slot is free.
    CTable* equip = g_pGameinfo->GetTable(CSV_EQUIP);
    for (int row = 1; equip && row <= equip->mnRowCount; ++row) {
        const int csv = TableInt(CSV_EQUIP, row, "ID");
        const int tab = TableInt(CSV_EQUIP, row, "group") - 201;
        if (tab < 0 || tab > 2 || Owned(csv) || TableInt(CSV_EQUIP, row, "cost_type") != 0) continue;
        if (TableInt(CSV_EQUIP, row, "unlock_scene") > user.mnSceneId) continue;
        const int price = TableInt(CSV_EQUIP, row, "base_cost");
        if (price <= 0 || money - price < kKeepCoins) continue;
        mvPlan.push_back({csv, tab, BUY_UNLOCK, 0});
        // If the unlock is given up, the weapon stays unowned and Done drops this step as well.
        if (FreeSlot()) mvPlan.push_back({csv, tab, BUY_FIT, 0});
        money -= price;
        // One unlock per visit: the first affordable one in table order.
        break;
    }
}

// Targets are absolute levels and counts, so a late reply from the server still completes the
// step. Except for an unlock, a weapon that is not owned counts as done, since nothing can be
// bought for it.
bool CBotHub::Done(const SBuy& buy) const
{
    const SItemInfo* weapon = Owned(buy.mnCsvId);
    switch (buy.meWhat) {
    case BUY_AMMO: return !weapon || weapon->mnCount >= buy.mnTarget;
    case BUY_UPGRADE: return !weapon || weapon->mnLevel >= buy.mnTarget;
    case BUY_UNLOCK: return weapon != nullptr;
    case BUY_FIT: return !weapon || weapon->mbFitted;
    }
    return true;
}

bool CBotHub::Shop(CUIInteractive* hub, CBotInput& input, uint64_t frame)
{
    if (!mbPlanned) {
        Plan();
        mbPlanned = true;
    }
    qe::Node* scene = BotRunningScene();
    // The upgrade dialog: its upgrade once, then closed.
    if (CUIWeaponLvup* dialog = BotFind<CUIWeaponLvup>(scene)) {
        if (!mbUpgradePressed) {
            if (frame >= mnLastTap + kTapGap) mbUpgradePressed = true;
            return Tap(BotButton(dialog, "UPGRADE"), input, frame);
        }
        return Tap(BotButton(dialog, ""), input, frame);
    }
    // Setting mnTries to kTriesPerBuy + 1, as the code below does, drops a purchase: this loop
    // skips it on the next call.
    while (mnNext < mvPlan.size() && (Done(mvPlan[mnNext]) || mnTries > kTriesPerBuy)) {
        ++mnNext;
        mnTries = 0;
        mbUpgradePressed = false;
    }
    if (mnNext >= mvPlan.size()) {
        // The weapons panel is left first; only once another panel shows is shopping marked
        // finished, and Act moves on to the map.
        if (hub->mstrPanel == "wuqi") return Tap(BotButton(scene, "BACK"), input, frame);
        mbShopped = true;
        return false;
    }
    const SBuy& buy = mvPlan[mnNext];
    if (hub->mstrPanel != "wuqi") return Tap(BotButton(scene, "WEAPONS"), input, frame);
    qe::ControlButton* tab = hub->m_Btn_tab[buy.mnTab];
    if (hub->mpCurTab != tab) return Tap(tab, input, frame);
    int index = -1;
    // The list position differs from the table row: nRecNo links the two, and the last match wins.
    for (size_t i = 0; i < hub->mvRows.size(); ++i)
        if (TableInt(CSV_EQUIP, hub->mvRows[i].nRecNo, "ID") == buy.mnCsvId) index = int(i);
    if (index < 0) {
        mnTries = kTriesPerBuy + 1;
        return true;
    }
    if (hub->mnSelected != index) {
        qe::TableViewCell* cell = hub->mpTableView ? hub->mpTableView->cellAtIndex(index) : nullptr;
        // Only a row in full view: one under the list's edge would take the touch elsewhere.
        const qe::Vec2 at = cell ? BotCentre(cell) : qe::Vec2();
        const qe::Vec2 low = hub->mpTableView ? hub->mpTableView->convertToWorldSpace(qe::Vec2()) : qe::Vec2();
        const qe::Size view = hub->mpTableView ? hub->mpTableView->getViewSize() : qe::Size();
        const float half = CUIInteractive::kCellHeight * 0.5f;
        // The centre must lie half a cell inside both edges. If half a cell were 40, a view from
        // 100 to 400 would accept centres from 140 to 360.
        if (!cell || at.y - half < low.y || at.y + half > low.y + view.height) {
            mnTries = kTriesPerBuy + 1;
            return true;
        }
        return Tap(cell, input, frame);
    }
    const char* title = buy.meWhat == BUY_AMMO      ? "AMMO"
                        : buy.meWhat == BUY_UPGRADE ? "UPGRADE"
                        : buy.meWhat == BUY_UNLOCK  ? "UNLOCK"
                                                    : "FIT";
    qe::ControlButton* button = BotButton(scene, title);
    if (!button) {
        mnTries = kTriesPerBuy + 1;
        return true;
    }
    return Tap(button, input, frame);
}

bool CBotHub::Act(CUIInteractive* hub, int level, CBotInput& input, uint64_t frame)
{
    if (!hub->mbReady || frame < mnLastTap + kTapGap) return true;
    // Shopping comes before the level check, so purchases are made even when no level is left to
    // play.
    if (!mbShopped && Shop(hub, input, frame)) return true;
    if (level <= 0) return false;
    if (hub->mstrPanel != "map") return Tap(BotButton(BotRunningScene(), "BACK"), input, frame);
    // The hundreds give the page: level 203 is on page 2, held at index 1 of m_node_map, and its
    // button carries 203 as its tag.
    const int page = level / 100;
    if (page != hub->mnMapPage) {
        qe::ControlButton* turn = page > hub->mnMapPage ? hub->m_doRightmap : hub->m_doLeftmap;
        // One page per tap; an arrow that can't be pressed means the page is out of reach, and the
        // caller then ends the run.
        return BotPressable(turn) ? Tap(turn, input, frame) : false;
    }
    qe::Node* map = page >= 1 && page <= CUIInteractive::kMapPages ? hub->m_node_map[page - 1] : nullptr;
    auto* button = map ? dynamic_cast<qe::ControlButton*>(map->getChildByTag(level)) : nullptr;
    if (!BotPressable(button)) return false;
    return Tap(button, input, frame);
}
