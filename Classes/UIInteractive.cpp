/*
 * Runs the hub screen between levels: a paged map of levels, side panels, and a weapons panel
 * where weapons and items are listed, fitted, bought and upgraded. Panels change by playing an
 * out-timeline and then an in-timeline; mbReady is false meanwhile, and most button handlers do
 * nothing until OnLauchGuide sets it again. The weapons side works on mvRows, built from the data
 * tables and the user's owned items for the current tab, with mnSelected as the row shown. Changes
 * that cost money or move a weapon are sent as JSON requests, and the user info is changed only
 * when the matching Receive method accepts the reply. The layout must bind the members before
 * onNodeLoaded fills them, and Init supplies the animation manager.
 */
#include "UIInteractive.h"

#include <algorithm>
#include <cstring>

#include <json/value.h>
#include <json/writer.h>

#include "engine/scene/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/AnimationManager.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/FocusScope.h"

#include "ActionPlayer.h"
#include "AppDelegate.h"
#include "GameInfo.h"
#include "LoadRessLayer.h"
#include "NetClient.h"
#include "NetMessage.h"
#include "NetwordLoading.h"
#include "NoTouchLayer.h"
#include "ReplyReader.h"
#include "UIDelayTips.h"
#include "UIShop.h"
#include "UIShopLoader.h"
#include "UIStartgameScene.h"
#include "UIWeaponLvup.h"
#include "UIWeaponLvupLoader.h"

namespace {

// Marks the picture among a slot button's children, so that it can be replaced without touching
// the rest of the button.
constexpr int kSlotIconTag = 1111;
// Tags of a list cell's children. SetCellBackground and ReceiveUnlock find the background and the
// lock by them and change a visible cell without rebuilding it.
constexpr int kCellBackTag = 1001;
constexpr int kCellIconTag = 1003;
constexpr int kCellLockTag = 1004;
// Weapons of this group go to slot 0 alone and can be exchanged but not taken off. It is also the
// group listed when the first tab button is not bound.
constexpr int kBladeGroup = 201;
const char* const kCellBack = "ress/ui/icon/wuqi_bj_p.png";
const char* const kCellBackSelected = "ress/ui/icon/wuqi_bj_l.png";
const char* const kCellLock = "ress/ui/icon/wuqi_suo.png";
const char* const kGemSprite = "ress/ui/ccbResources/Xin/c_z_h_j.png";
const char* const kCoinSprite = "ress/ui/ccbResources/Xin/jb.png";
const char* const kStarOn = "ress/ui/ccbResources/xingxing_1.png";
const char* const kStarOff = "ress/ui/ccbResources/xingxing_2.png";
// Middle part of the layout's member names, indexed by tab: "bs" with "miaoshu" makes
// "m_bs_miaoshu". The order must match kTabButtons and kTabPanels in onAssignMember.
const char* const kTabNames[CUIInteractive::kTabs] = {"bs", "st", "mz", "wp"};
// Marks a level button whose stars are drawn.
int gnStarsDrawn = 0;

// Reads from the table's current row, so mnCurRow or Location must be set before the call. A
// missing table or column reads as 0.
int TInt(CTable* table, const char* column)
{
    CField* field = table ? table->FieldByName(column) : nullptr;
    return field ? field->AsInt() : 0;
}

std::string TStr(CTable* table, const char* column)
{
    CField* field = table ? table->FieldByName(column) : nullptr;
    return field ? field->AsString() : "";
}

std::string Compact(const Json::Value& v)
{
    Json::StreamWriterBuilder builder;
    // With no indentation jsoncpp writes the request on one line.
    builder["indentation"] = "";
    return Json::writeString(builder, v);
}

// This and the two helpers below accept null, because a layout need not contain each member the
// code can fill.
void SetText(qe::Label* label, const std::string& text)
{
    if (label) label->setString(text);
}

void Show(qe::Node* node, bool visible)
{
    if (node) node->setVisible(visible);
}

void SetSprite(qe::Sprite* sprite, const char* file)
{
    if (sprite) sprite->setTexture(std::string(file));
}

// True when a language text used as a format holds exactly the conversions `kinds`
// ('s' text, 'd' integer) in that order, so that it can be given to printf.
bool FormatTakes(const char* format, const char* kinds)
{
    // With kinds "sds", "%s costs %d %s" passes and so does an added "%%". "%5d" is refused, since
    // the character right after the percent sign must be the kind itself.
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        // The second test matters for a text that ends in a lone percent sign once the kinds are
        // used up: both characters are then the terminator and would compare equal, and the loop
        // would step past the end.
        if (*p != *kinds || *p == '\0') return false;
        ++kinds;
    }
    // Kinds left over mean that the text has fewer conversions than the caller supplies values
    // for; that is refused too.
    return *kinds == '\0';
}

template <class T>
bool Bind(const std::string& name, const std::string& wanted, qe::Node* node, T*& field, const char* kind)
{
    return qe::bindLayoutMember(name, wanted.c_str(), node, field, kind);
}

// Searches the owned weapons for the one whose slot number matches. The result points into the
// user's own record, so a change through it changes the user info; null means the slot is empty.
SItemInfo* WeaponInSlot(int slot)
{
    for (auto& [csv, weapon] : g_pGameinfo->mUserInfo.mmEquips) {
        if (weapon.mnSlotNo == slot) return &weapon;
    }
    return nullptr;
}

} // namespace

CUIInteractive* CUIInteractive::create() { return qe::makeAutoreleased<CUIInteractive>(); }

void CUIInteractive::Init(qe::AnimationManager* animationManager)
{
    mpAnimationManager = animationManager;
    // Presses stay ignored until the opening timeline has ended and OnLauchGuide has run.
    mbReady = false;
    if (!mpAnimationManager) return;
    mpAnimationManager->setCompletedCallback(this, qe::callFn(&CUIInteractive::OnLauchGuide));
    // A layout without its opening timeline would leave the hub deaf for good.
    if (!mpAnimationManager->isRunning()) OnLauchGuide();
}

// --- panels -------------------------------------------------------------------------

void CUIInteractive::RunTimeline(const std::string& name, qe::CallFn completion)
{
    // The completion is set before the timeline starts, so it is in place however soon that ends.
    // Callers must have stored mstrPanel, mnMapPage and the like already: with nothing to play,
    // the completion runs before this method returns.
    if (mpAnimationManager) {
        mpAnimationManager->setCompletedCallback(this, completion);
        if (mpAnimationManager->runTimeline(name)) return;
    }
    // The timeline is missing (the manager has logged it): go on as if it had played.
    (this->*completion)();
}

// Leaves the current panel for another. From the map to "tiaozhan" it plays "map_out", and
// OnAnimCompleted then plays "tiaozhan_in".
void CUIInteractive::doDo(qe::Ref* sender, const char* panel)
{
    if (!mbReady) return;
    mbReady = false;
    // m_doMap holds the button of the side panel now open, whichever that is. It is enabled again
    // and the pressed one takes its place, disabled, so the open panel cannot be asked for twice.
    if (m_doMap) m_doMap->setEnabled(true);
    m_doMap = dynamic_cast<qe::ControlButton*>(sender);
    if (m_doMap) m_doMap->setEnabled(false);
    // The name is built before mstrPanel is overwritten: the out-timeline belongs to the panel
    // being left.
    const std::string out = mstrPanel + "_out";
    mstrPanel = panel;
    RunTimeline(out, qe::callFn(&CUIInteractive::OnAnimCompleted));
}

void CUIInteractive::doMap(qe::Ref* sender, qe::ControlEvent) { doDo(sender, "map"); }
void CUIInteractive::doChallenge(qe::Ref* sender, qe::ControlEvent) { doDo(sender, "tiaozhan"); }
void CUIInteractive::doTop(qe::Ref* sender, qe::ControlEvent) { doDo(sender, "paihang"); }

void CUIInteractive::doWeapon(qe::Ref*, qe::ControlEvent)
{
    if (!mbReady || mstrPanel == "wuqi") return;
    // Not ready from here on: a second press, or another tab, during the out-timeline
    // would start it again or send two panels out.
    mbReady = false;
    // The list is rebuilt and its first row selected before the panel comes in, so it arrives
    // filled with the current state of the owned weapons.
    SwitchTab(mpCurTab, true);
    const std::string out = mstrPanel + "_out";
    mstrPanel = "wuqi";
    RunTimeline(out, qe::callFn(&CUIInteractive::OnAnimCompleted));
}

