/*
 * Builds the hero from its table row and skeleton, aims its arm, keeps its weapons and items, and
 * writes health, coins and ammunition to the HUD. Each tick turns the arm a little toward the
 * nearest living monster in front before the base class runs. During a level, rounds and item
 * counts live in the hero's own objects and in mmBulletStock, apart from the account's records:
 * SubmitBullet writes them to the records, while CancelBullet drops the stock and takes the item
 * counts back from them. The HUD may be absent, so the update methods check for it first.
 */
#include "HeroNew.h"

#include <json/value.h>

#include <cmath>
#include <cstdio>

#include "FSM_Base.h"
#include "FSM_Idle.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "FSM_ExChBullet.h"
#include "HeroOne.h"
#include "IncLife.h"
#include "ItemBase.h"
#include "SkillAccCount.h"
#include "Table.h"
#include "UIGameLayer.h"
#include "engine/base/Log.h"
#include "engine/base/Trace.h"
#include "engine/scene/Label.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/skeleton/SkeletonNode.h"
#include "engine/ui/AnimationManager.h"
#include "engine/ui/ProgressTimer.h"

namespace {
constexpr float kAimRange2 = 422500.f; // 650 pixels
// Degrees to either side of the facing direction; exactly 45 is already outside.
constexpr float kAimCone = 45.f;
// Degrees per call of Aim, whatever dt is: a swing of 45 degrees takes 23 ticks.
constexpr float kAimStep = 2.f;

CUIGameLayer* Hud() { return g_pGameinfo ? g_pGameinfo->mpUIGameLayer : nullptr; }
} // namespace

CHeroNew::CHeroNew() : CActionPlayer(COBY_HERO)
{
    InstallIdle();
    mbAI = false;
    mbNoHurt = true;
}

// mvItems holds one reference to each item, taken over from CItemBase::Build in InitItem.
CHeroNew::~CHeroNew()
{
    for (CItemBase* item : mvItems) item->release();
    mvItems.clear();
}

// Each failure is logged, handed back in `error` and returned as nullptr. The hero comes from a
// plain new, so the caller takes it over.
CHeroNew* CHeroNew::create(int id, std::string& error)
{
    auto fail = [&error](const std::string& why) -> CHeroNew* {
        qe::log("%s", why.c_str());
        error = why;
        return nullptr;
    };
    if (id != 1 || !g_pGameinfo) return fail("no hero " + std::to_string(id) + " (only hero 1 can be built)");
    CTable* table = g_pGameinfo->GetTable(CSV_PLAYER_PROPERTY);
    if (!table) return fail("data/player_property.csv cannot be read");
    table->Location("ID", id);
    if (table->IsEnd() || table->mnCurRow < 1)
        return fail("data/player_property.csv: no hero with ID " + std::to_string(id));
    // Checked together up front, because the reads below use the fields without a null test.
    const char* const columns[] = {"model", "scale", "wide", "high", "runspeed"};
    for (const char* column : columns) {
        if (!table->FieldByName(column))
            return fail("data/player_property.csv: hero " + std::to_string(id) + ": no column \"" + column + "\"");
    }
    const std::string path = std::string("ress/actor/") + table->FieldByName("model")->AsString();
    const float scale = table->FieldByName("scale")->AsFloat();
    const float wide = table->FieldByName("wide")->AsFloat();
    const float high = table->FieldByName("high")->AsFloat();
    const float runSpeed = table->FieldByName("runspeed")->AsFloat();
    // Written as a negation so that a scale that is not a number is refused too.
    if (!(scale > 0.f))
        return fail("data/player_property.csv: hero " + std::to_string(id) + ": scale " + std::to_string(scale) +
                    " is not above 0");
    std::string why;
    qe::SkeletonData* data = qe::SkeletonData::createFromFiles(path + ".json", path + ".atlas", scale, why);
    qe::SkeletonNode* skeleton = data ? qe::SkeletonNode::createWithData(data) : nullptr;
    if (!skeleton) return fail("skeleton: " + (why.empty() ? path + ".json cannot be shown" : why));
    CHeroNew* hero = new CHeroOne();
    // The table's size is for the unscaled model: a width of 100 at scale 0.5 gives 50.
    hero->mSize = qe::Vec2(wide * scale, high * scale);
    hero->mfRunSpeed = 12.2f * runSpeed;
    hero->mpSkeleton = skeleton;
    hero->mstrModel = table->FieldByName("model")->AsString();
    skeleton->retain();
    // A model may lack these parts; Aim tests each pointer before using it.
    hero->mpHeadBone = skeleton->findBone("tou");
    hero->mpArmBone = skeleton->findBone("shangbi_zuo");
    hero->mpShadowSlot = skeleton->findSlot("yingzi_slot");
    return hero;
}

