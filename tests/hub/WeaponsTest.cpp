// The weapons panel against a real store: fitting, taking off, unlocking, buying and the
// texts it shows; every change must be in the store as well as on the screen.
#include "HubFixture.h"

#include "ReplyReader.h"
#include "UIWeaponLvup.h"

namespace {

// Slot and Q read the store, Owned reads the account in memory, and the labels and nodes show the
// screen. A change is checked in all three where it matters, since any one of them could lag
// behind the others.
class HubWeapons : public HubFixture {
protected:
    // Slot 0 is for blades and slots 1 to 4 for the other weapons; -1 means owned but in no slot.
    // A weapon that is not owned has no row, so ask for owned weapons.
    long long Slot(int id) { return Q("select slotNo from qr_equip where csv_id=" + std::to_string(id)); }
};

TEST_F(HubWeapons, UnlockThenFitIntoTheFirstEmptySlot)
{
    Player(20000, 30);
    EXPECT_EQ(Slot(201), 1);
    Unlock(1, 202); // unlock_scene 102 is ahead: the higher price
    ASSERT_EQ(g_pGameinfo->mUserInfo.mmEquips.count(202), 1u);
    EXPECT_EQ(Q("select money from qr_user"), 20000 - 9000);
    EXPECT_EQ(g_pGameinfo->mUserInfo.mnMoney, 20000 - 9000);
    EXPECT_EQ(Text(hub->m_label_money), "11000");
    EXPECT_FALSE(hub->m_node_locked->isVisible());
    EXPECT_FALSE(hub->m_node_unlock->isVisible());
    EXPECT_TRUE(hub->m_zhuangbei[1]->isVisible());
    // Unlocking adds the weapon without a slot; fitting is a separate step.
    EXPECT_EQ(Slot(202), -1);

    Fit(1, 202);
    // Weapon 201 holds slot 1, so the first empty one is 2.
    EXPECT_EQ(Slot(202), 2);
    EXPECT_EQ(Owned(202).mnSlotNo, 2);
    EXPECT_EQ(hub->m_Slotpos[2]->getUserData(), &Owned(202));
    // The child tagged 1111 is there while a slot shows a weapon and gone once the slot is
    // emptied, as the take-off test checks.
    EXPECT_NE(hub->m_Slotpos[2]->getChildByTag(1111), nullptr);
    // One button gives way to the other: a weapon in a slot offers take-off instead of fit.
    EXPECT_FALSE(hub->m_zhuangbei[1]->isVisible());
    EXPECT_TRUE(hub->m_xiexia[1]->isVisible());
}

TEST_F(HubWeapons, FittingWithFourTakenSlotsReplacesSlotFour)
{
    // Furthest level 205 and plenty of coins keep price and progress from refusing any of the four
    // unlocks.
    Player(100000, 1000, 205);
    for (int id : {202, 203, 204, 14}) Unlock(1, id);
    // With 201 in slot 1 these take 2, 3 and 4 in turn, which leaves no empty slot for weapon 14.
    for (int id : {202, 203, 204}) Fit(1, id);
    ASSERT_EQ(Slot(204), 4);
    // The store and the memory copy are changed together so that they agree before the next
    // request. The values 77 and 3 differ from those of a new weapon, so a row that was reset or
    // written anew would be noticed.
    Sql("update qr_equip set bullet_num=77, level=3 where csv_id=204");
    Owned(204).mnCount = 77;
    Owned(204).mnLevel = 3;
    Fit(1, 14);
    EXPECT_EQ(Slot(14), 4);
    EXPECT_EQ(Slot(204), -1);
    EXPECT_EQ(Owned(204).mnSlotNo, -1);
    EXPECT_FALSE(Owned(204).mbFitted);
    EXPECT_EQ(Q("select bullet_num from qr_equip where csv_id=204"), 77) << "the weapon keeps its ammunition";
    EXPECT_EQ(Q("select level from qr_equip where csv_id=204"), 3) << "and its level";
    EXPECT_EQ(hub->m_Slotpos[4]->getUserData(), &Owned(14));
    // Slots 1 to 3 must keep their weapons: just the one in slot 4 is replaced.
    for (int s = 1; s <= 3; ++s) EXPECT_NE(hub->m_Slotpos[s]->getUserData(), nullptr) << s;
}

TEST_F(HubWeapons, TakingOffTheLastSlottedWeaponIsRefusedAndABladeStaysInSlotZero)
{
    Player(20000, 30);
    Fit(1, 201); // the only weapon in slots 1 … 4: "fit" is take-off here
    EXPECT_EQ(Slot(201), 1);
    EXPECT_EQ(Owned(201).mnSlotNo, 1);
    // Pressing fit on the blade that already holds slot 0 must not take it off, unlike a gun,
    // which can leave its slot when another remains.
    Fit(0, 101);
    EXPECT_EQ(Slot(101), 0);

    // With two, taking the fitted one off hands the fitting to the other.
    Unlock(1, 202);
    Fit(1, 202);
    ASSERT_EQ(Slot(202), 2);
    // Weapon 201 is still the fitted one although 202 now has a slot. Taking off an unfitted
    // weapon would not test the handover.
    ASSERT_TRUE(Owned(201).mbFitted);
    Fit(1, 201);
    EXPECT_EQ(Slot(201), -1);
    // The fitting must pass on, or the player would be left with a slotted gun but none in hand.
    EXPECT_EQ(Q("select fitted from qr_equip where csv_id=202"), 1);
    EXPECT_TRUE(Owned(202).mbFitted);
    EXPECT_EQ(hub->m_Slotpos[1]->getUserData(), nullptr);
    EXPECT_EQ(hub->m_Slotpos[1]->getChildByTag(1111), nullptr);
}

TEST_F(HubWeapons, ABladeFittedWhileSlotZeroIsEmptyTakesSlotZero)
{
    Player(100000, 30, 104);
    Unlock(0, 103);
    // Emptying slot 0 directly is needed because the hub offers no take-off for a blade. Memory is
    // given the same slot number next, so that the fit finds the slot empty there too.
    Sql("update qr_equip set slotNo=-1, fitted=0 where csv_id=101");
    Owned(101).mnSlotNo = -1;
    hub->UpdateMoney(hub, nullptr);
    Fit(0, 103);
    EXPECT_EQ(Slot(103), 0);
    EXPECT_EQ(Owned(103).mnSlotNo, 0);
    EXPECT_EQ(hub->m_Slotpos[0]->getUserData(), &Owned(103));
}

// No fixture is needed, as AmmoText is static and works from its arguments alone.
TEST(HubAmmoText, MagazinesOverTheReserve)
{
    struct Case {
        int perMagazine, held;
        bool owned, atMax;
        std::string text;
    };
    const std::string unlimited = CGameInfo::GetChinese("wuxian");
    // The rounds beyond whole magazines are the loaded ones: 95 = 3 * 30 + 5 gives "5/90". When
    // the count divides evenly a full magazine is loaded, so 90 gives "30/60" and not "0/90". At
    // maximum level the reserve becomes the unlimited text. A weapon that is not owned, or a
    // magazine size of 0, gives "0/0"; the latter must not reach a division.
    for (const Case& c : {Case{30, 95, true, false, "5/90"}, Case{30, 90, true, false, "30/60"},
                          Case{30, 0, true, false, "0/0"}, Case{30, 30, true, false, "30/0"},
                          Case{30, 90, true, true, "30/" + unlimited}, Case{30, 95, true, true, "5/" + unlimited},
                          Case{30, 95, false, false, "0/0"}, Case{0, 95, true, false, "0/0"}}) {
        EXPECT_EQ(CUIInteractive::AmmoText(c.perMagazine, c.held, c.owned, c.atMax), c.text)
            << c.perMagazine << " " << c.held << " " << c.owned << c.atMax;
    }
}

TEST_F(HubWeapons, BuyingAmmunitionChargesAndShowsTheNewCount)
{
    Player(1000, 30);
    Select(1, 201); // 3 magazines of 60
    // 180 rounds are held: 60 loaded and 120 in reserve.
    EXPECT_EQ(Text(hub->m_zidanshu[1]), "60/120");
    EXPECT_EQ(Text(hub->m_danjiaqian[1]), "100");
    EXPECT_TRUE(hub->m_danjia[1]->isVisible());
    EXPECT_FALSE(hub->m_wuxian[1]->isVisible());
    // A null sender buys a single pack, here one magazine of 60 for 100 coins: 180 becomes 240,
    // and the reserve goes from 120 to 180 while the loaded part stays 60.
    hub->doDanjia(nullptr, qe::ControlEvent::TouchUpInside);
    Settle();
    EXPECT_EQ(Q("select bullet_num from qr_equip where csv_id=201"), 240);
    EXPECT_EQ(Q("select money from qr_user"), 900);
    EXPECT_EQ(Text(hub->m_zidanshu[1]), "60/180");
    EXPECT_EQ(Text(hub->m_label_money), "900");
}

TEST_F(HubWeapons, BuyingPastTheLimitShowsTheTipAndSendsNothing)
{
    Player(100000, 30);
    Select(3, 1); // medical kits: 3 of at most 10
    EXPECT_EQ(Text(hub->m_wp_shuliang), std::string(CGameInfo::GetChinese("shuliang")) + ":3");
    EXPECT_EQ(Text(hub->m_wp_10qian), "1700");
    EXPECT_EQ(Text(hub->m_gongjili[3]), "Heals:150") << "the item's value name, the level's value";
    // The sender decides the amount: this button asks for ten. With 3 held that would make 13,
    // above the limit of 10.
    hub->doDanjia(hub->m_Goumai10_wp, qe::ControlEvent::TouchUpInside);
    EXPECT_EQ(hub->mnBuyCount, 10);
    // The tip is read before Settle, so it has to come from the hub's own check and not from a
    // reply.
    EXPECT_EQ(Tip(), CGameInfo::GetChinese("shuliangyidashangxian"));
    Settle();
    EXPECT_EQ(Q("select num from qr_item where csv_id=1"), 3);
    EXPECT_EQ(Q("select money from qr_user"), 100000);

    // After a refused order of ten, a single purchase must count as one again: 3 becomes 4, not
    // 13.
    hub->doDanjia(nullptr, qe::ControlEvent::TouchUpInside); // one pack fits
    Settle();
    EXPECT_EQ(Q("select num from qr_item where csv_id=1"), 4);
    EXPECT_EQ(g_pGameinfo->mUserInfo.mmItems.at(1).mnCount, 4);
    EXPECT_EQ(Text(hub->m_wp_shuliang), std::string(CGameInfo::GetChinese("shuliang")) + ":4");
    // Gives the tip's animation time to finish, after which the bubble must be gone from the hub.
    Frames(120);
    EXPECT_EQ(Tip(), "") << "the bubble goes once it has played";
}

TEST_F(HubWeapons, ARefusedUnlockChangesNothingAndSaysWhy)
{
    Player(100, 30);
    Select(1, 202);
    EXPECT_TRUE(hub->m_node_locked->isVisible()) << "unlock_scene 102 is ahead of 101";
    // 9000 is the higher price for a weapon whose level has not been reached, and the player has
    // 100 coins.
    EXPECT_EQ(Text(hub->m_weijiesuo_shuzi), "9000");
    hub->doJiesuo(nullptr, qe::ControlEvent::TouchUpInside);
    Settle();
    EXPECT_EQ(g_pGameinfo->mUserInfo.mmEquips.count(202), 0u);
    EXPECT_EQ(g_pGameinfo->mUserInfo.mnMoney, 100) << "the shortfall must not be taken for the balance";
    EXPECT_EQ(Text(hub->m_label_money), "100");
    EXPECT_EQ(Tip(), CGameInfo::GetChinese("jinbibuzu"));
    // The panel must stay locked, since a refusal that still refreshed it as owned would hide the
    // unlock button.
    EXPECT_TRUE(hub->m_node_locked->isVisible());
}

TEST_F(HubWeapons, UpgradeDialogPricesAreWhatTheServerCharges)
{
    struct Case {
        const char* button;
        int level;
    };
    // The first button raises weapon 201 by one level, from 1 to 2; the second goes straight to
    // the maximum, 5.
    for (const Case& c : {Case{"doLvup", 2}, Case{"doShengman", 5}}) {
        SCOPED_TRACE(c.button);
        Player(100000, 30);
        Select(1, 201);
        hub->doShengji(nullptr, qe::ControlEvent::TouchUpInside);
        qe::Scene* scene = director->getRunningScene();
        ASSERT_EQ(scene->getChildrenCount(), 2u) << "the dialog's layer is up";
        CUIWeaponLvup* dialog = dynamic_cast<CUIWeaponLvup*>(scene->getChildren().back()->getChildren().front());
        ASSERT_NE(dialog, nullptr);
        // The price is taken from the dialog's label before the press, because the dialog is gone
        // after a successful upgrade. A label without a number gives 0, which the next check
        // refuses.
        const int shown = std::atoi(
            Text(std::string(c.button) == "doLvup" ? dialog->m_shengji_shuzi : dialog->m_shengman_shuzi).c_str());
        EXPECT_GT(shown, 0);
        if (std::string(c.button) == "doLvup") {
            dialog->doLvup(nullptr, qe::ControlEvent::TouchUpInside);
        } else {
            dialog->doMax(nullptr, qe::ControlEvent::TouchUpInside);
        }
        Settle();
        // Compares the coins taken with the price shown, so the screen and the charge cannot drift
        // apart without a failure.
        EXPECT_EQ(Q("select money from qr_user"), 100000 - shown);
        EXPECT_EQ(Q("select level from qr_equip where csv_id=201"), c.level);
        EXPECT_EQ(Owned(201).mnLevel, c.level);
        EXPECT_EQ(scene->getChildrenCount(), 1u) << "the dialog closes after an upgrade";
        EXPECT_EQ(Text(hub->m_label_money), std::to_string(100000 - shown));
        // Five star nodes are there at either level, so the count must not be read as the weapon's
        // level.
        EXPECT_EQ(hub->m_star->getChildrenCount(), 5u);
        EXPECT_EQ(hub->m_max[1]->isVisible(), c.level == 5);
        EXPECT_EQ(hub->m_shengji[1]->isVisible(), c.level < 5);
        // Reaching the maximum level also makes the reserve unlimited, while the loaded part still
        // shows the magazine of 60.
        if (c.level == 5) {
            EXPECT_EQ(Text(hub->m_zidanshu[1]), "60/" + std::string(CGameInfo::GetChinese("wuxian")));
        }
        director->reset();
        CNetClient::Destroy();
        // Each round begins with a new player: with the store kept, weapon 201 would already be at
        // level 2 and the second price would start from there.
        std::filesystem::remove(Store());
    }
}

TEST_F(HubWeapons, AnUpgradeWithTooFewCoinsLeavesTheDialogOpenAndNothingChanged)
{
    Player(10, 30);
    Select(1, 201);
    hub->doShengji(nullptr, qe::ControlEvent::TouchUpInside);
    qe::Scene* scene = director->getRunningScene();
    ASSERT_EQ(scene->getChildrenCount(), 2u);
    auto* dialog = dynamic_cast<CUIWeaponLvup*>(scene->getChildren().back()->getChildren().front());
    ASSERT_NE(dialog, nullptr);
    dialog->doMax(nullptr, qe::ControlEvent::TouchUpInside);
    Settle();
    // The dialog closes on success, so two children show that the refusal left it open for another
    // try.
    EXPECT_EQ(scene->getChildrenCount(), 2u);
    EXPECT_EQ(Owned(201).mnLevel, 1);
    EXPECT_EQ(g_pGameinfo->mUserInfo.mnMoney, 10);
    EXPECT_EQ(Q("select money from qr_user"), 10);
    bool tipped = false;
    // The bubble has no member to ask, so it is searched for: its label is tagged 8765 and lies
    // under the first child of one of the dialog's children. Children without any of their own are
    // skipped, since front() on an empty list is undefined.
    for (qe::Node* child : dialog->getChildren()) {
        if (child->getChildren().empty()) continue;
        auto* label = dynamic_cast<qe::Label*>(child->getChildren().front()->getChildByTag(8765));
        if (label && label->getString() == CGameInfo::GetChinese("jinbibuzu")) tipped = true;
    }
    EXPECT_TRUE(tipped) << "the refusal says why";
}

} // namespace

