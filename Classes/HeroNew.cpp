#include "HeroNew.h"

#include <cmath>
#include <cstdio>

#include "FSM_Base.h"
#include "FSM_Idle.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "HeroOne.h"
#include "Table.h"
#include "UIGameLayer.h"
#include "engine/base/Log.h"
#include "engine/scene/Label.h"
#include "engine/skeleton/SkeletonNode.h"
#include "engine/ui/AnimationManager.h"
#include "engine/ui/ProgressTimer.h"

namespace {
constexpr float kAimRange2 = 422500.f; // 650 pixels
constexpr float kAimCone = 45.f;
constexpr float kAimStep = 2.f;

CUIGameLayer* Hud()
{
    return g_pGameinfo ? g_pGameinfo->mpUIGameLayer : nullptr;
}
} // namespace

CHeroNew::CHeroNew() : CActionPlayer(COBY_HERO)
{
    InstallIdle();
    mbAI = false;
    mbNoHurt = true;
}

CHeroNew* CHeroNew::create(int id)
{
    if (id != 1 || !g_pGameinfo) return nullptr;
    CTable* table = g_pGameinfo->GetTable(CSV_PLAYER_PROPERTY);
    if (!table) return nullptr;
    table->Location("ID", id);
    if (table->IsEnd() || table->mnCurRow < 1) {
        qe::log("data/player_property.csv: no hero with ID %d", id);
        return nullptr;
    }
    const char* const columns[] = {"model", "scale", "wide", "high", "runspeed"};
    for (const char* column : columns) {
        if (!table->FieldByName(column)) {
            qe::log("data/player_property.csv: hero %d: no column \"%s\"", id, column);
            return nullptr;
        }
    }
    const std::string path = std::string("ress/actor/") + table->FieldByName("model")->AsString();
    const float scale = table->FieldByName("scale")->AsFloat();
    const float wide = table->FieldByName("wide")->AsFloat();
    const float high = table->FieldByName("high")->AsFloat();
    const float runSpeed = table->FieldByName("runspeed")->AsFloat();
    if (!(scale > 0.f)) {
        qe::log("data/player_property.csv: hero %d: scale %g is not above 0", id, scale);
        return nullptr;
    }
    // The skeleton reader logs the file and the fault.
    qe::SkeletonNode* skeleton = qe::SkeletonNode::createWithFile(path + ".json", path + ".atlas", scale);
    if (!skeleton) return nullptr;
    CHeroNew* hero = new CHeroOne();
    hero->mSize = qe::Vec2(wide * scale, high * scale);
    hero->mfRunSpeed = 12.2f * runSpeed;
    hero->mpSkeleton = skeleton;
    skeleton->retain();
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
            if (d2 > kAimRange2 || d2 >= best) continue;
            // Signed angle from the facing (f, 0) to d.
            const float angle = std::atan2(f * d.y, f * d.x) * 57.29578f;
            if (angle > -kAimCone && angle < kAimCone) {
                aim = angle;
                best = d2;
            }
        }
    }
    return f > 0.f ? -aim : aim;
}

void CHeroNew::Aim()
{
    if (!mpSkeleton) return;
    if (mpArmBone) {
        float step = AimAngle() - mpArmBone->getRotationOffset();
        step = std::fmax(-kAimStep, std::fmin(kAimStep, step));
        mpArmBone->setRotationOffset(mpArmBone->getRotationOffset() + step);
        if (mpHeadBone) mpHeadBone->setRotationOffset(mpHeadBone->getRotationOffset() + step * 0.5f);
    }
    if (mpShadowSlot) {
        const bool shown = mpShadowSlot->color.a > 0.99f;
        if (shown != mbOnGround) mpShadowSlot->color.a = mbOnGround ? 1.f : 0.f;
    }
}

void CHeroNew::Tick(float dt)
{
    Aim();
    CActionPlayer::Tick(dt);
}

// --- the HUD ---

void CHeroNew::UpdateBloodBar()
{
    CUIGameLayer* hud = Hud();
    if (!hud) return;
    const float h = std::fmax(mfHp, 0.f);
    char text[64];
    std::snprintf(text, sizeof text, "%.0f/%.0f", h, mfHpMax);
    if (hud->mpBloodText) hud->mpBloodText->setString(text);
    if (hud->mpBloodBar) hud->mpBloodBar->setPercentage(mfHpMax > 0.f ? h / mfHpMax * 100.f : 0.f);
}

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

// The ammunition, the items and the skills' stock come with the weapons and items.
void CHeroNew::UpdateBullet(const CSkillAccCount*) {}

void CHeroNew::InitItem(SItemInfo*) {}

void CHeroNew::UpdateItems(const CItemBase*) {}

void CHeroNew::UpdateItem(const SItemInfo*) {}

void CHeroNew::ApplayItem(int) {}

void CHeroNew::SubmitBullet()
{
    for (auto& [record, stock] : mmBulletStock) record->mnCount = stock;
    mmBulletStock.clear();
}

void CHeroNew::CancelBullet()
{
    mmBulletStock.clear();
}

// --- life ---

void CHeroNew::Revival()
{
    mfHp = mfHpMax;
    mnJumpPhase = 0;
    mnTouchCount = 0;
    mbOnGround = true;
    if (mpState) mpState->RemoveAll(0);
    InstallIdle();
    mpState->OnEnter();
    UpdateBloodBar();
}

void CHeroNew::Death()
{
    if (g_pGameinfo) ++g_pGameinfo->mnHeroDeaths;
    CActionPlayer::Death();
}