// --- aiming ---

float CHeroNew::AimAngle() const
{
    const float f = mpSkeleton->getScaleX();
    const qe::Vec2 pos = GetPos();
    const qe::Vec2 shoulder(pos.x + mpArmBone->getWorldX() * f, pos.y + mpArmBone->getWorldY());
    float aim = 0.f;
    float best = 1e8f;
    if (mpLayer) {
        for (CActionPlayer* monster : mpLayer->GetMonsters()) {
            if (!monster || !monster->IsLiving()) continue;
            const qe::Vec2 d = monster->GetPos() - shoulder;
            const float d2 = d.x * d.x + d.y * d.y;
            // Squared distances spare the root. `best` shrinks only for a monster inside the cone,
            // so a closer one behind the hero does not hide a target in front; of two equally far,
            // the first in the list stays.
            if (d2 > kAimRange2 || d2 >= best) continue;
            // Signed angle from the facing (f, 0) to d.
            const float angle = std::atan2(f * d.y, f * d.x) * 57.29578f;
            if (angle > -kAimCone && angle < kAimCone) {
                aim = angle;
                best = d2;
            }
        }
    }
    // A target above gives a negative offset for either facing. With f = 1 and d = (100, 50) the
    // angle is about 26.6 and is negated; with f = -1 and d = (-100, 50) it is already about
    // -26.6. Without a target the result is 0, which brings the arm back to rest.
    return f > 0.f ? -aim : aim;
}

void CHeroNew::Aim()
{
    if (!mpSkeleton) return;
    if (mpArmBone) {
        float step = AimAngle() - mpArmBone->getRotationOffset();
        // The clamp makes the arm swing instead of jump: from 0 toward -26.6 it moves by -2 for 13
        // ticks, then by the remaining -0.6. The head adds half of each step.
        step = std::fmax(-kAimStep, std::fmin(kAimStep, step));
        mpArmBone->setRotationOffset(mpArmBone->getRotationOffset() + step);
        if (mpHeadBone) mpHeadBone->setRotationOffset(mpHeadBone->getRotationOffset() + step * 0.5f);
    }
    if (mpShadowSlot) {
        const bool shown = mpShadowSlot->color.a > 0.99f;
        // The shadow shows on the ground only. A half-faded shadow counts as not shown, so landing
        // brings it to full alpha.
        if (shown != mbOnGround) mpShadowSlot->color.a = mbOnGround ? 1.f : 0.f;
    }
}

// True only if some part of the hero can be seen: the node is running, it and its parents are
// visible, and at least one slot has an attachment whose combined alpha is above 0. The shadow is
// skipped, since it alone does not make a visible hero.
bool CHeroNew::IsDrawn() const
{
    if (!mpSkeleton || !mpSkeleton->isRunning() || mpSkeleton->getDisplayedOpacity() == 0) return false;
    for (const qe::Node* n = mpSkeleton; n; n = n->getParent())
        if (!n->isVisible()) return false;
    for (const qe::Slot* slot : mpSkeleton->getSkeleton().getDrawOrder()) {
        if (slot == mpShadowSlot) continue;
        const qe::RegionAttachment* a = slot->getAttachment();
        if (a && slot->color.a * a->color.a > 0.f) return true;
    }
    return false;
}

void CHeroNew::Tick(float dt)
{
    // The arm turns first, so whatever the base tick does finds the new angle.
    Aim();
    CActionPlayer::Tick(dt);
}

// --- the HUD ---

