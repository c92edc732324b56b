// The shop: its offers file, the tabs, gem packs credited without a reply, coin packs that
// bring the gift weapon, and a second coin pack that changes only the coins.
#include "HubFixture.h"

#include <fstream>

#include "ActionPlayer.h"
#include "CSVTable.h"
#include "SkillAccCount.h"
#include "UIShop.h"

namespace {

// OpenShop logs in, opens the hub and puts the shop over it in the same scene, so a test can check
// both screens after one purchase. Coins and gems are credited within the press, while the gift
// weapon comes with a reply that needs frames to arrive.
class HubShop : public HubFixture {
protected:
    CUIShop* OpenShop()
    {
        // Tests that prepare the store have logged in once before. They destroy the client in
        // between, so that this login reads the rows they wrote.
        Login();
        if (!OpenHub()) return nullptr;
        hub->doShop(nullptr, qe::ControlEvent::TouchUpInside);
        qe::Scene* scene = director->getRunningScene();
        // The hub and the shop's layer make two children. With another count the last child may
        // not be the shop, so null is returned and the caller's ASSERT ends the test.
        if (scene->getChildrenCount() != 2u) return nullptr;
        return dynamic_cast<CUIShop*>(scene->getChildren().back()->getChildren().front());
    }
    // The offer a selector credits, as the shop's data file says.
    SShopOffer Offer(int n)
    {
        // Amounts are read from the offers file rather than written into the tests, so changing a
        // pack's amount does not break them. The at() call throws if n is outside the loaded
        // offers.
        std::vector<SShopOffer> offers;
        std::string error;
        EXPECT_TRUE(CUIShop::LoadOffers(offers, error)) << error;
        return offers.at(n);
    }
};

TEST_F(HubShop, OpensOnTheGiftPackTab)
{
    CUIShop* shop = OpenShop();
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->mpCurTab, shop->m_Btn_libao);
    // The button of the current tab is disabled and the others are enabled, which is how the tab
    // switch below is checked from both sides.
    EXPECT_FALSE(shop->m_Btn_libao->isEnabled());
    EXPECT_TRUE(shop->m_libao->isVisible());
    EXPECT_FALSE(shop->m_jinbi->isVisible());
    EXPECT_FALSE(shop->m_hongjin->isVisible());
    // These are the starting balances, 1000 coins and 30 gems, on which the sums in the later
    // tests are built.
    EXPECT_EQ(Text(shop->m_label_money), "1000");
    EXPECT_EQ(Text(shop->m_label_gem), "30");
    shop->doShopInfo(shop->m_Btn_hongjin, qe::ControlEvent::TouchUpInside);
    EXPECT_TRUE(shop->m_hongjin->isVisible());
    EXPECT_FALSE(shop->m_libao->isVisible());
    EXPECT_TRUE(shop->m_Btn_libao->isEnabled());
    shop->doClose(nullptr, qe::ControlEvent::TouchUpInside);
    EXPECT_EQ(director->getRunningScene()->getChildrenCount(), 1u);
}

TEST_F(HubShop, AGemPackIsCreditedAtOnceWithoutAReply)
{
    CUIShop* shop = OpenShop();
    ASSERT_NE(shop, nullptr);
    // The number in a handler's name is not the offer's index: doGem2 credits offer 0, doCoin1
    // offer 2 and doCoin4 offer 6.
    const SShopOffer pack = Offer(0);
    ASSERT_TRUE(pack.mbGem);
    shop->doGem2(nullptr, qe::ControlEvent::TouchUpInside);
    // No frame has run since the press, so memory, both screens and the store must all have been
    // updated inside the handler.
    EXPECT_EQ(g_pGameinfo->mUserInfo.mnGem, 30 + pack.mnAmount);
    EXPECT_EQ(Text(shop->m_label_gem), std::to_string(30 + pack.mnAmount));
    EXPECT_EQ(Text(hub->m_label_gem), std::to_string(30 + pack.mnAmount));
    EXPECT_EQ(g_pGameinfo->mmMessages.count(2), 0u) << "a gem pack posts no reply";
    EXPECT_EQ(Q("select gem from qr_user"), 30 + pack.mnAmount);
    EXPECT_EQ(g_pGameinfo->mUserInfo.mmEquips.count(CUIShop::kGiftWeapon), 0u);
}

