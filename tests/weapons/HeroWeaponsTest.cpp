// The hero with its weapons and items: the factory from the tables, the weapon switch
// keeping ammunition, the HUD's numbers, the items, and what a won level writes back.
#include <gtest/gtest.h>

#include "BigBomb.h"
#include "FSM_Jump.h"
#include "FSM_Move.h"
#include "FSM_ExChBullet.h"
#include "HeroNew.h"
#include "IncLife.h"
#include "ItemBase.h"
#include "MedicalKit.h"
#include "SillKnife1.h"
#include "SkillAccCount.h"
#include "SkillParabola.h"
#include "SkillShot.h"
#include "Table.h"
#include "UIGameLayer.h"
#include "WeaponsWorld.h"
#include "engine/scene/Label.h"

namespace {

TEST(Registry, EveryNameBuildsItsClassAndNothingElseBuilds)
{
    const CClassRegistry<CSkillBase>& skills = CSkillBase::Registry();
    ASSERT_EQ(skills.Count(), 12);
    for (int i = 0; i < skills.Count(); ++i) {
        const char* name = skills.At(i).mstrName;
        CSkillBase* s = skills.Create(name);
        ASSERT_TRUE(s) << name;
        EXPECT_EQ(skills.Index(name), i);
        s->release();
    }
    for (const char* bad : {"", "CSkillBase", "cskillshot", "CSkillShot "}) {
        EXPECT_EQ(skills.Create(bad), nullptr) << bad;
        EXPECT_EQ(skills.Index(bad), -1) << bad;
    }
    const CClassRegistry<CItemBase>& items = CItemBase::Registry();
    ASSERT_EQ(items.Count(), 3);
    for (int i = 0; i < items.Count(); ++i) {
        CItemBase* item = items.Create(items.At(i).mstrName);
        ASSERT_TRUE(item) << items.At(i).mstrName;
        item->release();
    }
    EXPECT_EQ(items.Create("CItemBase"), nullptr);
}

class HeroWeapons : public WeaponsWorld {
protected:
    void SetUp() override
    {
        WeaponsWorld::SetUp();
        // When the base set-up has skipped the test, its world cannot be relied on, so no hero is
        // added.
        if (IsSkipped()) return;
        AddHero();
    }
    void TearDown() override
    {
        // The hero goes first, while the world it stands in still exists.
        RemoveHero();
        WeaponsWorld::TearDown();
    }
    // A record of weapon or item `id` standing on its table row, as login leaves it.
    SItemInfo& Owned(E_CSV_TABLE table, int id, int count, int level = 1)
    {
        SItemInfo& r = Record(level, 5);
        r.mnCsvId = id;
        r.mnCount = count;
        CTable* t = g_pGameinfo->GetTable(table);
        // Moves the shared table's cursor to the row that ApplayProperty reads next. Without a
        // match the cursor is at the end and there would be no row to read.
        t->Location("ID", id);
        EXPECT_FALSE(t->IsEnd()) << id;
        g_pGameinfo->ApplayProperty(&r, t, table == CSV_EQUIP);
        // Set again after the row has been applied, so the level asked for is the one the test
        // gets.
        r.mnLevel = level;
        return r;
    }
    CUIGameLayer* Hud()
    {
        CUIGameLayer::Attach(scene_);
        CUIGameLayer* hud = g_pGameinfo->mpUIGameLayer;
        EXPECT_TRUE(hud && hud->mpBulletLabel);
        return hud;
    }
    // The cast is unchecked, so use this only for ids that build a CSkillShot or a class derived
    // from it. A null from InitSkill stays null.
    CSkillShot* Gun(SItemInfo& r) { return static_cast<CSkillShot*>(hero_->InitSkill(&r, 0.f, false)); }
    std::string BulletText()
    {
        CUIGameLayer* hud = g_pGameinfo->mpUIGameLayer;
        return hud && hud->mpBulletLabel ? hud->mpBulletLabel->getString() : "";
    }
};

TEST_F(HeroWeapons, TheFactoryReadsTheTables)
{
    SItemInfo& rifle = Owned(CSV_EQUIP, 201, 25);
    CSkillShot* gun = Gun(rifle);
    ASSERT_TRUE(gun);
    ASSERT_EQ(hero_->mvSkills.size(), 2u);
    EXPECT_EQ(hero_->mvSkills[1], gun);
    EXPECT_EQ(gun->mnCartridgeBullets, 60);
    EXPECT_EQ(gun->mnSpareMagazines, 0);
    EXPECT_EQ(gun->mnBullets, 25);
    EXPECT_EQ(gun->mpItemInfo, &rifle);
    EXPECT_EQ(gun->mnBulletRadius, 12);
    EXPECT_FLOAT_EQ(gun->mfFlySpeed, 1200.f);
    EXPECT_FLOAT_EQ(gun->mfFlyDistance, 1000.f);
    EXPECT_EQ(gun->mstrBulletEffect, "ress/effect/zidan_01.ccbi");
    EXPECT_EQ(gun->mstrTrailEffect, "ress/effect/zidan_01_tuowei.plist");
    EXPECT_EQ(gun->mstrHitEffect, "ress/effect/jizhong_01.ccbi");
    EXPECT_EQ(gun->mstrFireSound, "ress/sound/zidan_jiqiang.mp3");
    EXPECT_EQ(gun->GetAnimname(), "shoot_qiang");
    EXPECT_EQ(hero_->mstrAnimSuffix, "_qiang");
    EXPECT_FLOAT_EQ(hero_->mfFireInterval, 0.15f);
    EXPECT_GT(gun->mfDamage, 0.f);

    // A blade goes to slot 0 and leaves the pose alone; a monster's damage replaces the
    // table's and keeps no record.
    SItemInfo& blade = Owned(CSV_EQUIP, 102, 0);
    auto* knife = dynamic_cast<CSillKnife1*>(hero_->InitSkill(&blade, 0.f, false));
    ASSERT_TRUE(knife);
    EXPECT_EQ(hero_->mvSkills[0], knife);
    EXPECT_EQ(hero_->mstrAnimSuffix, "_qiang");
    EXPECT_EQ(knife->mnAttachment, ATTACH_KNOCK | ATTACH_CRIT);
    EXPECT_EQ(knife->mnCritRating, 15);
    EXPECT_FLOAT_EQ(knife->mfCritMultiple, 2.f);
    EXPECT_FLOAT_EQ(knife->mfHalfRangeX, 120.f);
    SItemInfo& grenades = Owned(CSV_EQUIP, 301, 24);
    CSkillShot* launcher = static_cast<CSkillShot*>(hero_->InitSkill(&grenades, 99.f, false));
    ASSERT_TRUE(dynamic_cast<CSkillParabola*>(launcher));
    EXPECT_FLOAT_EQ(launcher->mfDamage, 99.f);
    EXPECT_EQ(launcher->mpItemInfo, nullptr);
    EXPECT_EQ(launcher->mnAttachment, ATTACH_BLAST);
    EXPECT_EQ(launcher->mnBullets, 12);
    EXPECT_EQ(launcher->mnSpareMagazines, 1);
}

TEST_F(HeroWeapons, AnUnknownWeaponBuildsNothing)
{
    SItemInfo& r = Record();
    r.mnCsvId = 999999;
    EXPECT_EQ(hero_->InitSkill(&r, 0.f, false), nullptr);
    // A failed build must not leave an empty slot behind.
    EXPECT_TRUE(hero_->mvSkills.empty());
}

TEST_F(HeroWeapons, ASwitchKeepsEachGunsAmmunition)
{
    SItemInfo& rifle = Owned(CSV_EQUIP, 201, 0);
    SItemInfo& repeater = Owned(CSV_EQUIP, 203, 40);
    struct Case {
        int spare, rounds;
        bool reloading;
        int spareBack, roundsBack;
    } cases[] = {{2, 7, false, 2, 7}, {2, 0, false, 1, 60}, {2, 0, true, 2, 0}};
    for (const Case& c : cases) {
        CSkillShot* gun = Gun(rifle);
        gun->mnSpareMagazines = c.spare;
        gun->mnBullets = c.rounds;
        if (c.reloading) {
            ASSERT_TRUE(gun->StartReload());
            ASSERT_TRUE(rifle.mbReloading);
        }
        Gun(repeater);
        EXPECT_FALSE(hero_->mbReloading);
        EXPECT_EQ(rifle.mbReloading, c.reloading) << "the record remembers the reload";
        EXPECT_EQ(hero_->mmBulletStock[&rifle], c.spare * 60 + c.rounds);
        CSkillShot* back = Gun(rifle);
        EXPECT_EQ(back->mnSpareMagazines, c.spareBack) << c.spare << "/" << c.rounds;
        EXPECT_EQ(back->mnBullets, c.roundsBack) << c.spare << "/" << c.rounds;
        rifle.mbReloading = false;
        // The other gun kept its own.
        CSkillShot* other = Gun(repeater);
        EXPECT_EQ(other->GetStock(), 40);
    }
}

TEST_F(HeroWeapons, TheAmmunitionLabelFollowsTheMagazine)
{
    Hud();
    SItemInfo& rifle = Owned(CSV_EQUIP, 201, 125);
    CSkillShot* gun = Gun(rifle);
    hero_->UpdateBullet(gun);
    EXPECT_EQ(BulletText(), "5/120");
    hero_->MoveAttack(1);
    EXPECT_EQ(BulletText(), "4/120");
    for (int i = 0; i < 4; ++i) hero_->MoveAttack(1);
    EXPECT_EQ(BulletText(), "0/120");
    EXPECT_TRUE(hero_->mbReloading);
    Run(185);
    EXPECT_EQ(BulletText(), "60/60");
    rifle.mnLevel = rifle.mnMaxLevel;
    hero_->UpdateBullet(gun);
    g_pGameinfo->mpUnlimited = "unlimited";
    hero_->UpdateBullet(gun);
    EXPECT_EQ(BulletText(), "60/unlimited");
}

TEST_F(HeroWeapons, ADryGunHeldDownNeverStopsTheHero)
{
    // Magazine and reserve both empty, the fire key held as the level holds it.
    Hud();
    SItemInfo& rifle = Owned(CSV_EQUIP, 201, 0);
    Gun(rifle);
    layer_->mbAttackHeld = true;
    // Lets the held key ask the dry gun for half a second before the hero is told to move.
    Run(30);
    hero_->SetDir(1.f);
    // Attach may refuse when the hero is already moving; a held move counts as running too.
    ASSERT_TRUE(CFSM_Move(hero_).Attach() || hero_->mbMoveHeld);
    const float x0 = hero_->GetPos().x;
    Run(60);
    EXPECT_GT(hero_->GetPos().x, x0 + 100.f) << "it runs";
    for (int jump = 0; jump < 3; ++jump) {
        SCOPED_TRACE(jump);
        const float y0 = hero_->GetPos().y;
        const float x1 = hero_->GetPos().x;
        CFSM_Jump(hero_).Attach();
        Run(12);
        EXPECT_GT(hero_->GetPos().y, y0 + 40.f) << "it jumps";
        EXPECT_GT(hero_->GetPos().x, x1 + 20.f) << "and keeps running in the air";
        // Long enough to land, so that each pass starts its jump from the ground.
        Run(90);
        EXPECT_LT(hero_->GetPos().y, y0 + 5.f) << "and comes down again";
    }
    layer_->mbAttackHeld = false;
}

// A picked-up gun (no record) that spends its last round hands the attack button back to
// the fitted gun from inside its own shot: in its trigger, in the tick of a double shot, in a
// barrage's climb or in its strikes. The gun it was does nothing more; the fitted one takes over.
TEST_F(HeroWeapons, APickedUpGunThatRunsDryHandsBackFromInsideItsShot)
{
    struct Case {
        int weapon;
        int rounds; // loaded when picked up
        bool held;  // else one tap
        const char* where;
    } cases[] = {
        {201, 1, true, "a plain shot"},
        {203, 2, false, "the double shot's tick"},
        {203, 3, true, "the second pull's tick"},
        {202, 1, true, "the flame"},
        {301, 1, true, "a grenade"},
        {302, 1, true, "a salvo"},
        {303, 3, false, "the climb"},
        {303, 7, false, "the strikes at once"},
        {304, 8, false, "a strike of the barrage"},
    };
    Hud();
    auto saved = g_pGameinfo->mUserInfo.mmEquips;
    SItemInfo fitted = Owned(CSV_EQUIP, 201, 95);
    fitted.mbFitted = true;
    fitted.mnSlotNo = 1;
    g_pGameinfo->mUserInfo.mmEquips.clear();
    SItemInfo& rifle = g_pGameinfo->mUserInfo.mmEquips.emplace(201, fitted).first->second;
    TestActor* target = Target(300.f); // the strikes' target
    target->mfHp = target->mfHpMax = 1e6f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.weapon) + ": " + c.where);
        SItemInfo& pickup = Owned(CSV_EQUIP, c.weapon, c.rounds);
        pickup.mnSlotNo = -1;
        g_pGameinfo->mpUIGameLayer->UpdateCurrWeapon(&pickup, true);
        auto* picked = dynamic_cast<CSkillAccCount*>(hero_->mvSkills[1]);
        ASSERT_TRUE(picked);
        ASSERT_EQ(picked->mpItemInfo, nullptr);
        ASSERT_EQ(picked->GetStock(), c.rounds);
        hero_->SetDir(1.f);
        layer_->mbAttackHeld = true;
        int frames = 0;
        while (hero_->mvSkills[1] == picked && frames < 600) {
            Run(1);
            if (++frames == 1 && !c.held) {
                layer_->mbAttackHeld = false;
                hero_->MoveAttackEnd(1);
            }
        }
        auto* back = dynamic_cast<CSkillAccCount*>(hero_->mvSkills[1]);
        ASSERT_TRUE(back) << "after " << frames << " frames";
        EXPECT_EQ(back->mpItemInfo, &rifle) << "the fitted gun is back after " << frames << " frames";
        EXPECT_EQ(g_pGameinfo->mpUIGameLayer->mpCurrWeapon, &rifle);
        // Whatever the old gun still ran in that frame wrote nothing over the fitted gun's label.
        EXPECT_EQ(BulletText(), std::to_string(back->mnBullets) + "/" +
                                    std::to_string(back->mnSpareMagazines * back->mnCartridgeBullets));
        layer_->mbAttackHeld = false;
        hero_->MoveAttackEnd(1);
        Run(200); // the fitted gun's reload, if it started one, ends
    }
    g_pGameinfo->mUserInfo.mmEquips = saved;
}