void CUIInteractive::doReturnWeapon(qe::Ref*, qe::ControlEvent)
{
    if (!mbReady) return;
    mbReady = false;
    // The way back leads to the map, whichever panel the weapons were opened from.
    mstrPanel = "map";
    RunTimeline("wuqi_out", qe::callFn(&CUIInteractive::OnAnimCompleted));
}

// Second half of a panel change. mstrPanel already names the new panel, and the in-timeline's name
// is kept because OnLauchGuide hands it to ShowGuide.
void CUIInteractive::OnAnimCompleted()
{
    mbReady = false;
    mstrInTimeline = mstrPanel + "_in";
    RunTimeline(mstrInTimeline, qe::callFn(&CUIInteractive::OnLauchGuide));
}

// Second half of a page turn, and of doReturn2. The page is redrawn between "map_s_out" and
// "map_s_in", so the old page plays its out-timeline unchanged and the new one comes in complete.
void CUIInteractive::OnAnimCompletedS()
{
    mbReady = false;
    mstrInTimeline = mstrPanel + "_s_in";
    UpdateMapIcon();
    RunTimeline(mstrInTimeline, qe::callFn(&CUIInteractive::OnLauchGuide));
}

void CUIInteractive::OnLauchGuide()
{
    // The end of each timeline chain, and the one place here where the hub starts taking presses
    // again. A new chain must finish here, or the buttons stay without effect.
    mbReady = true;
    g_pGameinfo->ShowGuide(mstrInTimeline.c_str());
}

void CUIInteractive::doMapLeft(qe::Ref*, qe::ControlEvent)
{
    if (!mbReady || mnMapPage <= 1) return;
    mbReady = false;
    // Pages count from 1 to kMapPages. The number changes at once, but the page itself is swapped
    // by UpdateMapIcon after the out-timeline.
    mnMapPage -= 1;
    RunTimeline(mstrPanel + "_s_out", qe::callFn(&CUIInteractive::OnAnimCompletedS));
}

void CUIInteractive::doMapRight(qe::Ref*, qe::ControlEvent)
{
    if (!mbReady || mnMapPage >= kMapPages) return;
    mbReady = false;
    mnMapPage += 1;
    RunTimeline(mstrPanel + "_s_out", qe::callFn(&CUIInteractive::OnAnimCompletedS));
}

void CUIInteractive::doReturn2(qe::Ref*, qe::ControlEvent)
{
    if (!mbReady) return;
    mbReady = false;
    // mstrPanel is not changed, so the panel that was open before comes back with its "_s_in"
    // timeline.
    RunTimeline("startgame_out", qe::callFn(&CUIInteractive::OnAnimCompletedS));
}

// --- map ----------------------------------------------------------------------------

void CUIInteractive::UpdateMapIcon()
{
    // A scene number is the page times 100 plus the level on it: 203 is the third level of page 2.
    // The comparisons below rest on that.
    const int furthest = g_pGameinfo->mUserInfo.mnSceneId;
    const int p = mnMapPage;
    if (m_doLeftmap) m_doLeftmap->setEnabled(p > 1);
    if (m_doRightmap) m_doRightmap->setEnabled(p <= kMapPages - 1);
    for (int i = 0; i < kMapPages; ++i) {
        if (m_node_map[i] && m_node_map[i]->isVisible()) m_node_map[i]->setVisible(false);
    }
    // m_node_map counts from 0 and pages from 1. A page number outside the range, or a page the
    // layout lacks, ends the method with all pages hidden.
    qe::Node* page = p >= 1 && p <= kMapPages ? m_node_map[p - 1] : nullptr;
    if (!page) return;
    page->setVisible(true);

    // One lock sprite serves all pages: it is made on first use and afterwards moved to the page
    // being shown.
    if (!mpLockSprite) {
        mpLockSprite = qe::Sprite::create("ress/ui/icon/map_suo1.png");
        if (mpLockSprite) {
            mpLockSprite->setPosition(370.f, 334.f);
            page->addChild(mpLockSprite, 20);
        }
    }
    if (mpLockSprite) {
        if (mpLockSprite->getParent() != page) {
            // Taking the sprite from its parent drops the parent's reference, which may be the
            // last one. This one keeps the sprite alive until the new page holds it.
            qe::RefPtr<qe::Sprite> keep(mpLockSprite);
            mpLockSprite->removeFromParentAndCleanup(false);
            page->addChild(mpLockSprite, 20);
        }
        // With 203 as the furthest scene, pages 1 and 2 (100 and 200) are open, while page 3 (300)
        // shows the lock.
        mpLockSprite->setVisible(p * 100 >= furthest);
    }

    for (int k = 1; k <= 5; ++k) {
        // The level buttons carry the scene number as their tag in the layout; doMapByTag reads
        // the same tag back. Numbers without a button are skipped.
        const int scene = p * 100 + k;
        auto* button = dynamic_cast<qe::ControlButton*>(page->getChildByTag(scene));
        if (!button) continue;
        // With 203 as the furthest scene, 201 and 202 are enabled and get stars, 203 is enabled
        // and gets the marker, and 204 and 205 are disabled.
        button->setEnabled(furthest >= scene);
        if (scene < furthest) {
            // A button with user data has its stars already. Without this test each return to the
            // page would add three more sprites on top of the old ones.
            if (button->getUserData()) continue;
            auto found = g_pGameinfo->mUserInfo.mmStars.find(scene);
            // A cleared level without a star record counts as 0 and shows three dark stars.
            const int stars = found == g_pGameinfo->mUserInfo.mmStars.end() ? 0 : found->second;
            for (int i = 0; i < 3; ++i) {
                qe::Sprite* star = qe::Sprite::create(i < stars ? kStarOn : kStarOff);
                if (!star) continue;
                star->setScale(0.5f);
                // The three stars stand at -28, 0 and 28 from the middle of the button, just below
                // its lower edge.
                star->setPosition(button->getContentSize().width * 0.5f + (28.f * i - 28.f), -6.f);
                button->addChild(star, 10);
            }
            button->setUserData(&gnStarsDrawn);
        } else if (scene == furthest) {
            // The marker's layout is read when the furthest level is first shown. Like the lock,
            // the one node is moved between pages and must be held while it has no parent.
            if (!mpSceneMarker) {
                qe::LayoutReader* reader = qe::LayoutReader::create();
                reader->setRootPath("ress/ui/");
                mpSceneMarker = reader->readNodeGraphFromFile("ress/ui/map_fazheng2.ccbi");
                if (mpSceneMarker) page->addChild(mpSceneMarker, 15);
            }
            if (!mpSceneMarker) continue;
            if (mpSceneMarker->getParent() != page) {
                qe::RefPtr<qe::Node> keep(mpSceneMarker);
                mpSceneMarker->removeFromParentAndCleanup(false);
                page->addChild(mpSceneMarker, 15);
            }
            // Marker and button are children of the same page, so the button's position can be
            // used as it is.
            mpSceneMarker->setPosition(button->getPosition());
        }
    }
}

// The node is used as a switch: null refreshes the two money labels only; a node, whichever it is,
// also redraws the slots and matches the listed rows with what the user owns now.
void CUIInteractive::UpdateMoney(qe::Node* node, void*)
{
    SetText(m_label_gem, CGameInfo::FormatStr("%d", g_pGameinfo->mUserInfo.mnGem));
    SetText(m_label_money, CGameInfo::FormatStr("%d", g_pGameinfo->mUserInfo.mnMoney));
    if (!node) return;
    RefreshSlotIcons();
    // A gift from the shop is owned now: its row must say so before it can be fitted.
    const int t = CurrentTab();
    CTable* table = g_pGameinfo->GetTable(t < kItemTab ? CSV_EQUIP : CSV_ITEM);
    auto& owned = t < kItemTab ? g_pGameinfo->mUserInfo.mmEquips : g_pGameinfo->mUserInfo.mmItems;
    for (size_t i = 0; i < mvRows.size(); ++i) {
        // TInt reads the current row, so the table must be moved to this row's record before its
        // ID is looked up.
        table->mnCurRow = mvRows[i].nRecNo;
        auto found = owned.find(TInt(table, "ID"));
        SItemInfo* item = found == owned.end() ? nullptr : &found->second;
        // Rows whose ownership is unchanged are left alone. For the others the cell is redrawn,
        // and the detail panel too when the row is the selected one.
        if (item == mvRows[i].pItem) continue;
        mvRows[i].pItem = item;
        if (mpTableView) mpTableView->updateCellAtIndex(static_cast<ssize_t>(i));
        if (static_cast<int>(i) == mnSelected) SelectRow(mnSelected);
    }
}