TEST_F(HubShop, ACoinPackBringsTheGiftWeaponAtItsMaximumLevelOnce)
{
    CUIShop* shop = OpenShop();
    ASSERT_NE(shop, nullptr);
    const SShopOffer pack = Offer(2);
    ASSERT_FALSE(pack.mbGem);
    shop->doCoin1(nullptr, qe::ControlEvent::TouchUpInside);
    EXPECT_EQ(Text(shop->m_label_money), std::to_string(1000 + pack.mnAmount)) << "credited at once";
    // The coins are there already; these frames let the reply with the gift come in.
    Frames(16);
    auto& equips = g_pGameinfo->mUserInfo.mmEquips;
    ASSERT_EQ(equips.count(CUIShop::kGiftWeapon), 1u);
    // A reference, not a copy: the checks after the second pack read the live entry through it and
    // compare it with the copy taken before.
    SItemInfo& gift = equips.at(CUIShop::kGiftWeapon);
    EXPECT_EQ(gift.mnLevel, gift.mnMaxLevel);
    EXPECT_EQ(gift.mnLevel, 5);
    EXPECT_EQ(gift.mstrIcon, "ress/ui/icon/wuqi_14.png");
    EXPECT_EQ(gift.mnSlotNo, Q("select slotNo from qr_equip where csv_id=14"));
    EXPECT_EQ(Q("select level from qr_equip where csv_id=14"), 5);
    EXPECT_EQ(Q("select money from qr_user"), 1000 + pack.mnAmount);
    // A slot node's user data points at the item it shows, so comparing addresses proves that the
    // slot shows this very entry and not an equal copy.
    EXPECT_EQ(hub->m_Slotpos[gift.mnSlotNo]->getUserData(), &gift) << "the hub shows the gift in its slot";

    // A second pack: only the coins change.
    const SItemInfo before = gift;
    const SShopOffer second = Offer(6);
    shop->doCoin4(nullptr, qe::ControlEvent::TouchUpInside);
    Frames(16);
    EXPECT_EQ(g_pGameinfo->mUserInfo.mnMoney, 1000 + pack.mnAmount + second.mnAmount);
    // The gift is already owned, so a second coin pack must not add another row for it.
    EXPECT_EQ(Q("select count(*) from qr_equip where csv_id=14"), 1);
    EXPECT_EQ(gift.mnSlotNo, before.mnSlotNo);
    EXPECT_EQ(gift.mnLevel, before.mnLevel);
    EXPECT_EQ(gift.mnCount, before.mnCount);
    EXPECT_EQ(Text(hub->m_label_money), std::to_string(1000 + pack.mnAmount + second.mnAmount));
}

// With slots 1 … 4 taken the gift takes slot 4; the weapon that held it must leave it on
// the screen too, as it did in the store.
TEST_F(HubShop, AGiftIntoATakenSlotMovesThatWeaponOut)
{
    // The first login creates the player's rows, which must exist before more weapons can be
    // inserted for user 1.
    Login();
    // The slot is the id less 200, so 202, 203 and 204 take slots 2, 3 and 4. Slot 1 is already
    // held by weapon 201.
    for (int csv : {202, 203, 204}) {
        Sql("insert into qr_equip (user_id,csv_id,level,slotNo,fitted,bullet_num) values (1," + std::to_string(csv) +
            ",1," + std::to_string(csv - 200) + ",0,10)");
    }
    // Drops the client that read the account before the inserts; OpenShop then logs in again and
    // sees the new weapons.
    CNetClient::Destroy();
    CUIShop* shop = OpenShop();
    ASSERT_NE(shop, nullptr);
    // Confirms that the inserted rows were loaded. Without it the later -1 could not be put down
    // to the gift.
    ASSERT_EQ(g_pGameinfo->mUserInfo.mmEquips.at(204).mnSlotNo, 4);
    shop->doLibao1(nullptr, qe::ControlEvent::TouchUpInside);
    Frames(16);
    // A slot number of -1 means owned but in no slot. Store and memory are checked separately
    // because a change could reach one and miss the other.
    EXPECT_EQ(Q("select slotNo from qr_equip where csv_id=204"), -1);
    EXPECT_EQ(g_pGameinfo->mUserInfo.mmEquips.at(204).mnSlotNo, -1);
    EXPECT_EQ(g_pGameinfo->mUserInfo.mmEquips.at(14).mnSlotNo, 4);
    EXPECT_EQ(hub->m_Slotpos[4]->getUserData(), &g_pGameinfo->mUserInfo.mmEquips.at(14));
}