namespace {

TEST_F(HubWeapons, TheLockedPanelNamesTheLevelThatLowersThePrice)
{
    Player(100, 30);
    Select(1, 202);
    // The player sees the 3000 that applies once the level is reached, not the 9000 asked now.
    EXPECT_EQ(Text(hub->m_jiesuo_miaoshu), "Reach Scrapyard to unlock for 3000 coins");

    // A language text with other conversions than the panel gives is not used as a format.
    std::string& format = g_pGameinfo->mmLanguage["tongguanhoujiesuo"];
    // The language table is shared by the whole game, so the text is kept and put back; otherwise
    // later tests would read the altered one.
    const std::string kept = format;
    // As a format this would read strings the panel never passed, and %n would write through a
    // pointer. The panel has to notice the mismatch and build its plain fallback text.
    format = "%s %s %s %n";
    // Going to 203 and back makes the panel build the text for 202 again while the altered format
    // is in place.
    Select(1, 203);
    Select(1, 202);
    format = kept;
    EXPECT_EQ(Text(hub->m_jiesuo_miaoshu), "Scrapyard: 3000 coins");
}

TEST_F(HubWeapons, ARefusedPurchaseKeepsTheBalanceAndTheCount)
{
    Player(10, 30);
    Select(1, 201);
    hub->doDanjia(nullptr, qe::ControlEvent::TouchUpInside);
    Settle();
    EXPECT_EQ(Tip(), CGameInfo::GetChinese("jinbibuzu"));
    EXPECT_EQ(g_pGameinfo->mUserInfo.mnMoney, 10);
    // The count in memory must not run ahead of the store: 180 rounds stay 180, shown as 60 and
    // 120.
    EXPECT_EQ(Owned(201).mnCount, 180);
    EXPECT_EQ(Text(hub->m_zidanshu[1]), "60/120");
    EXPECT_EQ(Q("select bullet_num from qr_equip where csv_id=201"), 180);
}

} // namespace