void CUIInteractive::StartLevel(int sceneId)
{
    // Asked before mbReady is cleared: after a refusal the hub must still take presses. Once it
    // succeeds, the scene is replaced and mbReady is left false.
    if (!g_pGameinfo->InitSceneInfo(sceneId)) return; // not playable: the hub stays
    mbReady = false;
    qe::Director::getInstance()->replaceScene(CLoadRessLayer::scene());
}

void CUIInteractive::doMapByTag(qe::Ref* sender, qe::ControlEvent)
{
    auto* button = dynamic_cast<qe::Node*>(sender);
    if (!mbReady || !button) return;
    // Remembered even when StartLevel refuses the level; doGame2 then tries this level again
    // rather than the one at the marker.
    mnSelectedScene = button->getTag();
    StartLevel(mnSelectedScene);
}

int CUIInteractive::NextLevel() const
{
    // The furthest scene itself, unless it lies past the last level (all are cleared):
    // then the last level before it.
    const int furthest = g_pGameinfo->mUserInfo.mnSceneId;
    CTable* scenes = g_pGameinfo->GetTable(CSV_SCENES_BIG);
    int best = 0;
    // Table rows count from 1. Their order does not matter: an exact match returns at once, and
    // otherwise the highest number below the furthest wins. With levels 201 to 205 and a furthest
    // scene of 206, the result is 205.
    for (int r = 1; scenes && r <= scenes->mnRowCount; ++r) {
        scenes->mnCurRow = r;
        const int id = TInt(scenes, "ID");
        if (id == furthest) return id;
        // Numbers under 100 do not belong to a map page and are not offered.
        if (id >= 100 && id < furthest && id > best) best = id;
    }
    return best;
}

void CUIInteractive::doGame2(qe::Ref*, qe::ControlEvent)
{
    if (!mbReady) return;
    // PLAY: the level pressed on the map, else the one the marker stands on.
    const int scene = mnSelectedScene >= 100 ? mnSelectedScene : NextLevel();
    // NextLevel gives 0 when the table is missing or holds no suitable level; nothing is started
    // then.
    if (scene < 100) return;
    mnSelectedScene = scene;
    StartLevel(scene);
}

void CUIInteractive::doReturn(qe::Ref*, qe::ControlEvent)
{
    if (!mbReady) return;
    mbReady = false;
    g_pGameinfo->InitSceneInfo(1);
    qe::Director::getInstance()->replaceScene(CUIStartgameScene::create());
}

// Builds a dialog from a layout, centres it on a dark veil and puts both above the hub. Null means
// that nothing was added to the scene, so callers test the result before filling the dialog.
qe::Node* CUIInteractive::OpenDialog(const char* file, const char* className, qe::NodeLoader* loader)
{
    // The dialog becomes a sibling of the hub, not its child, so the hub must be in a scene
    // already.
    if (!getParent()) return nullptr;
    qe::NodeLoaderLibrary* library = qe::NodeLoaderLibrary::create();
    // The class name must be the one written in the layout; it makes the reader build the type
    // that the callers cast the result to.
    library->registerNodeLoader(className, loader);
    qe::LayoutReader* reader = qe::LayoutReader::create(library);
    reader->setRootPath("ress/ui/");
    qe::Node* dialog = reader->readNodeGraphFromFile(file);
    if (!dialog) return nullptr; // the reader has said what is wrong
    CNoTouchLayer* layer = CNoTouchLayer::create(qe::Color4B{0, 0, 0, 60});
    if (!layer) return nullptr;
    // The veil's alpha is for the veil: the dialog on it is drawn opaque.
    layer->setCascadeOpacityEnabled(false);
    const qe::Size size = dialog->getContentSize();
    dialog->setPosition((g_Winsize.width - size.width) * 0.5f, (g_Winsize.height - size.height) * 0.5f);
    layer->addChild(dialog);
    getParent()->addChild(layer, 100);
    return dialog;
}

void CUIInteractive::doShop(qe::Ref*, qe::ControlEvent)
{
    if (!mbReady) return;
    auto* shop = dynamic_cast<CUIShop*>(OpenDialog("ress/ui/shangcheng", "CUIShop", CUIShopLoader::loader()));
    if (!shop) return;
    // Gives the shop UpdateMoney as its refresh. When called with a node, that also picks up newly
    // owned weapons and items.
    shop->mpRefreshTarget = this;
    shop->mpRefreshFn = &CUIInteractive::UpdateMoney;
}

void CUIInteractive::doActivity(qe::Ref*, qe::ControlEvent) {}
void CUIInteractive::doGame(qe::Ref*, qe::ControlEvent) {}

// --- weapons list -------------------------------------------------------------------

int CUIInteractive::CurrentTab() const
{
    // The tab's index is in the button's user data, which onNodeLoaded sets; the button's tag is
    // something else, the weapon group. Without a current tab, or before the data is set, the
    // index is 0.
    const int* index = mpCurTab ? static_cast<const int*>(mpCurTab->getUserData()) : nullptr;
    return index ? *index : 0;
}

// The pointer leads into mvRows and is valid only until UpdateWeaponTable rebuilds the list, so
// fetch it anew in each handler and do not store it. Null means that nothing is selected.
SUIItemInfo* CUIInteractive::SelectedRow()
{
    if (mnSelected < 0 || mnSelected >= static_cast<int>(mvRows.size())) return nullptr;
    return &mvRows[mnSelected];
}

// Rebuilds mvRows for the current tab, so mpCurTab must be set before the call. Weapon tabs take
// the rows of `group`; the item tab lists the whole item table and does not use `group`.
void CUIInteractive::UpdateWeaponTable(int group)
{
    // Cleared before the reload, because tableCellAtIndex and the scroll callback draw the
    // highlight from it and would mark a row of the old list.
    mnSelected = -1;
    mvRows.clear();
    const int t = CurrentTab();
    SUserInfo& user = g_pGameinfo->mUserInfo;
    if (t < kItemTab) {
        CTable* equip = g_pGameinfo->GetTable(CSV_EQUIP);
        for (int r = 1; equip && r <= equip->mnRowCount; ++r) {
            equip->mnCurRow = r;
            if (TInt(equip, "group") != group) continue;
            SUIItemInfo row;
            row.nRecNo = r;
            row.nCostType = TInt(equip, "cost_type");
            row.nCartridgeCost = TInt(equip, "cartridge_cost");
            row.nCartridgeBullets = TInt(equip, "cartridge_bullets");
            row.strIcon = "ress/ui/icon/" + TStr(equip, "icon") + ".png";
            row.bUseInGame = true;
            auto owned = user.mmEquips.find(TInt(equip, "ID"));
            row.pItem = owned == user.mmEquips.end() ? nullptr : &owned->second;
            // Unlock scene and prices are read only for weapons not owned yet. An owned row keeps
            // the defaults, since SelectRow shows neither lock nor price for it.
            if (!row.pItem) {
                row.nUnlockScene = TInt(equip, "unlock_scene");
                row.nBaseCost = TInt(equip, "base_cost");
                row.nMoreCost = TInt(equip, "more_cost");
            }
            mvRows.push_back(row);
        }
    } else {
        CTable* item = g_pGameinfo->GetTable(CSV_ITEM);
        for (int r = 1; item && r <= item->mnRowCount; ++r) {
            item->mnCurRow = r;
            SUIItemInfo row;
            row.nRecNo = r;
            row.strIcon = "ress/ui/icon/" + TStr(item, "icon") + ".png";
            row.bUseInGame = TInt(item, "usein_game") != 0;
            // Items are sold singly: with a pack size of 1, the limit check in dodoDanjia counts
            // pieces.
            row.nCartridgeBullets = 1;
            auto owned = user.mmItems.find(TInt(item, "ID"));
            row.pItem = owned == user.mmItems.end() ? nullptr : &owned->second;
            mvRows.push_back(row);
        }
    }
    // The view asks this object for its cells, so it is reloaded only when the rows are complete.
    if (mpTableView) mpTableView->reloadData();
    for (int i = 0; i < kTabs; ++i) Show(m_tabPanel[i], i == t);
}