// The shop opened over the guns list: the gift's row turns owned at once.
TEST_F(HubShop, TheGiftsRowInTheListTurnsOwned)
{
    Login();
    ASSERT_NE(OpenHub(), nullptr);
    hub->doWeapon(nullptr, qe::ControlEvent::TouchUpInside);
    Settle();
    Select(1, CUIShop::kGiftWeapon);
    const int row = hub->mnSelected;
    // A row without an item is a weapon the player does not own. The same row index is used again
    // after the purchase to see it filled.
    ASSERT_EQ(hub->mvRows[row].pItem, nullptr);
    EXPECT_TRUE(hub->m_node_locked->isVisible() || hub->m_node_unlock->isVisible());
    hub->doShop(nullptr, qe::ControlEvent::TouchUpInside);
    auto* shop = dynamic_cast<CUIShop*>(director->getRunningScene()->getChildren().back()->getChildren().front());
    ASSERT_NE(shop, nullptr);
    shop->doLibao1(nullptr, qe::ControlEvent::TouchUpInside);
    Frames(16);
    EXPECT_EQ(hub->mvRows[row].pItem, &g_pGameinfo->mUserInfo.mmEquips.at(CUIShop::kGiftWeapon));
    EXPECT_FALSE(hub->m_node_locked->isVisible());
    EXPECT_FALSE(hub->m_node_unlock->isVisible());
    // The gift comes at its maximum level, so the row goes straight from not owned to the maximum
    // mark.
    EXPECT_TRUE(hub->m_max[1]->isVisible());
    // The table may have no cell for a row that is out of view, so the lock is checked when there
    // is one.
    qe::TableViewCell* cell = hub->mpTableView->cellAtIndex(row);
    if (cell) {
        EXPECT_EQ(cell->getChildByTag(1004), nullptr) << "no lock on an owned weapon";
    }
}

TEST_F(HubShop, TheOffersFileHoldsSevenPacksAndABrokenOneIsNamed)
{
    std::vector<SShopOffer> offers;
    std::string error;
    // This load must come before the resource root is moved below, as it reads the game's own
    // offers file.
    ASSERT_TRUE(CUIShop::LoadOffers(offers, error)) << error;
    ASSERT_EQ(offers.size(), 7u);
    for (int n : {0, 1}) EXPECT_TRUE(offers[n].mbGem) << n;
    for (int n : {2, 3, 4, 5, 6}) EXPECT_FALSE(offers[n].mbGem) << n;

    struct Case {
        const char* rows;
        const char* fault;
    };
    // Three header rows come before the data, the last of them naming the column types. The line
    // ends are part of the text, so the file is later written in binary mode to keep them as they
    // are.
    const std::string head = "ID,gem,amount\r\nx,x,x\r\nint,int,int\r\n";
    // Rows 1 to 6 are valid, so each case supplies row 0 or leaves it out, and the fault found is
    // the one the case brings.
    const std::string good = "1,1,5\r\n2,0,5\r\n3,0,5\r\n4,0,5\r\n5,0,5\r\n6,0,5\r\n";
    // An empty fault means that the file must load. In the duplicate case the second row repeats
    // ID 1 from the valid rows, and ID 7 is outside 0 to 6.
    for (const Case& c : {Case{"0,1,5\r\n", ""}, Case{"", "offer 0 is missing"}, Case{"0,2,5\r\n", "gem must be"},
                          Case{"0,1,-5\r\n", "amount must be"}, Case{"7,1,5\r\n", "ID must be"},
                          Case{"0,1,5\r\n1,1,5\r\n", "given twice"}, Case{"0,1,abc\r\n", "amount must be"}}) {
        SCOPED_TRACE(c.rows);
        const std::filesystem::path res = mDir / "res";
        std::filesystem::create_directories(res / "data");
        std::string text = head + c.rows + good;
        // The loader expects the file in its stored form and not as plain text, so the text is
        // converted in place before it is written.
        DecryptData(reinterpret_cast<unsigned char*>(text.data()), static_cast<int>(text.size()));
        {
            // The stream lives in its own block so that the file is flushed and closed before
            // LoadOffers opens it.
            std::ofstream out(res / "data" / "shop.csv", std::ios::binary);
            out << text;
        }
        qe::FileUtils::instance().setResourceRoot(res.string());
        error.clear();
        const bool ok = CUIShop::LoadOffers(offers, error);
        EXPECT_EQ(ok, std::string(c.fault).empty());
        if (!ok) {
            EXPECT_NE(error.find("data/shop.csv"), std::string::npos) << error;
            // The message has to name both the file and the fault, so that a broken row can be
            // found from the text alone.
            EXPECT_NE(error.find(c.fault), std::string::npos) << error;
        }
    }
}

} // namespace

