// What the hub changes is what the next level plays with: items bought, weapons fitted and
// upgrades reach the hero at once, and a won level does not take them back.
#include "HubFixture.h"

#include "ActionPlayer.h"
#include "GameLayer.h"
#include "HeroNew.h"
#include "ItemBase.h"
#include "SkillAccCount.h"
#include "SkillBase.h"
#include "UIGameLayer.h"
#include "UIWeaponLvup.h"

namespace {

// Each test changes things in the hub and then plays one level under the same director.
// PlayFromMap clears `hub`, so Select, Fit, Unlock, Upgrade and Text on hub labels belong before
// it; afterwards only the store, the game-wide state, the hero and the level can be checked.
class HubIntoLevel : public HubFixture {
protected:
    void TearDown() override
    {
        // `director` stays null when the set-up was skipped early, hence the test.
        if (director) director->reset();
        CUIGameLayer::Detach(true);
        // The hero hangs on the game-wide user info, not on the scene, so it can still point at a
        // layer after the reset and is detached by hand.
        if (CActionPlayer* hero = Hero(); hero && hero->mpLayer) hero->Detach();
        HubFixture::TearDown();
    }
    // The cast is unchecked, and callers use the result without a null test, so a hero must
    // already exist.
    CHeroNew* Hero() { return static_cast<CHeroNew*>(g_pGameinfo->mUserInfo.mpHero); }
    // Back to the map and into `scene` by its level button; the level once the hero is in it.
    CGameLayer* PlayFromMap(int scene)
    {
        hub->doReturnWeapon(nullptr, qe::ControlEvent::TouchUpInside);
        Settle();
        // Pages count from zero and buttons are tagged with the full scene id: 101 gives page 0,
        // 203 gives 203 / 100 - 1 = 1.
        qe::Node* page = hub->m_node_map[scene / 100 - 1];
        auto* button = page ? page->getChildByTag(scene) : nullptr;
        // A fatal ASSERT needs a void function, so this one returns null on failure and the caller
        // asserts on it.
        EXPECT_NE(button, nullptr) << "no button for " << scene;
        if (!button) return nullptr;
        hub->doMapByTag(button, qe::ControlEvent::TouchUpInside);
        hub = nullptr; // the hub goes with its scene
        // At most 600 frames of 1/60 s, ten seconds of game time; the layer can exist before the
        // hero is attached, so both are awaited.
        for (int i = 0; i < 600 && !(g_pGameinfo->mpGameLayer && Hero()->mpLayer); ++i) Frames(1);
        EXPECT_NE(g_pGameinfo->mpGameLayer, nullptr) << "the level did not start";
        return g_pGameinfo->mpGameLayer;
    }
    // Wins the running level and takes the store's reply.
    void Win(CGameLayer* level)
    {
        level->EndGame(true);
        level->ReceiveEndGame(0.f);
    }
    // A failed ASSERT in here ends only this helper, and the test goes on; its later checks on the
    // level then fail too.
    void Upgrade(int tab, int id)
    {
        Select(tab, id);
        hub->doShengji(nullptr, qe::ControlEvent::TouchUpInside);
        qe::Scene* scene = director->getRunningScene();
        // Two children are the hub and the layer holding the dialog; a return to one shows that
        // the dialog has closed.
        ASSERT_EQ(scene->getChildrenCount(), 2u) << "the upgrade dialog is up";
        auto* dialog = dynamic_cast<CUIWeaponLvup*>(scene->getChildren().back()->getChildren().front());
        ASSERT_NE(dialog, nullptr);
        dialog->doLvup(nullptr, qe::ControlEvent::TouchUpInside);
        Settle();
        ASSERT_EQ(scene->getChildrenCount(), 1u) << "the upgrade went through";
    }
    CItemBase* HeroItem(int csvId)
    {
        for (CItemBase* item : Hero()->mvItems)
            if (item->mpItemInfo && item->mpItemInfo->mnCsvId == csvId) return item;
        return nullptr;
    }
};

TEST_F(HubIntoLevel, AMedicalKitBoughtInTheHubIsStillOwnedAfterTheNextWonLevel)
{
    Player(1000, 30);
    Select(3, 1);
    hub->doDanjia(nullptr, qe::ControlEvent::TouchUpInside);
    Settle();
    // The player starts with 3 kits, so one purchase makes 4 and takes 200 of the 1000 coins.
    ASSERT_EQ(Q("select num from qr_item where csv_id=1"), 4);
    ASSERT_EQ(Q("select money from qr_user"), 800);
    ASSERT_EQ(Text(hub->m_wp_shuliang), std::string(CGameInfo::GetChinese("shuliang")) + ":4");
    ASSERT_NE(HeroItem(1), nullptr);
    EXPECT_EQ(HeroItem(1)->mnCount, 4) << "the hero holds what the hub shows";

    CGameLayer* level = PlayFromMap(101);
    ASSERT_NE(level, nullptr);
    CUIGameLayer* hud = g_pGameinfo->mpUIGameLayer;
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->mpItemCount[0], nullptr);
    EXPECT_EQ(hud->mpItemCount[0]->getString(), "4") << "the level's kit button counts the bought kit";
    Win(level);
    EXPECT_EQ(Q("select num from qr_item where csv_id=1"), 4) << "the won level gave the bought kit back";
    EXPECT_EQ(g_pGameinfo->mUserInfo.mmItems.at(1).mnCount, 4);
}