ssize_t CUIInteractive::numberOfCellsInTableView(qe::TableView*) { return static_cast<ssize_t>(mvRows.size()); }

qe::Size CUIInteractive::cellSizeForTable(qe::TableView*) { return qe::Size(kCellWidth, kCellHeight); }

qe::TableViewCell* CUIInteractive::tableCellAtIndex(qe::TableView* table, ssize_t idx)
{
    qe::TableViewCell* cell = table->dequeueCell();
    if (!cell) cell = qe::TableViewCell::create();
    // A reused cell still carries the pictures of the row it showed before.
    cell->removeAllChildren();
    if (qe::Sprite* back = qe::Sprite::create(idx == mnSelected ? kCellBackSelected : kCellBack)) {
        back->setAnchorPoint(qe::Vec2(0.f, 0.f));
        cell->addChild(back, 1, kCellBackTag);
    }
    if (idx < 0 || idx >= static_cast<ssize_t>(mvRows.size())) return cell;
    const SUIItemInfo& row = mvRows[idx];
    if (qe::Sprite* icon = qe::Sprite::create(row.strIcon)) {
        icon->setPosition(kCellWidth * 0.5f, kCellHeight * 0.5f);
        cell->addChild(icon, 3, kCellIconTag);
    }
    // The lock stands only on a weapon that is neither owned nor reached: with an unlock scene of
    // 301 it shows at 203 and is gone from 301 on.
    if (!row.pItem && g_pGameinfo->mUserInfo.mnSceneId < row.nUnlockScene) {
        if (qe::Sprite* lock = qe::Sprite::create(kCellLock)) {
            lock->setPosition(kCellWidth * 0.5f, kCellHeight * 0.5f);
            cell->addChild(lock, 4, kCellLockTag);
        }
    }
    return cell;
}

void CUIInteractive::tableCellTouched(qe::TableView*, qe::TableViewCell* cell)
{
    if (cell) SelectRow(static_cast<int>(cell->getIdx()));
}

// Scrolling can bring the selected row back in another cell, so its highlight is set again. With
// nothing selected, SetCellBackground ignores the -1.
void CUIInteractive::scrollViewDidScroll(qe::TableView*) { SetCellBackground(mnSelected, kCellBackSelected); }

void CUIInteractive::SetCellBackground(int index, const char* file)
{
    if (index < 0 || !mpTableView) return;
    qe::TableViewCell* cell = mpTableView->cellAtIndex(index);
    // A row without a cell at the moment needs no change: tableCellAtIndex chooses the background
    // from mnSelected when it makes one.
    auto* back = cell ? dynamic_cast<qe::Sprite*>(cell->getChildByTag(kCellBackTag)) : nullptr;
    if (back) back->setTexture(std::string(file));
}

void CUIInteractive::SwitchTab(qe::ControlButton* tab, bool selectFirst)
{
    if (!tab) return;
    if (mpCurTab) mpCurTab->setEnabled(true);
    // Set before UpdateWeaponTable, which asks CurrentTab for the kind of list to build. The tab's
    // tag is the weapon group to list.
    mpCurTab = tab;
    mpCurTab->setEnabled(false);
    UpdateWeaponTable(tab->getTag());
    // doSlotpos passes false because it selects a particular row itself.
    if (selectFirst) SelectRow(0);
}

void CUIInteractive::doWeaponInfo(qe::Ref* sender, qe::ControlEvent event)
{
    if (!mbReady || event != qe::ControlEvent::TouchUpInside) return;
    SwitchTab(dynamic_cast<qe::ControlButton*>(sender), true);
}

// Makes the "in the magazine/in reserve" text from one total. With 30 to a magazine, 75 held gives
// "15/60".
std::string CUIInteractive::AmmoText(int perMagazine, int held, bool owned, bool atMaxLevel)
{
    // Also keeps a pack size of 0 away from the division below.
    if (perMagazine < 1 || !owned) return CGameInfo::FormatStr("%d/%d", 0, 0);
    int inMagazine = held % perMagazine;
    int magazines = held / perMagazine;
    if (!atMaxLevel) {
        // An exact multiple would read as an empty magazine, so one full magazine is moved out of
        // the reserve: 60 held gives "30/30", not "0/60". With nothing held it stays "0/0".
        if (inMagazine == 0 && magazines > 0) {
            inMagazine = perMagazine;
            magazines -= 1;
        }
        return CGameInfo::FormatStr("%d/%d", inMagazine, perMagazine * magazines);
    }
    // At the highest level the reserve is shown as a word, not a number, and the magazine never
    // reads 0, even with nothing held.
    if (inMagazine == 0) inMagazine = perMagazine;
    return CGameInfo::FormatStr("%d/%s", inMagazine, CGameInfo::GetChinese("wuxian"));
}

void CUIInteractive::ShowPriceNodes(int tab, const SItemInfo* owned, int cartridgeCost)
{
    // A tab whose layout has no price node is left as it is, its unlimited node included.
    if (!m_danjia[tab]) return;
    const bool atMax = owned && owned->mnLevel >= owned->mnMaxLevel;
    SetText(m_danjiaqian[tab], CGameInfo::FormatStr("%d", cartridgeCost));
    // An owned weapon shows either the price or the unlimited node, depending on its level; a
    // weapon not owned shows neither.
    Show(m_danjia[tab], owned && !atMax);
    Show(m_wuxian[tab], owned && atMax);
}

