// The hub, its shop and its upgrade dialog by key, against a real store: what each key
// presses, and that a press does what the touch on that button does, under the same rules.
#include "HubFixture.h"

#include "KeyMap.h"
#include "UIShop.h"
#include "UIStartgameScene.h"
#include "UIWeaponLvup.h"
#include "engine/input/KeyBindings.h"
#include "engine/platform/View.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/ui/FocusScope.h"

namespace {

class HubKeys : public HubFixture {
protected:
    void SetUp() override
    {
        HubFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A screen to be on: what slides off it is out of the keys' reach.
        director->setView(qe::View::createWithRect("t", qe::Rect(0, 0, 1136, 640)));
        director->setDesignResolutionSize(1136, 640, qe::ResolutionPolicy::NoBorder);
        CKeyMap::Define();
        qe::KeyBindings::instance().resetToDefaults();
        qe::FocusScope::setPressObserver([this](qe::Node* n) { mvPressed.push_back(n); });
    }
    void TearDown() override
    {
        qe::FocusScope::setPressObserver(nullptr);
        if (director) director->setView(nullptr);
        HubFixture::TearDown();
    }
    // A player at `scene` on the map, the hub ready.
    void MapPlayer(int scene, int money = 20000)
    {
        Login();
        Sql("update qr_user set money=" + std::to_string(money) + ", scene_id=" + std::to_string(scene));
        CNetClient::Destroy();
        Login();
        ASSERT_NE(OpenHub(), nullptr);
        ASSERT_TRUE(hub->mbReady);
    }
    void Key(const std::string& name)
    {
        director->getEventDispatcher()->handleKey(name, true);
        director->getEventDispatcher()->handleKey(name, false);
    }
    void Keys(const std::vector<std::string>& names)
    {
        for (const std::string& k : names) Key(k);
    }
    template <class T>
    bool LastPressed(void (T::*fn)(qe::Ref*, qe::ControlEvent)) const
    {
        auto* control = mvPressed.empty() ? nullptr : dynamic_cast<qe::Control*>(mvPressed.back());
        return control && control->hasAction(qe::controlFn(fn));
    }
    // The dialog on the layer over the hub, if that is what is up.
    template <class T>
    T* Dialog() const
    {
        qe::Scene* scene = director->getRunningScene();
        if (!scene || scene->getChildrenCount() < 2) return nullptr;
        qe::Node* layer = scene->getChildren().back();
        return layer->getChildren().empty() ? nullptr : dynamic_cast<T*>(layer->getChildren().front());
    }
    std::vector<qe::Node*> mvPressed;
};

struct MapCase {
    const char* name;
    std::vector<std::string> keys;
    void (CUIInteractive::*pressed)(qe::Ref*, qe::ControlEvent);
    int sceneId; // the level then selected (1: none, the title is next; 0: unchanged)
    int mapPage; // the page then shown
    const char* panel;
};

TEST_F(HubKeys, OnTheMapEachKeyPressesWhatItsTouchWould)
{
    // Page 2 of a player at 203: 201 to 203 open, the arrows both ways, PLAY on 203.
    const MapCase cases[] = {
        {"enter plays the marked level", {"Return"}, &CUIInteractive::doGame2, 203, 2, "map"},
        {"escape leaves for the title", {"Escape"}, &CUIInteractive::doReturn, 1, 2, "map"},
        {"up from play is the next page", {"Up", "Return"}, &CUIInteractive::doMapRight, 0, 3, "map"},
        {"left from play is the nearest open level", {"Left", "Return"}, &CUIInteractive::doMapByTag, 203, 2, "map"},
        {"over two levels and down to the side panel",
         {"Left", "Left", "Down", "Return"},
         &CUIInteractive::doActivity,
         0,
         2,
         "map"},
        {"tab round to the weapons tab", {"Tab", "Tab", "Return"}, &CUIInteractive::doWeapon, 0, 2, "wuqi"},
        {"from the arrow left over the levels: 203, then 201",
         {"Up", "Left", "Left", "Return"},
         &CUIInteractive::doMapByTag,
         201,
         2,
         "map"},
    };
    for (const MapCase& c : cases) {
        MapPlayer(203);
        qe::RefPtr<CUIInteractive> keep(hub); // through a scene change a wrong key may cause
        g_pGameinfo->mnSceneId = 0;
        mvPressed.clear();
        Keys(c.keys);
        EXPECT_TRUE(LastPressed(c.pressed)) << c.name;
        // A key that leaves the hub is seen in what it chose; the others once the hub settles.
        if (c.sceneId == 0) Settle();
        EXPECT_EQ(g_pGameinfo->mnSceneId, c.sceneId) << c.name;
        EXPECT_EQ(hub->mnMapPage, c.mapPage) << c.name;
        EXPECT_EQ(hub->mstrPanel, c.panel) << c.name;
        if (c.sceneId == 1) {
            EXPECT_NE(dynamic_cast<CUIStartgameScene*>(director->getNextScene()), nullptr) << c.name;
        }
        director->reset();
        CNetClient::Destroy();
        std::filesystem::remove(Store());
    }
}

TEST_F(HubKeys, ABusyHubRefusesAKeyAsItRefusesATouch)
{
    MapPlayer(203);
    Key("Up");
    Key("Return"); // next page: the page timelines run
    ASSERT_FALSE(hub->mbReady);
    Key("Return");
    Key("Escape");
    EXPECT_EQ(hub->mnMapPage, 3) << "one page on, not two";
    EXPECT_EQ(g_pGameinfo->mnSceneId, 1) << "the hub's own selection: nothing chosen, the title not opened";
    EXPECT_EQ(director->getNextScene(), nullptr);
    Settle();
    ASSERT_TRUE(hub->mbReady);
    Key("Escape");
    EXPECT_NE(dynamic_cast<CUIStartgameScene*>(director->getNextScene()), nullptr);
}

TEST_F(HubKeys, TheWeaponsListIsSteppedAndChosenAndEscapeGoesBackToTheMap)
{
    MapPlayer(203);
    hub->doWeapon(nullptr, qe::ControlEvent::TouchUpInside);
    Settle();
    ASSERT_EQ(hub->mstrPanel, "wuqi");
    ASSERT_EQ(hub->mnSelected, 0);
    // The panel starts on its list; down steps a row and Enter chooses it, as a touch does.
    Key("Down");
    Key("Down");
    Key("Return");
    EXPECT_EQ(hub->mnSelected, 2);
    Key("Up");
    Key("Return");
    EXPECT_EQ(hub->mnSelected, 1);
    Key("Escape");
    EXPECT_TRUE(LastPressed(&CUIInteractive::doReturnWeapon));
    Settle();
    EXPECT_EQ(hub->mstrPanel, "map");
}

TEST_F(HubKeys, TheShopClosesByEscapeAndSellsItsFirstPackByEnter)
{
    MapPlayer(203, 500);
    hub->doShop(nullptr, qe::ControlEvent::TouchUpInside);
    ASSERT_NE(Dialog<CUIShop>(), nullptr);
    Key("Escape");
    EXPECT_TRUE(LastPressed(&CUIShop::doClose));
    Frames(1);
    EXPECT_EQ(Dialog<CUIShop>(), nullptr);

    hub->doShop(nullptr, qe::ControlEvent::TouchUpInside);
    CUIShop* shop = Dialog<CUIShop>();
    ASSERT_NE(shop, nullptr);
    const int money = g_pGameinfo->mUserInfo.mnMoney, gems = g_pGameinfo->mUserInfo.mnGem;
    Key("Return");
    EXPECT_TRUE(LastPressed(&CUIShop::doLibao1));
    Settle();
    EXPECT_GT(g_pGameinfo->mUserInfo.mnMoney + g_pGameinfo->mUserInfo.mnGem, money + gems) << "the pack is credited";
    EXPECT_EQ(Dialog<CUIShop>(), shop) << "the shop stays open";
    // While it is up, the hub below hears nothing: Escape is the shop's.
    Key("Escape");
    EXPECT_EQ(director->getNextScene(), nullptr);
}

TEST_F(HubKeys, TheUpgradeDialogUpgradesByEnterAndClosesByEscape)
{
    MapPlayer(203, 100000);
    hub->doWeapon(nullptr, qe::ControlEvent::TouchUpInside);
    Settle();
    Select(1, 201);
    hub->doShengji(nullptr, qe::ControlEvent::TouchUpInside);
    ASSERT_NE(Dialog<CUIWeaponLvup>(), nullptr);
    Key("Escape");
    EXPECT_TRUE(LastPressed(&CUIWeaponLvup::doClose));
    Frames(1);
    EXPECT_EQ(Dialog<CUIWeaponLvup>(), nullptr);
    EXPECT_EQ(Owned(201).mnLevel, 1);

    hub->doShengji(nullptr, qe::ControlEvent::TouchUpInside);
    ASSERT_NE(Dialog<CUIWeaponLvup>(), nullptr);
    Key("Return");
    EXPECT_TRUE(LastPressed(&CUIWeaponLvup::doLvup));
    Settle();
    EXPECT_EQ(Owned(201).mnLevel, 2);
    EXPECT_EQ(Q("select level from qr_equip where csv_id=201"), 2);
    EXPECT_EQ(Dialog<CUIWeaponLvup>(), nullptr) << "closed after the upgrade";
}

} // namespace