// The fire button as the HUD drives it, through the level tick: a target 300 px away, wide
// enough that every strike that falls hits it. A barrage run (five shots up, the strikes
// down) spends ten rounds and strikes whether the button is held through it or only tapped;
// held, the next pull waits for the run to end, also when pulls come faster than runs. The
// double shot is here for its second round.
TEST_F(HeroWeapons, TheBarrageWeaponsStrikeWhenHeldAndWhenTapped)
{
    struct Case {
        int weapon;
        int held;             // frames the button is down
        int frames;           // in all, until every run begun has ended
        int rounds;           // spent
        int hits;             // direct hits at least (five per run, two per double shot)
        float interval = 0.f; // instead of the table's: pulls faster than a run lasts
    } cases[] = {
        {303, 1, 300, 10, 5}, {303, 200, 370, 20, 10}, {303, 200, 370, 20, 10, 1.2f},
        {304, 1, 300, 10, 5}, {304, 250, 480, 20, 10}, {304, 250, 480, 20, 10, 1.5f},
        {203, 1, 60, 2, 2},   {203, 60, 100, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.weapon) + (c.held > 1 ? " held" : " tapped") +
                     (c.interval > 0.f ? " every " + std::to_string(c.interval) + " s" : ""));
        auto* target = new TestActor(COBY_MONSTER);
        target->mSize = qe::Vec2(200.f, 130.f);
        owned_.push_back(target);
        target->Attach(layer_, 1);
        target->SetPos(qe::Vec2(300.f, 65.5f));
        target->mpBody->SetType(b2_kinematicBody);
        target->mpBody->SetGravityScale(0.f);
        target->mfHp = target->mfHpMax = 100000.f;
        layer_->mvMonsters.push_back(target);

        SItemInfo& weapon = Owned(CSV_EQUIP, c.weapon, 20); // two runs in the magazine
        auto* gun = dynamic_cast<CSkillShot*>(hero_->InitSkill(&weapon, 0.f, false));
        ASSERT_TRUE(gun);
        const int stock = gun->GetStock();
        if (c.interval > 0.f) hero_->mfFireInterval = c.interval;
        hero_->SetDir(1.f);
        for (int f = 0; f < c.frames; ++f) {
            if (f == 0) layer_->mbAttackHeld = true;
            if (f == c.held) {
                layer_->mbAttackHeld = false;
                hero_->MoveAttackEnd(1);
            }
            Run(1);
        }
        EXPECT_EQ(stock - gun->GetStock(), c.rounds);
        // A monster takes 75 % to 125 % of a hit.
        EXPECT_GE(target->mfHpMax - target->mfHp, 0.75f * c.hits * gun->mfDamage);
        layer_->mvMonsters.clear();
        hero_->mpTarget = nullptr;
        Drop(target);
        Run(200); // a reload begun ends before the next weapon
    }
}