// Draws the whole detail side for one row and can be called again for the same row, as the reply
// handlers do after a change. An index outside the list changes nothing, so selecting row 0 of an
// empty list is harmless.
void CUIInteractive::SelectRow(int index)
{
    if (index < 0 || index >= static_cast<int>(mvRows.size())) return;
    // The old row loses its highlight while mnSelected still names it; the new row gets it
    // afterwards.
    SetCellBackground(mnSelected, kCellBack);
    mnSelected = index;
    SetCellBackground(mnSelected, kCellBackSelected);
    const SUIItemInfo& row = mvRows[index];
    const SItemInfo* owned = row.pItem;
    const int t = CurrentTab();
    const char* currency = row.nCostType != 0 ? kGemSprite : kCoinSprite;
    const int furthest = g_pGameinfo->mUserInfo.mnSceneId;

    // Three cases: an owned row has no purchase node, one whose scene is not reached shows the
    // price for buying early (nMoreCost), and a reached one shows the ordinary price (nBaseCost).
    if (owned) {
        Show(m_node_locked, false);
        Show(m_node_unlock, false);
    } else if (furthest < row.nUnlockScene) {
        Show(m_node_locked, true);
        Show(m_node_unlock, false);
        SetSprite(m_weijiesuo_qian, currency);
        SetText(m_weijiesuo_shuzi, CGameInfo::FormatStr("%d", row.nMoreCost));
        CTable* scenes = g_pGameinfo->GetTable(CSV_SCENES_BIG);
        // The scene number stands in for the level's name when the table has no row for it.
        std::string level = std::to_string(row.nUnlockScene);
        if (scenes) {
            scenes->Location("ID", row.nUnlockScene);
            if (!scenes->IsEnd()) level = TStr(scenes, "name");
        }
        const char* money = CGameInfo::GetChinese(row.nCostType != 0 ? "hongjing" : "jinbi");
        const char* format = CGameInfo::GetChinese("tongguanhoujiesuo");
        // The text comes from a data file: only a format with the expected conversions
        // is handed to printf.
        SetText(m_jiesuo_miaoshu, FormatTakes(format, "sds")
                                      ? CGameInfo::FormatStr(format, level.c_str(), row.nBaseCost, money)
                                      : level + ": " + std::to_string(row.nBaseCost) + " " + money);
    } else {
        Show(m_node_locked, false);
        Show(m_node_unlock, true);
        SetSprite(m_jiesuo_qian, currency);
        SetText(m_jiesuo_shuzi, CGameInfo::FormatStr("%d", row.nBaseCost));
    }

    // Something not owned yet is described with the values of level 1.
    const int level = owned ? owned->mnLevel : 1;
    const bool atMax = owned && owned->mnLevel >= owned->mnMaxLevel;
    if (t < kItemTab) {
        CTable* equip = g_pGameinfo->GetTable(CSV_EQUIP);
        CTable* lvup = g_pGameinfo->GetTable(CSV_EQUIP_LVUP);
        // The row is set first, because its ID is the key for the level table. When that table has
        // no entry for this ID and level, the value is shown as empty text.
        equip->mnCurRow = row.nRecNo;
        lvup->Location("equip_id", "lv", TInt(equip, "ID"), level);
        SetText(m_miaoshu[t], TStr(equip, "describe"));
        SetText(m_gongjili[t], lvup->IsEnd() ? std::string() : TStr(lvup, "hit_value"));
        SetText(m_texing[t], TStr(equip, "attachment_desc"));
        SetText(m_zidanshu[t], AmmoText(row.nCartridgeBullets, owned ? owned->mnCount : 0, owned != nullptr, atMax));
        // A slot number below 0 means not fitted. Of the two buttons one is visible for an owned
        // weapon and none for one not owned.
        Show(m_zhuangbei[t], owned && owned->mnSlotNo < 0);
        Show(m_xiexia[t], owned && owned->mnSlotNo >= 0);
        ShowPriceNodes(t, owned, row.nCartridgeCost);
    } else {
        CTable* item = g_pGameinfo->GetTable(CSV_ITEM);
        CTable* lvup = g_pGameinfo->GetTable(CSV_ITEM_LVUP);
        item->mnCurRow = row.nRecNo;
        lvup->Location("item_id", "lv", TInt(item, "ID"), level);
        SetText(m_gongjili[kItemTab],
                lvup->IsEnd() ? std::string() : TStr(item, "property_name") + ":" + TStr(lvup, "value"));
        SetText(m_miaoshu[kItemTab], TStr(item, "des"));
        // Items that are not used in a level have no purchase nodes and no count.
        Show(m_wp_1, row.bUseInGame);
        Show(m_wp_10, row.bUseInGame);
        if (row.bUseInGame) {
            const int cost = TInt(item, "cartridge_cost");
            SetSprite(m_money_1_wp, kCoinSprite);
            SetSprite(m_money_10_wp, kCoinSprite);
            SetText(m_wp_1qian, TStr(item, "cartridge_cost"));
            // Ten pieces are shown at 85 percent of their price, with the fraction cut off: at 7
            // each, 59.5 becomes 59. This is display only; the purchase request carries the
            // quantity and no price.
            SetText(m_wp_10qian, CGameInfo::FormatStr("%d", static_cast<int>(cost * 10 * 0.85f)));
            SetText(m_wp_shuliang,
                    CGameInfo::FormatStr("%s:%d", CGameInfo::GetChinese("shuliang"), owned ? owned->mnCount : 0));
        } else {
            SetText(m_wp_shuliang, " ");
        }
    }
    Show(m_shengji[t], owned && !atMax);
    Show(m_max[t], owned && atMax);
    if (m_wuqi_icon) {
        m_wuqi_icon->removeAllChildren();
        if (qe::Sprite* icon = qe::Sprite::create(row.strIcon)) {
            if (t < kItemTab) icon->setRotation(-45.f);
            m_wuqi_icon->addChild(icon);
        }
    }
    UpdateStar(row);
}

void CUIInteractive::UpdateStar(const SUIItemInfo& row)
{
    if (!m_star) return;
    m_star->removeAllChildren();
    if (!row.pItem) return;
    const int maxLevel = row.pItem->mnMaxLevel;
    // Centres the row of stars on the node. Five levels give an offset of 70 and places from -70
    // to 70; four give 53 and places -53, -18, 17 and 52.
    const float offset = (maxLevel / 2) * 35.f - (maxLevel % 2 == 0 ? 17.f : 0.f);
    for (int i = 0; i < maxLevel; ++i) {
        qe::Sprite* star = qe::Sprite::create(i < row.pItem->mnLevel ? kStarOn : kStarOff);
        if (!star) continue;
        star->setScale(0.7f);
        star->setPosition(35.f * i - offset, 0.f);
        m_star->addChild(star);
    }
}

// --- slots --------------------------------------------------------------------------

void CUIInteractive::ClearSlotIcon(int slot)
{
    if (slot < 0 || slot >= kSlots || !m_Slotpos[slot]) return;
    m_Slotpos[slot]->removeChildByTag(kSlotIconTag);
    // Without user data doSlotpos treats the slot as empty and ignores a press on it.
    m_Slotpos[slot]->setUserData(nullptr);
}

void CUIInteractive::PutSlotIcon(int slot, SItemInfo* weapon)
{
    if (slot < 0 || slot >= kSlots || !m_Slotpos[slot]) return;
    qe::ControlButton* button = m_Slotpos[slot];
    button->removeChildByTag(kSlotIconTag);
    // Set before the picture is made, so the slot still answers a press when the icon cannot be
    // loaded. The pointer is the one that doSlotpos looks for in mvRows.
    button->setUserData(weapon);
    qe::Sprite* icon = weapon ? qe::Sprite::create(weapon->mstrIcon) : nullptr;
    if (!icon) return;
    icon->setScale(0.5f);
    icon->setPosition(button->getContentSize().width * 0.5f, button->getContentSize().height * 0.5f);
    button->addChild(icon, 5, kSlotIconTag);
}

void CUIInteractive::RefreshSlotIcons()
{
    // Emptied first: a weapon that has left a slot must not keep its picture there.
    for (int s = 0; s < kSlots; ++s) ClearSlotIcon(s);
    for (auto& [csv, weapon] : g_pGameinfo->mUserInfo.mmEquips) {
        if (weapon.mnSlotNo >= 0 && weapon.mnSlotNo < kSlots) PutSlotIcon(weapon.mnSlotNo, &weapon);
    }
}

// Pressing a filled slot shows its weapon in the list: it finds the tab by weapon group, switches
// to it if needed, scrolls to the row and selects it.
void CUIInteractive::doSlotpos(qe::Ref* sender, qe::ControlEvent)
{
    auto* slot = dynamic_cast<qe::ControlButton*>(sender);
    auto* weapon = slot ? static_cast<SItemInfo*>(slot->getUserData()) : nullptr;
    if (!mbReady || !weapon) return;
    qe::ControlButton* tab = nullptr;
    for (qe::ControlButton* candidate : m_Btn_tab) {
        if (candidate && candidate->getTag() == weapon->mnGroup) tab = candidate;
    }
    // The list is rebuilt only for a different tab. The row search must come after this, because
    // the switch replaces mvRows.
    if (tab && tab != mpCurTab) SwitchTab(tab, false);
    int index = -1;
    for (size_t i = 0; i < mvRows.size(); ++i) {
        if (mvRows[i].pItem == weapon) index = static_cast<int>(i);
    }
    if (index < 0 || !mpTableView) return;
    mpTableView->updateCellAtIndex(index);
    const float count = static_cast<float>(mvRows.size());
    // Puts the row at the top of the view, but not past the end of the list. With cells 112 high
    // and ten rows in the 336 view, row 4 gives 336 - 1120 + 448 = -336, while row 9 gives 224 and
    // is capped at 0.
    const float y = std::min(0.f, mpTableView->getViewSize().height - count * kCellHeight + index * kCellHeight);
    mpTableView->setContentOffset(qe::Vec2(0.f, y), true);
    SelectRow(index);
}

// --- requests -----------------------------------------------------------------------

void CUIInteractive::ShowTip(const std::string& text) { CUIDelayTips::Show(this, text.c_str()); }

std::string CUIInteractive::RefusalText(CReplyReader& reply)
{
    // A reply that names a currency and a balance is answered with "not enough" of that currency;
    // another one gets the general refusal text.
    if (reply.Fits() && reply.Value().isObject() && reply.Value().isMember("b_cost_type") &&
        reply.Value().isMember("b_Deposit")) {
        return CGameInfo::GetChinese(reply.Bool("b_cost_type") ? "hongjingbuzu" : "jinbibuzu");
    }
    return CGameInfo::GetChinese("qingqiujujue");
}

