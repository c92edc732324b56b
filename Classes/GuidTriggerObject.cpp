#include "GuidTriggerObject.h"

#include "ActionPlayer.h"
#include "GameInfo.h"
#include "GameLayer.h"

void CGuidTriggerObject::OnHit(b2Contact*, CCollObject* other)
{
    // The hero's fixtures may each begin a contact in one step: the event is told once.
    // A trigger with conditions looks for the hero itself on its ticks.
    if (mbFired || HasConditions() || !IsHero(other)) return;
    mbFired = true;
    if (g_pGameinfo) g_pGameinfo->ShowGuide(mstrGuideId.c_str());
}

bool CGuidTriggerObject::ConditionsHold() const
{
    CActionPlayer* hero = mpGameLayer ? mpGameLayer->GetHero() : nullptr;
    if (!hero || !hero->IsLiving() || hero->mfHpMax <= 0.f) return false;
    const qe::Vec2 at = hero->GetPos();
    if (!mArea.containsPoint(at)) return false;
    if (mfHurtBelow > 0.f && hero->mfHp >= mfHurtBelow * hero->mfHpMax) return false;
    if (mnMonstersNear > 0) {
        int near = 0;
        for (CActionPlayer* monster : mpGameLayer->GetMonsters())
            if (monster && monster->mnCobyType == COBY_MONSTER && monster->IsLiving() &&
                monster->GetPos().distance(at) <= mfNear)
                ++near;
        if (near < mnMonstersNear) return false;
    }
    return true;
}

void CGuidTriggerObject::Tick(b2Body* body, float dt)
{
    if (mbFired) {
        Retire(body);
        return;
    }
    if (!HasConditions() || !g_pGameinfo) return;
    // Play since the last step was done: a step the player was just shown has to be tried
    // before the next one darkens the screen.
    if (g_pGameinfo->mnGuideStepsDone != mnStepsSeen) {
        mnStepsSeen = g_pGameinfo->mnGuideStepsDone;
        mfQuiet = 0.f;
    } else {
        mfQuiet += dt;
    }
    // Nothing new is taught while the level is ending.
    if (mfQuiet < mfRest || (mpGameLayer && mpGameLayer->mfEndDelay > 0.f) || !ConditionsHold()) return;
    mbFired = true;
    g_pGameinfo->ShowGuide(mstrGuideId.c_str());
}