// A player holding fire with a full stock spends less than a third of the time reloading
// (the reload itself is 3 s): every weapon with a magazine, against a target that lasts.
TEST_F(HeroWeapons, HeldFireIsNotAThirdReloading)
{
    TestActor* target = Target(300.f);
    target->mSize = qe::Vec2(200.f, 130.f);
    target->mfHp = target->mfHpMax = 1e9f;
    constexpr int kFrames = 60 * 40;
    for (int id : {201, 202, 203, 204, 14, 301, 302, 303, 304}) {
        SCOPED_TRACE("weapon " + std::to_string(id));
        CTable* equip = g_pGameinfo->GetTable(CSV_EQUIP);
        equip->Location("ID", id);
        const int magazine = equip->FieldByName("cartridge_bullets")->AsInt();
        ASSERT_GT(magazine, 0);
        SItemInfo& weapon = Owned(CSV_EQUIP, id, magazine * 20); // more than 40 s can spend
        auto* gun = dynamic_cast<CSkillAccCount*>(hero_->InitSkill(&weapon, 0.f, false));
        ASSERT_TRUE(gun);
        hero_->SetDir(1.f);
        layer_->mbAttackHeld = true;
        int reloading = 0;
        const int stock = gun->GetStock();
        for (int f = 0; f < kFrames; ++f) {
            Run(1);
            reloading += hero_->mbReloading ? 1 : 0;
        }
        layer_->mbAttackHeld = false;
        hero_->MoveAttackEnd(1);
        EXPECT_GT(stock - gun->GetStock(), magazine) << "it fired through a reload";
        EXPECT_LT(reloading * 3, kFrames) << float(reloading) / kFrames << " of the time reloading";
        hero_->mpTarget = nullptr;
        Run(200);
    }
}

