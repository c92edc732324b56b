#include "FSM_TimeEffect.h"

#include "ActionPlayer.h"
#include "CEffect.h"
#include "engine/scene/Node.h"

CFSM_TimeEffect::CFSM_TimeEffect(CActionPlayer* owner, const std::string& effectFile, float duration)
    : CFSM_Base(owner), mfTimeLeft(duration), mstrEffectFile(effectFile)
{
}

// mpEffect is not copied: the copy's own OnEnter loads one, and two states never stop the same
// effect.
CFSM_TimeEffect::CFSM_TimeEffect(const CFSM_TimeEffect& other)
    : CFSM_Base(other), mfTimeLeft(other.mfTimeLeft), mstrEffectFile(other.mstrEffectFile)
{
}

void CFSM_TimeEffect::OnEnter() { ShowEffect(); }

void CFSM_TimeEffect::ShowEffect()
{
    if (mpEffect || mstrEffectFile.empty()) return;
    // Not drawn anywhere without a layer; a copy from the cache would stay without one.
    qe::Node* layer = mpOwner->GetEffectLayer();
    if (!layer) return;
    mpEffect = CCEffect::LoadFile(mstrEffectFile.c_str(), layer);
    if (mpEffect) mpEffect->StartAtPos(mpOwner->GetPos(), true);
}

void CFSM_TimeEffect::PlaceEffect()
{
    if (mpEffect) mpEffect->mpNode->setPosition(mpOwner->GetPos());
}

void CFSM_TimeEffect::OnExit()
{
    if (!mpEffect) return;
    mpEffect->StopAnim(true);
    mpEffect = nullptr;
}

void CFSM_TimeEffect::Tick(float dt)
{
    // RemoveSelf releases this state: what follows must not touch it.
    CFSM_Base* old = mpOld;
    if (mfTimeLeft > 0.f) {
        PlaceEffect();
        mfTimeLeft -= dt;
        if (mfTimeLeft <= 0.f) RemoveSelf();
    }
    PassOn(old, dt);
}