// Common end of the paid requests: either shows why the request was refused and returns false, or
// stores the new balance. Callers read their own fields first and store them only after true.
bool CUIInteractive::SettleCharge(CReplyReader& reply, qe::Node* owner, bool usable)
{
    const bool gem = reply.Bool("b_cost_type");
    const int deposit = reply.Int("b_Deposit", 0);
    if (!reply.Accepted() || !usable) {
        CUIDelayTips::Show(owner, RefusalText(reply).c_str());
        return false;
    }
    // The deposit is the balance after the purchase, not the price, so it replaces the gem or coin
    // count.
    SUserInfo& user = g_pGameinfo->mUserInfo;
    (gem ? user.mnGem : user.mnMoney) = deposit;
    return true;
}

// One handler for the fit and take-off buttons; the weapon's slot number decides which is meant.
// It only composes the request: slots and icons change when ReceiveFit accepts the reply.
void CUIInteractive::doZhuangbei(qe::Ref*, qe::ControlEvent)
{
    SUIItemInfo* row = SelectedRow();
    if (!mbReady || !row || !row->pItem || CurrentTab() >= kItemTab) return;
    SItemInfo* weapon = row->pItem;
    Json::Value request(Json::objectValue);
    // Fit type 0 fits into an empty slot, 1 exchanges two weapons and 2 takes one off. An absent
    // weapon is sent as -1 in both of its ids.
    auto fill = [&](int fitType, const SItemInfo* old, const SItemInfo* fresh, int slot, int fitted) {
        request["n_fit_type"] = fitType;
        request["n_old_item_id"] = old ? old->mnRecId : -1;
        request["n_old_csvid"] = old ? old->mnCsvId : -1;
        request["n_new_item_id"] = fresh ? fresh->mnRecId : -1;
        request["n_new_csvid"] = fresh ? fresh->mnCsvId : -1;
        request["n_new_slot_no"] = slot;
        request["n_new_fitted"] = fitted;
    };
    if (weapon->mnSlotNo < 0) {
        if (weapon->mnGroup == kBladeGroup) {
            SItemInfo* old = WeaponInSlot(0);
            if (old)
                fill(1, old, weapon, old->mnSlotNo, old->mbFitted ? 1 : 0);
            else
                fill(0, nullptr, weapon, 0, 0); // slot 0 empty: a plain fitting
        } else {
            int free = -1;
            // Looks for the lowest free slot from 1 up; slot 0 is left out because it belongs to
            // the blade group.
            for (int s = 1; s < kSlots && free < 0; ++s) {
                if (!WeaponInSlot(s)) free = s;
            }
            if (free > 0) {
                fill(0, nullptr, weapon, free, 0);
            } else {
                // With no slot free, the weapon in the last one gives way, and the new weapon
                // takes over its slot and its fitted mark.
                SItemInfo* old = WeaponInSlot(kSlots - 1);
                fill(1, old, weapon, kSlots - 1, old && old->mbFitted ? 1 : 0);
            }
        }
    } else {
        // A blade leaves slot 0 only when another takes its place.
        if (weapon->mnGroup == kBladeGroup) return;
        int occupied = 0;
        SItemInfo* replacement = nullptr;
        // Two occupied slots are enough to know that a weapon remains after this one is taken off,
        // so the count stops there. The other weapon met on the way is the candidate to take over.
        for (int s = 1; s < kSlots && occupied < 2; ++s) {
            SItemInfo* other = WeaponInSlot(s);
            if (!other) continue;
            ++occupied;
            if (other != weapon) replacement = other;
        }
        if (occupied < 2) return; // the last weapon stays
        // If the weapon taken off carries the fitted mark, the mark passes to the replacement,
        // which stays in its own slot. Otherwise no second weapon is involved.
        if (weapon->mbFitted && replacement)
            fill(2, weapon, replacement, replacement->mnSlotNo, 1);
        else
            fill(2, weapon, nullptr, -1, 0);
    }
    CNetClient::GetMe()->SendMsg(NETP_WEAPONFIT, Compact(request), this, &CUIInteractive::ReceiveFit);
}

void CUIInteractive::ReceiveFit(float)
{
    std::string text;
    // Nothing is touched unless TakeReply hands over a text for this request.
    if (!g_pGameinfo->TakeReply(NETP_WEAPONFIT, this, qe::scheduleFn(&CUIInteractive::ReceiveFit), "302", text)) return;
    CReplyReader reply(text);
    const int fitType = reply.Int("n_fit_type", 0, 2);
    const int oldCsv = reply.Int("n_old_csvid");
    const int newCsv = reply.Int("n_new_csvid");
    // The upper bound matters because the slot number later selects a button in m_Slotpos; -1
    // stands for no slot.
    const int slot = reply.Int("n_new_slot_no", -1, kSlots - 1);
    const int fitted = reply.Int("n_new_fitted", 0, 1);
    if (!reply.Accepted()) {
        ShowTip(RefusalText(reply));
        return;
    }
    auto& equips = g_pGameinfo->mUserInfo.mmEquips;
    // The old weapon goes first. In an exchange both use the same slot, and clearing it afterwards
    // would remove the picture just placed for the new one.
    if (fitType > 0) {
        auto old = equips.find(oldCsv);
        if (old != equips.end()) {
            if (old->second.mnSlotNo >= 0) ClearSlotIcon(old->second.mnSlotNo);
            old->second.mnSlotNo = -1;
            old->second.mbFitted = false;
        }
    }
    // -1 means that a weapon was taken off with none to take over the mark.
    if (newCsv >= 0) {
        auto fresh = equips.find(newCsv);
        if (fresh != equips.end()) {
            fresh->second.mnSlotNo = slot;
            fresh->second.mbFitted = fitted != 0;
            if (slot >= 0) PutSlotIcon(slot, &fresh->second);
            g_pGameinfo->RefitHeroWeapon(&fresh->second);
        }
    }
    const int t = CurrentTab();
    // After types 0 and 1 the weapon is in a slot and the take-off button shows; after type 2 it
    // is the fit button.
    Show(m_zhuangbei[t], fitType > 1);
    Show(m_xiexia[t], fitType < 2);
}

void CUIInteractive::doJiesuo(qe::Ref*, qe::ControlEvent) { dodoJiesuo(); }

void CUIInteractive::dodoJiesuo()
{
    SUIItemInfo* row = SelectedRow();
    // For weapons not owned yet only. Both purchase buttons, early and ordinary, end here, and the
    // request names just the table row, not the price.
    if (!mbReady || CurrentTab() >= kItemTab || !row || row->pItem) return;
    Json::Value request(Json::objectValue);
    request["n_recno"] = row->nRecNo;
    CNetClient::GetMe()->SendMsg(NETP_WEAPONUNLOCK, Compact(request), this, &CUIInteractive::ReceiveUnlock);
}

void CUIInteractive::ReceiveUnlock(float)
{
    std::string text;
    if (!g_pGameinfo->TakeReply(NETP_WEAPONUNLOCK, this, qe::scheduleFn(&CUIInteractive::ReceiveUnlock), "302", text))
        return;
    CReplyReader reply(text);
    // Filled from the reply but kept apart from the user info until SettleCharge has accepted it,
    // so a refused purchase leaves no weapon behind.
    SItemInfo fresh;
    fresh.mnRecId = reply.Int("n_equip_id", 0);
    fresh.mnCsvId = reply.Int("n_csv_id", 0);
    fresh.mnLevel = reply.Int("n_level", 1);
    fresh.mnSlotNo = reply.Int("n_slot_no", -1, kSlots - 1);
    fresh.mbFitted = reply.Bool("b_fitted");
    fresh.mnCount = reply.Int("n_bullet_num", 0);
    if (!SettleCharge(reply, this)) return;
    SUserInfo& user = g_pGameinfo->mUserInfo;
    CTable* equip = g_pGameinfo->GetTable(CSV_EQUIP);
    int index = -1;
    // The row is found by the weapon's ID, not by mnSelected, since the player may have chosen
    // another row or tab while the reply was on its way.
    for (size_t i = 0; i < mvRows.size() && index < 0; ++i) {
        equip->mnCurRow = mvRows[i].nRecNo;
        if (!mvRows[i].pItem && TInt(equip, "ID") == fresh.mnCsvId) index = static_cast<int>(i);
    }
    SItemInfo& record = user.mmEquips[fresh.mnCsvId];
    record = fresh;
    // The search above has moved the table's current row, so it must be set again before the
    // properties are read from it.
    equip->Location("ID", fresh.mnCsvId);
    if (!equip->IsEnd()) g_pGameinfo->ApplayProperty(&record, equip, true);
    UpdateMoney(nullptr, nullptr);
    // The weapon is recorded but not in the list now shown; there is no row to update.
    if (index < 0) return;
    mvRows[index].pItem = &record;
    if (qe::TableViewCell* cell = mpTableView ? mpTableView->cellAtIndex(index) : nullptr) {
        cell->removeChildByTag(kCellLockTag);
    }
    if (index == mnSelected) SelectRow(index);
}