TEST_F(HeroWeapons, AWonLevelWritesAmmunitionAndItemsBack)
{
    SItemInfo& rifle = Owned(CSV_EQUIP, 201, 65);
    SItemInfo& repeater = Owned(CSV_EQUIP, 203, 40);
    SItemInfo& kits = Owned(CSV_ITEM, 1, 3);
    hero_->InitItem(&kits);
    CSkillShot* gun = Gun(rifle);
    gun->UpdateBullet(3);
    // The switch moves the rifle's 65 - 3 = 62 rounds into the stock map, so SubmitBullet has to
    // write both that entry and the 39 still in the gun in hand.
    Gun(repeater)->UpdateBullet(1);
    hero_->mfHp = 100.f;
    hero_->ApplayItem(0);
    hero_->SubmitBullet();
    EXPECT_EQ(rifle.mnCount, 62);
    EXPECT_EQ(repeater.mnCount, 39);
    EXPECT_EQ(kits.mnCount, 2);
    // Emptied once written, so that old counts cannot shadow the records later.
    EXPECT_TRUE(hero_->mmBulletStock.empty());

    // Leaving without a result gives the items their stored counts back.
    hero_->ApplayItem(0);
    EXPECT_EQ(hero_->mvItems[0]->mnCount, 1);
    hero_->CancelBullet();
    // The kit used after the submit is given back: the count returns to the 2 stored in the
    // record.
    EXPECT_EQ(hero_->mvItems[0]->mnCount, 2);
}