void CHeroNew::UpdateBloodBar()
{
    CUIGameLayer* hud = Hud();
    if (!hud) return;
    // Overkill is shown as zero: -12 of 200 reads "0/200" with an empty bar, and 50 of 200 fills
    // 25 percent. A maximum of 0 gives an empty bar instead of a division by zero.
    const float h = std::fmax(mfHp, 0.f);
    char text[64];
    std::snprintf(text, sizeof text, "%.0f/%.0f", h, mfHpMax);
    if (hud->mpBloodText) hud->mpBloodText->setString(text);
    if (hud->mpBloodBar) hud->mpBloodBar->setPercentage(mfHpMax > 0.f ? h / mfHpMax * 100.f : 0.f);
}

// Negative amounts are ignored. Zero just refreshes the label, without the pickup timeline. The
// coins are counted even when there is no HUD.
void CHeroNew::UpdateMoney(int n)
{
    if (n < 0 || !g_pGameinfo) return;
    g_pGameinfo->mnGatherCoins += n;
    CUIGameLayer* hud = Hud();
    if (!hud) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", g_pGameinfo->mnGatherCoins);
    if (hud->mpMoneyLabel) hud->mpMoneyLabel->setString(text);
    if (n != 0 && hud->mpAnimMgr && hud->mpAnimMgr->hasTimeline("chijb")) hud->mpAnimMgr->runTimeline("chijb");
}

// Shows loaded rounds against rounds in reserve: 7 loaded and 3 spare magazines of 30 read "7/90".
// The trace repeats the label's text, so it is written only when there is a label.
void CHeroNew::UpdateBullet(const CSkillAccCount* gun)
{
    CUIGameLayer* hud = Hud();
    if (!gun || !hud || !hud->mpBulletLabel) return;
    char text[48];
    if (gun->IsUnlimitedReserve())
        std::snprintf(text, sizeof text, "%d/%s", gun->mnBullets,
                      g_pGameinfo && g_pGameinfo->mpUnlimited ? g_pGameinfo->mpUnlimited : "");
    else
        std::snprintf(text, sizeof text, "%d/%d", gun->mnBullets, gun->mnSpareMagazines * gun->mnCartridgeBullets);
    hud->mpBulletLabel->setString(text);
    if (qe::Trace::isOpen()) {
        Json::Value event(Json::objectValue);
        event["event"] = "ammo";
        event["label"] = text;
        qe::Trace::write(event);
    }
}

// --- weapons and items ---

void CHeroNew::ChangeSkill(int index, CSkillBase* skill)
{
    if (index < 0) return;
    // The gap is filled with null: index 2 in an empty list makes three slots, so readers of
    // mvSkills must expect empty ones.
    if (size_t(index) >= mvSkills.size()) mvSkills.resize(size_t(index) + 1, nullptr);
    CSkillBase* old = mvSkills[size_t(index)];
    CSkillAccCount* newGun = skill ? skill->AsAccCount() : nullptr;
    if (old) {
        CSkillAccCount* oldGun = old->AsAccCount();
        // Outside a level the records are what counts: a gun put away in the hub may hold
        // rounds of a lost level or miss a bought magazine, and the next win would store them.
        if (mpLayer && oldGun && oldGun->mpItemInfo && oldGun->mnCartridgeBullets > 0 && newGun &&
            newGun->mpItemInfo != oldGun->mpItemInfo)
            mmBulletStock[oldGun->mpItemInfo] = oldGun->GetStock();
        if (mbReloading && oldGun && oldGun->mpItemInfo) {
            // The reload ends with the gun, but the record remembers it was reloading.
            const bool reloading = oldGun->mpItemInfo->mbReloading;
            // A temporary state is built just for its Detach, which ends the reload. The flag is
            // read before and put back after, because Detach may change it.
            CFSM_ExChBullet(this, "", 0.f, oldGun).Detach();
            oldGun->mpItemInfo->mbReloading = reloading;
        }
        // Everything needed from the old gun has been read by now.
        RetireSkill(old);
    }
    if (newGun && newGun->mpItemInfo && newGun->mnCartridgeBullets > 0) {
        auto it = mmBulletStock.find(newGun->mpItemInfo);
        if (it != mmBulletStock.end()) {
            // The stock is one total of rounds. With magazines of 30, 70 rounds give 2 spare and
            // 10 loaded. 60 give 2 spare and none loaded, so one spare is loaded at once, unless
            // the record says the gun was reloading: then it stays empty for that reload.
            newGun->mnSpareMagazines = it->second / newGun->mnCartridgeBullets;
            newGun->mnBullets = it->second % newGun->mnCartridgeBullets;
            if (newGun->mnBullets == 0 && newGun->mnSpareMagazines > 0 && !newGun->mpItemInfo->mbReloading) {
                --newGun->mnSpareMagazines;
                newGun->mnBullets = newGun->mnCartridgeBullets;
            }
        }
        if (mpSkeleton) ActAnim(IdleAnim(), nullptr, nullptr, true);
    }
    mvSkills[size_t(index)] = skill;
}