TEST_F(HubIntoLevel, AmmunitionBoughtForAGunThatThenLeavesTheHandIsKept)
{
    Player(100000, 30, 103);
    Select(1, 201);
    hub->doDanjia(nullptr, qe::ControlEvent::TouchUpInside);
    Settle();
    ASSERT_EQ(Q("select bullet_num from qr_equip where csv_id=201"), 240);
    Unlock(1, 202);
    Fit(1, 202); // into slot 2, not in the hand
    // The same button toggles: pressed on a gun already fitted, it takes it off.
    Fit(1, 201); // taken off: the hand passes to 202
    ASSERT_TRUE(Owned(202).mbFitted);
    ASSERT_FALSE(Owned(201).mbFitted);
    // Read before the level as a baseline, since no shot is fired before the win.
    const long long flamer = Q("select bullet_num from qr_equip where csv_id=202");

    CGameLayer* level = PlayFromMap(101);
    ASSERT_NE(level, nullptr);
    Win(level);
    EXPECT_EQ(Q("select bullet_num from qr_equip where csv_id=201"), 240) << "the bought magazine is kept";
    EXPECT_EQ(Q("select bullet_num from qr_equip where csv_id=202"), flamer);
}

TEST_F(HubIntoLevel, ABladeFittedInTheHubIsTheNextLevelsBlade)
{
    Player(100000, 30, 104);
    Unlock(0, 102);
    Fit(0, 102);
    ASSERT_EQ(Owned(102).mnSlotNo, 0);
    ASSERT_TRUE(Owned(102).mbFitted);

    CGameLayer* level = PlayFromMap(101);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(Hero()->mpLayer, level);
    ASSERT_GE(Hero()->mvSkills.size(), 2u);
    CSkillBase* blade = Hero()->mvSkills[0];
    ASSERT_NE(blade, nullptr);
    EXPECT_FLOAT_EQ(blade->mfDamage, 45.f) << "weapon 102 at level 1, not 101's 30";
    EXPECT_EQ(blade->mnAttachment, static_cast<unsigned long>(ATTACH_KNOCK | ATTACH_CRIT));
    EXPECT_EQ(blade->mnCritRating, 15);
    EXPECT_FLOAT_EQ(blade->mfCritMultiple, 2.f);
    CSkillBase* gun = Hero()->mvSkills[1];
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(gun->AsAccCount(), nullptr) << "the gun stays in the other hand";
    // Compares addresses: the gun must use the game-wide entry itself, not an equal copy.
    EXPECT_EQ(gun->AsAccCount()->mpItemInfo, &Owned(201));
    EXPECT_FLOAT_EQ(Hero()->mfFireInterval, 0.15f) << "the gun fires at its own rate, not the blade's";
}

TEST_F(HubIntoLevel, UpgradesOfTheBladeTheKitAndTheExtraLifeReachTheNextLevel)
{
    Player(100000, 1000);
    // The base without the extra life, which adds 50 at level 1 and 100 at level 2.
    const int hpMax = g_pGameinfo->mUserInfo.mnHpMax;
    ASSERT_FLOAT_EQ(Hero()->mfHpMax, hpMax + 50.f) << "the extra life at level 1";
    Upgrade(0, 101);
    Upgrade(3, 1);
    Upgrade(3, 3);
    ASSERT_EQ(Owned(101).mnLevel, 2);
    ASSERT_EQ(g_pGameinfo->mUserInfo.mmItems.at(1).mnLevel, 2);
    ASSERT_EQ(g_pGameinfo->mUserInfo.mmItems.at(3).mnLevel, 2);

    CGameLayer* level = PlayFromMap(101);
    ASSERT_NE(level, nullptr);
    ASSERT_NE(Hero()->mvSkills.at(0), nullptr);
    EXPECT_FLOAT_EQ(Hero()->mvSkills[0]->mfDamage, 38.f) << "the blade at level 2";
    ASSERT_NE(HeroItem(1), nullptr);
    EXPECT_FLOAT_EQ(HeroItem(1)->mfValue, 200.f) << "the kit heals as at level 2";
    EXPECT_EQ(HeroItem(1)->mnCount, 3);
    // HeroItem stops at the first match and would hide a leftover kit, so the kits are counted;
    // each item must have its info here.
    EXPECT_EQ(std::count_if(Hero()->mvItems.begin(), Hero()->mvItems.end(),
                            [](const CItemBase* item) { return item->mpItemInfo->mnCsvId == 1; }),
              1)
        << "the upgraded kit takes the old one's place";
    EXPECT_FLOAT_EQ(Hero()->mfHpMax, hpMax + 100.f) << "the extra life at level 2";
}

} // namespace