TEST_F(HeroWeapons, Items)
{
    SItemInfo& kits = Owned(CSV_ITEM, 1, 2);
    SItemInfo& bombs = Owned(CSV_ITEM, 2, 1);
    SItemInfo& life = Owned(CSV_ITEM, 3, 1);
    // Set before the items are given, because the extra life raises the maximum as soon as it is
    // initialised.
    g_pGameinfo->mUserInfo.mnHpMax = 500;
    hero_->InitItem(&kits);
    hero_->InitItem(&bombs);
    hero_->InitItem(&life);
    // The extra life is applied at once and not kept.
    ASSERT_EQ(hero_->mvItems.size(), 2u);
    EXPECT_TRUE(dynamic_cast<CMedicalKit*>(hero_->mvItems[0]));
    EXPECT_TRUE(dynamic_cast<CBigBomb*>(hero_->mvItems[1]));
    EXPECT_GT(hero_->mfHpMax, 500.f);
    EXPECT_FLOAT_EQ(hero_->mfHp, hero_->mfHpMax);
    const float heal = hero_->mvItems[0]->mfValue;
    ASSERT_GT(heal, 0.f);

    // At full health a kit is still spent; below, it heals up to the maximum exactly.
    hero_->ApplayItem(0);
    EXPECT_EQ(hero_->mvItems[0]->mnCount, 1);
    EXPECT_FLOAT_EQ(hero_->mfHp, hero_->mfHpMax);
    // Missing only half a kit's worth, so healing without a cap would overshoot the maximum.
    hero_->mfHp = hero_->mfHpMax - heal * 0.5f;
    hero_->ApplayItem(0);
    EXPECT_FLOAT_EQ(hero_->mfHp, hero_->mfHpMax);
    hero_->mfHp = 10.f;
    hero_->ApplayItem(0); // none left
    EXPECT_FLOAT_EQ(hero_->mfHp, 10.f);
    EXPECT_EQ(hero_->mvItems[0]->mnCount, 0);

    // The bomb: six piercing shots around the hero, through two monsters on one side.
    TestActor* a = Target(150.f);
    TestActor* b = Target(300.f);
    TestActor* above = Target(0.f, 400.f);
    hero_->ApplayItem(1);
    // The shots leave 60 degrees apart; the one at 0 degrees has to pass through the monster at
    // 150 to reach the one at 300.
    EXPECT_EQ(Count<CBullet>(), 6);
    EXPECT_EQ(hero_->mvItems[1]->mnCount, 0);
    Run(60);
    EXPECT_LT(a->mfHp, 1000.f);
    EXPECT_LT(b->mfHp, 1000.f);
    EXPECT_FLOAT_EQ(above->mfHp, 1000.f); // 90 degrees is not among 0, 60, 120, ...
    // Some shots may still be in the air, so the empty item is checked against this count and not
    // against 0.
    const int flying = Count<CBullet>();
    hero_->ApplayItem(1); // none left
    EXPECT_EQ(Count<CBullet>(), flying);
    // Only two items are held, so an index beyond them has to be ignored, not read.
    hero_->ApplayItem(7); // no such button
}