void CUIInteractive::doDanjia(qe::Ref* sender, qe::ControlEvent)
{
    // The sender is tested first: without a sender and without the button in the layout, two nulls
    // would compare equal and ten would be bought.
    mnBuyCount = sender && sender == m_Goumai10_wp ? 10 : 1;
    dodoDanjia();
}

void CUIInteractive::dodoDanjia()
{
    SUIItemInfo* row = SelectedRow();
    if (!mbReady || !row || !row->pItem) return;
    const int t = CurrentTab();
    CTable* table = g_pGameinfo->GetTable(t < kItemTab ? CSV_EQUIP : CSV_ITEM);
    table->mnCurRow = row->nRecNo;
    // Counted in long long so that the products cannot overflow an int.
    const long long perPack = row->nCartridgeBullets;
    const long long most = static_cast<long long>(TInt(table, "max_cartridge")) * perPack;
    // The limit is max_cartridge packs. With 10 packs of 30 it is 300: holding 270, one more pack
    // is allowed; holding 280, the sum of 310 is refused here and no request is sent.
    if (mnBuyCount * perPack + row->pItem->mnCount > most) {
        ShowTip(CGameInfo::GetChinese("shuliangyidashangxian"));
        return;
    }
    Json::Value request(Json::objectValue);
    request["n_weapon_type"] = t;
    request["n_item_id"] = row->pItem->mnRecId;
    request["n_recno"] = row->nRecNo;
    request["n_get_num"] = mnBuyCount;
    CNetClient::GetMe()->SendMsg(NETP_BUYBULLET, Compact(request), this, &CUIInteractive::ReceiveDanjia);
}

void CUIInteractive::ReceiveDanjia(float)
{
    std::string text;
    if (!g_pGameinfo->TakeReply(NETP_BUYBULLET, this, qe::scheduleFn(&CUIInteractive::ReceiveDanjia), "302", text))
        return;
    CReplyReader reply(text);
    const int type = reply.Int("n_weapon_type", 0, kItemTab);
    const int csv = reply.Int("n_csv_id");
    // The new total, not the number bought, so it replaces the stored count.
    const int count = reply.Int("n_bullet_num", 0);
    if (!SettleCharge(reply, this)) return;
    SUserInfo& user = g_pGameinfo->mUserInfo;
    if (type == kItemTab) {
        auto item = user.mmItems.find(csv);
        if (item != user.mmItems.end()) {
            item->second.mnCount = count;
            // The hero's count is what the next won level stores.
            if (user.mpHero) user.mpHero->UpdateItem(&item->second);
            SetText(m_wp_shuliang, CGameInfo::FormatStr("%s:%d", CGameInfo::GetChinese("shuliang"), count));
        }
    } else {
        auto weapon = user.mmEquips.find(csv);
        if (weapon != user.mmEquips.end()) {
            weapon->second.mnCount = count;
            // Finds the weapon in the list now shown. If the player has gone to another tab there
            // is no match and the text there is left alone.
            for (const SUIItemInfo& row : mvRows) {
                if (row.pItem != &weapon->second) continue;
                SetText(m_zidanshu[CurrentTab()], AmmoText(row.nCartridgeBullets, count, true,
                                                           weapon->second.mnLevel >= weapon->second.mnMaxLevel));
            }
        }
    }
    UpdateMoney(nullptr, nullptr);
}

void CUIInteractive::doShengji(qe::Ref*, qe::ControlEvent)
{
    // The dialog is opened only for something owned and still below its highest level.
    SUIItemInfo* row = SelectedRow();
    if (!mbReady || !row || !row->pItem || row->pItem->mnLevel >= row->pItem->mnMaxLevel) return;
    auto* dialog =
        dynamic_cast<CUIWeaponLvup*>(OpenDialog("ress/ui/shengji", "CUIWeaponLvup", CUIWeaponLvupLoader::loader()));
    if (!dialog) return;
    dialog->mnWeaponType = CurrentTab();
    dialog->mpItem = row->pItem;
    dialog->mpCallbackTarget = this;
    dialog->mpCallbackFn = qe::callFn(&CUIInteractive::ShengjiCallback);
    // Called last, when the dialog has its item, its type and its callback.
    dialog->UpdateIcons();
}

void CUIInteractive::ShengjiCallback()
{
    UpdateMoney(nullptr, nullptr);
    g_pGameinfo->PlaySound("ress/sound/shengjii_chenggong.mp3");
    // The new level's attack value, price and unlimited nodes, ammunition, stars and the
    // upgrade or maximum node all follow from the row as selecting it draws them.
    SelectRow(mnSelected);
    // Fetched again, because a weapon or item must still be selected before the hero can be
    // brought up to date with it.
    SUIItemInfo* row = SelectedRow();
    if (!row || !row->pItem) return;
    if (CurrentTab() == kItemTab) {
        // Built again at its new level; an extra life raises the hero's health at once.
        if (CActionPlayer* hero = g_pGameinfo->mUserInfo.mpHero) hero->InitItem(row->pItem);
    } else {
        g_pGameinfo->RefitHeroWeapon(row->pItem);
    }
}

// --- layout -------------------------------------------------------------------------

qe::ControlFn CUIInteractive::onResolveControlSelector(qe::Ref*, const std::string& name)
{
    struct Entry {
        const char* name;
        void (CUIInteractive::*fn)(qe::Ref*, qe::ControlEvent);
    };
    // Maps the handler names in the layout to methods; the spelling must match the layout exactly.
    // Several names share a method, which then tells the buttons apart by tag, by sender or by the
    // state of the selected row.
    static const Entry kSelectors[] = {
        {"doMap", &CUIInteractive::doMap},
        {"doChallenge", &CUIInteractive::doChallenge},
        {"doTop", &CUIInteractive::doTop},
        {"doWeapon", &CUIInteractive::doWeapon},
        {"doReturnweapon", &CUIInteractive::doReturnWeapon},
        {"doLeftmap", &CUIInteractive::doMapLeft},
        {"doRightmap", &CUIInteractive::doMapRight},
        {"doMapByTag", &CUIInteractive::doMapByTag},
        {"doGame2", &CUIInteractive::doGame2},
        {"doReturn2", &CUIInteractive::doReturn2},
        {"doReturn", &CUIInteractive::doReturn},
        {"doShop", &CUIInteractive::doShop},
        {"doGem", &CUIInteractive::doShop},
        {"doMoney", &CUIInteractive::doShop},
        {"doActivity", &CUIInteractive::doActivity},
        {"doGame", &CUIInteractive::doGame},
        {"doBishou", &CUIInteractive::doWeaponInfo},
        {"doShoutao", &CUIInteractive::doWeaponInfo},
        {"doMozhang", &CUIInteractive::doWeaponInfo},
        {"doDaoju", &CUIInteractive::doWeaponInfo},
        {"doSlotpos", &CUIInteractive::doSlotpos},
        {"doZhuangbei_bs", &CUIInteractive::doZhuangbei},
        {"doZhuangbei_st", &CUIInteractive::doZhuangbei},
        {"doZhuangbei_mz", &CUIInteractive::doZhuangbei},
        {"doXiexia_bs", &CUIInteractive::doZhuangbei},
        {"doXiexia_st", &CUIInteractive::doZhuangbei},
        {"doXiexia_mz", &CUIInteractive::doZhuangbei},
        {"dozhijiegoumai", &CUIInteractive::doJiesuo},
        {"doguoguangoumai", &CUIInteractive::doJiesuo},
        {"doDanjia_st", &CUIInteractive::doDanjia},
        {"doDanjia_mz", &CUIInteractive::doDanjia},
        {"doGoumai1_wp", &CUIInteractive::doDanjia},
        {"doGoumai10_wp", &CUIInteractive::doDanjia},
        {"doShengji_bs", &CUIInteractive::doShengji},
        {"doShengji_st", &CUIInteractive::doShengji},
        {"doShengji_mz", &CUIInteractive::doShengji},
        {"doShengji_wp", &CUIInteractive::doShengji},
    };
    for (const Entry& e : kSelectors) {
        if (name == e.name) return qe::controlFn(e.fn);
    }
    // Null for a name that this class does not handle.
    return nullptr;
}