namespace {

TEST_F(HubWeapons, TabsShowTheirPanelAndASlotJumpsToItsWeapon)
{
    Player(100000, 1000, 205);
    for (int id : {202, 203, 204, 14}) Unlock(1, id);
    // Weapon 201 holds slot 1, so this one goes to slot 2 although three more guns are owned.
    Fit(1, 14); // the last row of the guns tab, in slot 2
    ASSERT_EQ(Owned(14).mnSlotNo, 2);
    Tab(3);
    EXPECT_EQ(hub->mvRows.size(), 3u);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(hub->m_tabPanel[t]->isVisible(), t == 3) << t;
    EXPECT_FALSE(hub->m_Btn_tab[3]->isEnabled());
    // Changing the tab selects the first row, so the selection seen after the slot press does not
    // come from an earlier tab.
    EXPECT_EQ(hub->mnSelected, 0);

    // The press comes while another tab is open, so the hub must change the tab first and then
    // find the row of the slot's weapon.
    hub->doSlotpos(hub->m_Slotpos[2], qe::ControlEvent::TouchUpInside);
    EXPECT_EQ(hub->mpCurTab, hub->m_Btn_tab[1]);
    EXPECT_TRUE(hub->m_tabPanel[1]->isVisible());
    EXPECT_FALSE(hub->m_tabPanel[3]->isVisible());
    // Guards the index used next: a negative selection would read outside the rows.
    ASSERT_GE(hub->mnSelected, 0);
    EXPECT_EQ(hub->mvRows[hub->mnSelected].pItem, &Owned(14));
    EXPECT_TRUE(hub->m_xiexia[1]->isVisible());
    Frames(30); // the list scrolls so that the row is at the top
    const float rows = static_cast<float>(hub->mvRows.size());
    // A row's offset is 336 - rows * 102 + row * 102, capped at 0. With five rows the first would
    // give -174. The last row gives 336 - 102 = 234 whatever the number of rows, so the cap
    // applies and the list stops at its end instead of scrolling that row to the top.
    const float top = std::min(0.f, 336.f - rows * 102.f + hub->mnSelected * 102.f);
    EXPECT_FLOAT_EQ(hub->mpTableView->getContentOffset().y, top);
}

} // namespace