// A CIncLife item works at once and is never held. Any other item is kept, along with the
// reference that Build returned.
void CHeroNew::InitItem(SItemInfo* record)
{
    CItemBase* item = CItemBase::Build(this, record);
    if (!item) return;
    if (dynamic_cast<CIncLife*>(item)) {
        item->Apply();
        item->release();
        return;
    }
    // Built again (an upgrade): the new one takes the old one's place.
    for (CItemBase*& held : mvItems) {
        // Replacing in place keeps the item's index, which ApplayItem and the HUD's count labels
        // both go by.
        if (held->mpItemInfo == record) {
            held->release();
            held = item;
            return;
        }
    }
    mvItems.push_back(item);
}

// A null item refreshes every label. Items beyond the last label are held but have no count on the
// HUD.
void CHeroNew::UpdateItems(const CItemBase* item)
{
    CUIGameLayer* hud = Hud();
    if (!hud) return;
    constexpr size_t kLabels = sizeof hud->mpItemCount / sizeof hud->mpItemCount[0];
    for (size_t i = 0; i < mvItems.size() && i < kLabels; ++i) {
        if (item && mvItems[i] != item) continue;
        if (!hud->mpItemCount[i]) continue;
        char text[16];
        std::snprintf(text, sizeof text, "%d", mvItems[i]->mnCount);
        hud->mpItemCount[i]->setString(text);
    }
}

// Takes the count from the record into the held item, the opposite way to SubmitBullet. The label
// is left for UpdateItems.
void CHeroNew::UpdateItem(const SItemInfo* record)
{
    for (CItemBase* item : mvItems) {
        if (item->mpItemInfo == record) {
            item->mnCount = record->mnCount;
            return;
        }
    }
}

void CHeroNew::ApplayItem(int i)
{
    if (i >= 0 && size_t(i) < mvItems.size()) mvItems[size_t(i)]->Apply();
}

void CHeroNew::SubmitBullet()
{
    // The stock goes first, because an entry stays in the map after its gun is taken up again and
    // may be out of date. The guns in the slots submit afterwards and have the last word.
    for (auto& [record, stock] : mmBulletStock) record->mnCount = stock;
    mmBulletStock.clear();
    for (CSkillBase* skill : mvSkills)
        if (CSkillAccCount* gun = skill ? skill->AsAccCount() : nullptr) gun->SubmitBullet();
    for (CItemBase* item : mvItems)
        if (item->mpItemInfo) item->mpItemInfo->mnCount = item->mnCount;
}

// The records stay as they are. Guns in the slots are not touched here.
void CHeroNew::CancelBullet()
{
    mmBulletStock.clear();
    for (CItemBase* item : mvItems)
        if (item->mpItemInfo) item->mnCount = item->mpItemInfo->mnCount;
}

// --- life ---

void CHeroNew::Revival()
{
    // Health, jump and contact count start over, and the hero counts as standing before any floor
    // reports a contact.
    mfHp = mfHpMax;
    mnJumpPhase = 0;
    mnTouchCount = 0;
    mbOnGround = true;
    if (mpState) mpState->RemoveAll(0);
    // The death animation faded every part out, and no later animation keys their colour:
    // the parts go back to their setup look before the idle pose shows them.
    if (mpSkeleton) mpSkeleton->getSkeleton().setSlotsToSetupPose();
    // The old states are removed before idle goes in, and OnEnter needs the state that InstallIdle
    // leaves in mpState.
    InstallIdle();
    mpState->OnEnter();
    UpdateBloodBar();
}

void CHeroNew::Death()
{
    // Counted before the base class handles the death, so code run from there sees the new number.
    // Revival does not take it back.
    if (g_pGameinfo) ++g_pGameinfo->mnHeroDeaths;
    CActionPlayer::Death();
}