namespace {

// A gift that lands in the hand is the hero's gun from then on: pushed into the slot of the
// fitted gun, or already fitted and raised to its maximum level.
TEST_F(HubShop, AGiftInTheHandIsTheHerosGunAtOnce)
{
    struct Case {
        const char* name;
        const char* sql;
    };
    // In the first case slots 1 to 4 are full and the fitted gun 204 is in slot 4, so the gift
    // pushes it out and takes over the fitting. In the second the gift is already fitted in slot 2
    // at level 1 and is raised to 5. Both first clear the fitting of 201, so that one gun is
    // fitted.
    for (const Case& c : {Case{"into the fitted gun's slot",
                               "update qr_equip set fitted=0 where csv_id=201;"
                               "insert into qr_equip (user_id,csv_id,level,slotNo,fitted,bullet_num) values "
                               "(1,202,1,2,0,10),(1,203,1,3,0,10),(1,204,1,4,1,10)"},
                          Case{"fitted below its maximum level",
                               "update qr_equip set fitted=0 where csv_id=201;"
                               "insert into qr_equip (user_id,csv_id,level,slotNo,fitted,bullet_num) values "
                               "(1,14,1,2,1,200)"}}) {
        SCOPED_TRACE(c.name);
        Login();
        Sql(c.sql);
        CNetClient::Destroy();
        CUIShop* shop = OpenShop();
        ASSERT_NE(shop, nullptr);
        CActionPlayer* hero = g_pGameinfo->mUserInfo.mpHero;
        // The hero has to exist before the purchase, since the test is about his gun changing
        // while he is already set up.
        ASSERT_NE(hero, nullptr);
        shop->doLibao1(nullptr, qe::ControlEvent::TouchUpInside);
        Frames(16);
        SItemInfo& gift = g_pGameinfo->mUserInfo.mmEquips.at(CUIShop::kGiftWeapon);
        ASSERT_TRUE(gift.mbFitted);
        ASSERT_EQ(gift.mnLevel, 5);
        // The gun is read from the second entry, so the list must be at least that long before it
        // is indexed.
        ASSERT_GE(hero->mvSkills.size(), 2u);
        CSkillAccCount* gun = hero->mvSkills[1] ? hero->mvSkills[1]->AsAccCount() : nullptr;
        ASSERT_NE(gun, nullptr);
        // The gun must point at the account's own entry; one still bound to the displaced weapon
        // would fail here.
        EXPECT_EQ(gun->mpItemInfo, &gift);
        EXPECT_FLOAT_EQ(gun->mfDamage, 26.f) << "the gift's hit value at level 5";
        director->reset();
        CNetClient::Destroy();
        // Removing the store lets the next case begin with a new player. Otherwise the gift,
        // already at level 5, would still be there and its insert would not start from a clean
        // account.
        std::filesystem::remove(Store());
    }
}

} // namespace
