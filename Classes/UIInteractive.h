#pragma once

#include <string>
#include <vector>

#include "engine/scene/Node.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/TableView.h"

#include "SUIItemInfo.h"

namespace qe {
class AnimationManager;
class ControlButton;
class Label;
class Sprite;
} // namespace qe
class CReplyReader;
struct SItemInfo;

// The hub: the world map pages, the weapons panel and the two content-only panels, which
// slide in and out by named timelines of "ress/ui/map_main".
class CUIInteractive : public qe::Node,
                       public qe::LayoutSelectorResolver,
                       public qe::LayoutMemberAssigner,
                       public qe::LayoutNodeLoadedListener,
                       public qe::TableViewDataSource,
                       public qe::TableViewDelegate {
public:
    static constexpr int kMapPages = 6;
    static constexpr int kSlots = 5;
    static constexpr int kTabs = 4;
    static constexpr int kItemTab = 3;
    static constexpr float kCellWidth = 302.f;
    static constexpr float kCellHeight = 102.f;

    static CUIInteractive* create();
    const char* getTraceName() const override { return "CUIInteractive"; }

    // Keeps the layout's animation manager; the opening timeline makes the hub ready.
    void Init(qe::AnimationManager* animationManager);

    // --- map side ---
    void UpdateMapIcon();
    void UpdateMoney(qe::Node* node, void* data);
    void doMap(qe::Ref* sender, qe::ControlEvent event);
    void doChallenge(qe::Ref* sender, qe::ControlEvent event);
    void doTop(qe::Ref* sender, qe::ControlEvent event);
    void doWeapon(qe::Ref* sender, qe::ControlEvent event);
    void doReturnWeapon(qe::Ref* sender, qe::ControlEvent event);
    void doMapLeft(qe::Ref* sender, qe::ControlEvent event);
    void doMapRight(qe::Ref* sender, qe::ControlEvent event);
    void doMapByTag(qe::Ref* sender, qe::ControlEvent event);
    void doGame2(qe::Ref* sender, qe::ControlEvent event);
    void doReturn2(qe::Ref* sender, qe::ControlEvent event);
    void doReturn(qe::Ref* sender, qe::ControlEvent event);
    void doShop(qe::Ref* sender, qe::ControlEvent event);
    void doActivity(qe::Ref* sender, qe::ControlEvent event);
    void doGame(qe::Ref* sender, qe::ControlEvent event);
    void OnAnimCompleted();
    void OnAnimCompletedS();
    void OnLauchGuide();

    // --- weapons side ---
    void UpdateWeaponTable(int group);
    void doWeaponInfo(qe::Ref* sender, qe::ControlEvent event);
    void doSlotpos(qe::Ref* sender, qe::ControlEvent event);
    void doZhuangbei(qe::Ref* sender, qe::ControlEvent event);
    void doJiesuo(qe::Ref* sender, qe::ControlEvent event);
    void dodoJiesuo();
    void doDanjia(qe::Ref* sender, qe::ControlEvent event);
    void dodoDanjia();
    void doShengji(qe::Ref* sender, qe::ControlEvent event);
    void ReceiveUnlock(float dt);
    void ReceiveDanjia(float dt);
    void ReceiveFit(float dt);
    void ShengjiCallback();
    // Selects a row as a touch on its cell would.
    void SelectRow(int index);
    void UpdateStar(const SUIItemInfo& row);

    // "m/b" for a weapon with `perMagazine` rounds a magazine and `held` rounds; the reserve
    // reads "wuxian" at the maximum level.
    static std::string AmmoText(int perMagazine, int held, bool owned, bool atMaxLevel);
    // The refusal of a charged request, in the player's words.
    static std::string RefusalText(CReplyReader& reply);
    // The reply of a request that charges the player (an unlock, ammunition, an upgrade),
    // read after the receiver's own values. Accepted, and `usable` for the receiver, the
    // balance it charged takes what the server left and it returns true; otherwise the
    // refusal is shown over `owner` and it returns false.
    static bool SettleCharge(CReplyReader& reply, qe::Node* owner, bool usable = true);

    qe::ControlFn onResolveControlSelector(qe::Ref* target, const std::string& selectorName) override;
    bool onAssignMember(qe::Ref* target, const std::string& memberName, qe::Node* node) override;
    void onNodeLoaded(qe::Node* node, qe::NodeLoader* loader) override;

    ssize_t numberOfCellsInTableView(qe::TableView* table) override;
    qe::Size cellSizeForTable(qe::TableView* table) override;
    qe::TableViewCell* tableCellAtIndex(qe::TableView* table, ssize_t idx) override;
    void tableCellTouched(qe::TableView* table, qe::TableViewCell* cell) override;
    void scrollViewDidScroll(qe::TableView* table) override;

    // --- map side state ---
    std::string mstrPanel = "map";
    std::string mstrInTimeline = "map_in";
    int mnSelectedScene = 0;
    int mnMapPage = 1;
    qe::Node* m_node_map[10] = {}; // m_node_map01 … m_node_map10
    qe::Node* mpSceneMarker = nullptr;
    qe::Sprite* mpLockSprite = nullptr;
    qe::Label* m_label_gem = nullptr;
    qe::Label* m_label_money = nullptr;
    qe::ControlButton* m_doMap = nullptr;
    qe::ControlButton* m_doLeftmap = nullptr;
    qe::ControlButton* m_doRightmap = nullptr;
    bool mbReady = false;
    qe::AnimationManager* mpAnimationManager = nullptr;

    // --- weapons side state ---
    std::vector<SUIItemInfo> mvRows;
    int mnSelected = -1;
    qe::TableView* mpTableView = nullptr;
    int mnTabIndex[kTabs] = {0, 1, 2, 3}; // the tab buttons' user data
    qe::ControlButton* mpCurTab = nullptr;
    int mnBuyCount = 1;

    qe::ControlButton* m_Btn_tab[kTabs] = {};  // m_Btn_bishou, m_Btn_shoutao, m_Btn_mozhang, m_Btn_wupin
    qe::Node* m_tabPanel[kTabs] = {};          // m_Bishou, m_Shoutao, m_Mozhang, m_Wupin
    qe::ControlButton* m_Slotpos[kSlots] = {}; // m_Slotpos0 … m_Slotpos4
    qe::Node* m_Weaponnode = nullptr;
    qe::Node* m_wuqi_icon = nullptr;
    qe::Node* m_star = nullptr;
    qe::Node* m_node_locked = nullptr;
    qe::Sprite* m_weijiesuo_qian = nullptr;
    qe::Label* m_weijiesuo_shuzi = nullptr;
    qe::Label* m_jiesuo_miaoshu = nullptr;
    qe::Node* m_node_unlock = nullptr;
    qe::Sprite* m_jiesuo_qian = nullptr;
    qe::Label* m_jiesuo_shuzi = nullptr;
    qe::Node* m_wp_1 = nullptr;
    qe::Node* m_wp_10 = nullptr;
    qe::Sprite* m_money_1_wp = nullptr;
    qe::Sprite* m_money_10_wp = nullptr;
    qe::Label* m_wp_1qian = nullptr;
    qe::Label* m_wp_10qian = nullptr;
    qe::ControlButton* m_Goumai10_wp = nullptr;
    qe::Label* m_wp_shuliang = nullptr;
    qe::Sprite* m_money_danjia_st = nullptr;
    qe::Sprite* m_money_danjia_mz = nullptr;
    // Per tab (bs, st, mz, wp), by role; a role a tab lacks stays null.
    qe::Label* m_miaoshu[kTabs] = {};
    qe::Label* m_gongjili[kTabs] = {};
    qe::Label* m_zidanshu[kTabs] = {};
    qe::Label* m_texing[kTabs] = {};
    qe::Node* m_danjia[kTabs] = {};
    qe::Node* m_wuxian[kTabs] = {};
    qe::Label* m_danjiaqian[kTabs] = {};
    qe::ControlButton* m_zhuangbei[kTabs] = {};
    qe::ControlButton* m_xiexia[kTabs] = {};
    qe::ControlButton* m_shengji[kTabs] = {};
    qe::Node* m_max[kTabs] = {};

private:
    void doDo(qe::Ref* sender, const char* panel);
    void RunTimeline(const std::string& name, qe::CallFn completion);
    void StartLevel(int sceneId);
    // The level to play next: the furthest scene, or the last level when all are cleared;
    // 0 when the level table holds none.
    int NextLevel() const;
    int CurrentTab() const;
    SUIItemInfo* SelectedRow();
    void SwitchTab(qe::ControlButton* tab, bool selectFirst);
    void SetCellBackground(int index, const char* file);
    void RefreshSlotIcons();
    void PutSlotIcon(int slot, SItemInfo* weapon);
    void ClearSlotIcon(int slot);
    void ShowPriceNodes(int tab, const SItemInfo* owned, int cartridgeCost);
    void ShowTip(const std::string& text);
    // Opens a dialog layout on a touch-swallowing layer over the hub.
    qe::Node* OpenDialog(const char* file, const char* className, qe::NodeLoader* loader);
};
