#include "KeyboardPad.h"

#include "ActionPlayer.h"
#include "FSM_Attack.h"
#include "FSM_Jump.h"
#include "FSM_Move.h"
#include "GameInfo.h"
#include "GameLayer.h"

namespace {
CActionPlayer* Hero() { return g_pGameinfo ? g_pGameinfo->mUserInfo.mpHero : nullptr; }
} // namespace

void CKeyboardPad::Reset() { mbLeftHeld = mbRightHeld = mbAttackHeld = false; }

void CKeyboardPad::UpdateMove()
{
    CActionPlayer* hero = Hero();
    if (!hero) return;
    if (mbLeftHeld || mbRightHeld) {
        // The pad turns the hero first, then asks for the run.
        const float dir = mbLeftHeld && mbRightHeld ? mfLastDir : (mbRightHeld ? 1.f : -1.f);
        hero->SetDir(dir);
        CFSM_Move(hero).Attach();
    } else {
        CFSM_Move(hero).Detach();
    }
}

void CKeyboardPad::OnKey(const std::string& key, bool down)
{
    CActionPlayer* hero = Hero();
    CGameLayer* level = g_pGameinfo ? g_pGameinfo->mpGameLayer : nullptr;
    if (!hero || !level) return;
    if (key == "Left" || key == "A" || key == "Right" || key == "D") {
        const bool right = key == "Right" || key == "D";
        bool& held = right ? mbRightHeld : mbLeftHeld;
        if (held == down) return;
        held = down;
        if (down) mfLastDir = right ? 1.f : -1.f;
        // A paused level takes no orders, but a key let go is let go.
        if (!level->mbPaused || !down) UpdateMove();
    } else if (key == "Space" || key == "W" || key == "Up") {
        if (down && !level->mbPaused) CFSM_Jump(hero).Attach();
    } else if (key == "J") {
        if (mbAttackHeld == down) return;
        mbAttackHeld = down;
        level->mbAttackHeld = down;
        if (!down) hero->MoveAttackEnd(1);
    } else if (key == "K") {
        if (down && !level->mbPaused) CFSM_Attack(hero, 0).Attach();
    }
}
