// A won level writes the remaining ammunition and item counts to the store: the login's
// hero fires its gun and uses an item in level 101, wins, and the next login finds them.
#include <json/reader.h>

#include "HeroNew.h"
#include "ItemBase.h"
#include "SkillAccCount.h"
#include "GameScene.h"
#include "NetMessage.h"
#include "UIGameLayer.h"
#include "engine/base/Random.h"
#include "level/LevelFixture.h"

namespace {

class WonLevel : public LevelFixture {
protected:
    void TearDown() override
    {
        // The scene goes first, then the UI layer, then the hero. The global pointer is cleared
        // before the release so that nothing reaches the hero through it meanwhile, and a hero
        // still on a layer is detached before it is released.
        director_->reset();
        CUIGameLayer::Detach(true);
        if (CActionPlayer* hero = g_pGameinfo->mUserInfo.mpHero) {
            g_pGameinfo->mUserInfo.mpHero = nullptr;
            if (hero->mpLayer) hero->Detach();
            hero->release();
        }
        LevelFixture::TearDown();
    }
    Json::Value Login()
    {
        CNetClient::GetMe()->SendMsg(0, R"({"n_ss_id":77})", nullptr, nullptr);
        CNetMessage* reply = g_pGameinfo->PopMessage(0, nullptr, nullptr);
        // EXPECT is used because gtest's fatal ASSERT checks work only in functions that return
        // void. Without a reply the caller gets a null value, in which Stock finds no entry and
        // returns -1.
        EXPECT_NE(reply, nullptr);
        Json::Value account;
        if (!reply) return account;
        EXPECT_TRUE(Json::Reader().parse(reply->mstrData, account));
        reply->release();
        return account;
    }
    static int Stock(const Json::Value& account, const char* list, const char* count, int csvId)
    {
        for (const Json::Value& e : account[list])
            if (e["n_csv_id"].asInt() == csvId) return e[count].asInt();
        return -1;
    }
};

TEST_F(WonLevel, AmmunitionAndItemsReachTheStore)
{
    const Json::Value first = Login();
    const int rounds = Stock(first, "v_equip_data", "n_bullet_num", 201);
    const int kits = Stock(first, "v_item_data", "n_num", 1);
    // Three shots and one item are spent below, so the store must hold at least that much. A
    // missing entry, reported as -1, stops the test here too.
    ASSERT_GT(rounds, 3);
    ASSERT_GT(kits, 0);
    ASSERT_TRUE(g_pGameinfo->InitHeroInfo(first));
    auto* hero = static_cast<CHeroNew*>(g_pGameinfo->mUserInfo.mpHero);
    ASSERT_TRUE(hero);
    // Login gave it the fitted blade and gun, and its usable items.
    ASSERT_GE(hero->mvSkills.size(), 2u);
    ASSERT_TRUE(hero->mvSkills[0] && hero->mvSkills[1]);
    CSkillAccCount* gun = hero->mvSkills[1]->AsAccCount();
    ASSERT_TRUE(gun);
    EXPECT_EQ(gun->GetStock(), rounds);
    ASSERT_FALSE(hero->mvItems.empty());

    qe::Random::seed(11);
    g_pGameinfo->InitSceneInfo(101);
    director_->runWithScene(CGameScene::create());
    frames(1);
    ASSERT_EQ(hero->mpLayer, g_pGameinfo->mpGameLayer);
    // Index 1 is the gun checked above, and each call must cost exactly one round for the sum at
    // the end.
    for (int i = 0; i < 3; ++i) hero->MoveAttack(1);
    hero->mfHp = 100.f;
    hero->ApplayItem(0);
    frames(2);

    CGameLayer* level = g_pGameinfo->mpGameLayer;
    level->EndGame(true);
    level->ReceiveEndGame(0.f);
    // Both sides of the comparison come from login replies, so the new counts have been through
    // the store and are not read from the hero.
    const Json::Value next = Login();
    EXPECT_EQ(Stock(next, "v_equip_data", "n_bullet_num", 201), rounds - 3);
    EXPECT_EQ(Stock(next, "v_item_data", "n_num", 1), kits - 1);
}

} // namespace
