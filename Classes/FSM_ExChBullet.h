#pragma once

#include "FSM_TimeEffect.h"

class CSkillAccCount;

// The reload of one gun: no moving attack starts until the magazine is full again.
class CFSM_ExChBullet : public CFSM_TimeEffect {
public:
    CFSM_ExChBullet(CActionPlayer* owner, const std::string& effectFile, float duration, CSkillAccCount* skill)
        : CFSM_TimeEffect(owner, effectFile, duration), mpSkill(skill)
    {
    }
    // Only with an unlimited reserve or a spare magazine; a record-less gun that cannot
    // reload hands the HUD back to another fitted weapon.
    bool Attach() override;
    int GetFlag() const override { return FSMS_EXCHBULLET; }
    CFSM_Base* Clone() const override { return new CFSM_ExChBullet(*this); }
    void OnEnter() override;
    void OnExit() override;
    void Tick(float dt) override;

    CSkillAccCount* mpSkill;

protected:
    void PlaceEffect() override;

private:
    CFSM_ExChBullet(const CFSM_ExChBullet& other) : CFSM_TimeEffect(other), mpSkill(other.mpSkill) {}
};