TEST_F(HeroWeapons, TheBladeStrikesFromItsGlow)
{
    TestActor* m = Target(120.f);
    SItemInfo& blade = Owned(CSV_EQUIP, 101, 0);
    ASSERT_TRUE(hero_->InitSkill(&blade, 0.f, false));
    hero_->SetDir(1.f);
    hero_->Attack(0);
    // No frame has run since the attack, so the blow has to land within the call itself.
    EXPECT_LT(m->mfHp, 1000.f);
}

// The weapons that strike the owner's current target: the hero, who has no brain to
// choose one, takes the nearest monster when it attacks.
TEST_F(HeroWeapons, TheFistAndTheSkyStrikesFindTheNearestMonster)
{
    struct Case {
        int weapon;
        int slot;   // 0 the skill key's strike, 1 the held attack
        int frames; // until the blow has landed
    } cases[] = {{103, 0, 1}, {303, 1, 240}, {304, 1, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        // Created before the near one, so taking the first monster in the list instead of the
        // nearest would fail.
        TestActor* far = Target(c.slot == 0 ? 600.f : 700.f);
        TestActor* near = Target(c.slot == 0 ? 60.f : 300.f);
        SItemInfo& weapon = Owned(CSV_EQUIP, c.weapon, 20);
        ASSERT_TRUE(hero_->InitSkill(&weapon, 0.f, false));
        hero_->SetDir(1.f);
        // With no target set beforehand, the attack has to choose one for itself.
        hero_->mpTarget = nullptr;
        if (c.slot == 0) {
            hero_->Attack(0);
        } else {
            hero_->MoveAttack(1);
            for (int i = 0; i < c.frames; ++i) {
                // A held attack advances by this call, one 60th of a second at a time, in step
                // with the world. The sky strikes need many such ticks before they land.
                hero_->MoveAttackTick(1, 1.f / 60.f);
                Run(1);
            }
        }
        EXPECT_EQ(hero_->mpTarget, near);
        EXPECT_LT(near->mfHp, 1000.f) << "struck";
        EXPECT_FLOAT_EQ(far->mfHp, 1000.f);
        // Takes both monsters out of the search and leaves them without health, so the next weapon
        // can only find its own pair.
        layer_->mvMonsters.clear();
        near->mfHp = far->mfHp = 0.f;
        hero_->mpTarget = nullptr;
    }
}

} // namespace