bool CUIInteractive::onAssignMember(qe::Ref*, const std::string& name, qe::Node* node)
{
    // Any member may be what a tutorial step points at.
    g_pGameinfo->SetGuideFlag(name.c_str(), node);
    // True only for names that begin with "m_"; the rest cannot match a member below.
    if (name.rfind("m_", 0) != 0) return false;
    for (int i = 0; i < 10; ++i) {
        // The names count from 01 and the array from 0: "m_node_map01" goes to entry 0.
        if (Bind(name, CGameInfo::FormatStr("m_node_map%02d", i + 1), node, m_node_map[i], "node")) return true;
    }
    if (Bind(name, "m_label_gem", node, m_label_gem, "label")) return true;
    if (Bind(name, "m_label_money", node, m_label_money, "label")) return true;
    if (Bind(name, "m_doMap", node, m_doMap, "button")) return true;
    if (Bind(name, "m_doLeftmap", node, m_doLeftmap, "button")) return true;
    if (Bind(name, "m_doRightmap", node, m_doRightmap, "button")) return true;

    // Both arrays are in tab order, like kTabNames, so one index t serves the button, the panel
    // and the labels of a tab.
    static const char* const kTabButtons[kTabs] = {"m_Btn_bishou", "m_Btn_shoutao", "m_Btn_mozhang", "m_Btn_wupin"};
    static const char* const kTabPanels[kTabs] = {"m_Bishou", "m_Shoutao", "m_Mozhang", "m_Wupin"};
    for (int t = 0; t < kTabs; ++t) {
        if (Bind(name, kTabButtons[t], node, m_Btn_tab[t], "button")) return true;
        if (Bind(name, kTabPanels[t], node, m_tabPanel[t], "node")) return true;
        const std::string p = std::string("m_") + kTabNames[t] + "_";
        if (Bind(name, p + "miaoshu", node, m_miaoshu[t], "label")) return true;
        if (Bind(name, p + "gongjili", node, m_gongjili[t], "label")) return true;
        if (Bind(name, p + "zidanshu", node, m_zidanshu[t], "label")) return true;
        if (Bind(name, p + "texing", node, m_texing[t], "label")) return true;
        if (Bind(name, p + "danjia", node, m_danjia[t], "node")) return true;
        if (Bind(name, p + "wuxian", node, m_wuxian[t], "node")) return true;
        if (Bind(name, p + "danjiaqian", node, m_danjiaqian[t], "label")) return true;
        if (Bind(name, p + "zhuangbei", node, m_zhuangbei[t], "button")) return true;
        if (Bind(name, p + "xiexia", node, m_xiexia[t], "button")) return true;
        if (Bind(name, p + "shengji", node, m_shengji[t], "button")) return true;
        if (Bind(name, p + "max", node, m_max[t], "node")) return true;
    }
    for (int s = 0; s < kSlots; ++s) {
        // Unlike the map pages, the slot names count from 0, as the slot numbers in the user info
        // do.
        if (Bind(name, CGameInfo::FormatStr("m_Slotpos%d", s), node, m_Slotpos[s], "button")) return true;
    }
    if (Bind(name, "m_Weaponnode", node, m_Weaponnode, "node")) return true;
    if (Bind(name, "m_wuqi_icon", node, m_wuqi_icon, "node")) return true;
    if (Bind(name, "m_star", node, m_star, "node")) return true;
    if (Bind(name, "m_node_locked", node, m_node_locked, "node")) return true;
    if (Bind(name, "m_weijiesuo_qian", node, m_weijiesuo_qian, "sprite")) return true;
    if (Bind(name, "m_weijiesuo_shuzi", node, m_weijiesuo_shuzi, "label")) return true;
    if (Bind(name, "m_jiesuo_miaoshu", node, m_jiesuo_miaoshu, "label")) return true;
    if (Bind(name, "m_node_unlock", node, m_node_unlock, "node")) return true;
    if (Bind(name, "m_jiesuo_qian", node, m_jiesuo_qian, "sprite")) return true;
    if (Bind(name, "m_jiesuo_shuzi", node, m_jiesuo_shuzi, "label")) return true;
    if (Bind(name, "m_wp_1", node, m_wp_1, "node")) return true;
    if (Bind(name, "m_wp_10", node, m_wp_10, "node")) return true;
    if (Bind(name, "m_money_1_wp", node, m_money_1_wp, "sprite")) return true;
    if (Bind(name, "m_money_10_wp", node, m_money_10_wp, "sprite")) return true;
    if (Bind(name, "m_wp_1qian", node, m_wp_1qian, "label")) return true;
    if (Bind(name, "m_wp_10qian", node, m_wp_10qian, "label")) return true;
    if (Bind(name, "m_Goumai10_wp", node, m_Goumai10_wp, "button")) return true;
    if (Bind(name, "m_wp_shuliang", node, m_wp_shuliang, "label")) return true;
    if (Bind(name, "m_money_danjia_st", node, m_money_danjia_st, "sprite")) return true;
    if (Bind(name, "m_money_danjia_mz", node, m_money_danjia_mz, "sprite")) return true;
    return false;
}

// Gives the bound members their first contents: the map opens as the first panel, and the weapons
// list is prepared behind it with no row selected.
void CUIInteractive::onNodeLoaded(qe::Node*, qe::NodeLoader*)
{
    mstrPanel = "map";
    // Init may end the opening at once, and OnLauchGuide then needs the timeline's name for the
    // first guide.
    mstrInTimeline = "map_in";
    if (m_doMap) m_doMap->setEnabled(false);
    // A furthest scene past the last page (or none yet) opens the nearest page there is.
    mnMapPage = std::clamp(g_pGameinfo->mUserInfo.mnSceneId / 100, 1, kMapPages);
    UpdateMapIcon();

    if (m_Weaponnode) {
        mpTableView = qe::TableView::create(this, qe::Size(kCellWidth, 336.f));
        if (mpTableView) {
            mpTableView->setDirection(qe::TableView::Direction::Vertical);
            // Row 0 is at the top; the scroll position worked out in doSlotpos relies on this
            // order.
            mpTableView->setVerticalFillOrder(qe::TableView::FillOrder::TopDown);
            mpTableView->setDelegate(this);
            mpTableView->setPosition(32.f, 178.f);
            m_Weaponnode->addChild(mpTableView);
        }
    }
    // Passed a node so that the slot icons are drawn as well.
    UpdateMoney(this, nullptr);
    for (int t = 0; t < kTabs; ++t) {
        // The user data points to members of this object, so the indices live as long as the hub.
        // CurrentTab depends on them, hence they are set before the first list is built.
        if (m_Btn_tab[t]) m_Btn_tab[t]->setUserData(&mnTabIndex[t]);
    }
    mpCurTab = m_Btn_tab[0];
    if (mpCurTab) mpCurTab->setEnabled(false);
    UpdateWeaponTable(mpCurTab ? mpCurTab->getTag() : kBladeGroup);

    // Keys: PLAY is where the map starts (the weapons panel starts on its list); Escape
    // leaves the weapons panel, a side panel, then the hub.
    qe::FocusScope* keys =
        qe::FocusScope::attach(this, false, {qe::controlFn(&CUIInteractive::doGame2)},
                               {qe::controlFn(&CUIInteractive::doReturnWeapon), qe::controlFn(&CUIInteractive::doMap),
                                qe::controlFn(&CUIInteractive::doReturn)});
    // The list joins the key focus only if the layout had a node to hold it.
    if (keys && mpTableView) keys->addList(mpTableView);
}
