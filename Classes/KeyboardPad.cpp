/*
 * Turns key events into finger presses on the HUD's pads. OnKey asks CKeyMap which action a key
 * does and acts on the first match, with left and right tested first. These two share one pad and
 * go through UpdateMove, while the other actions go through Press, with one held flag for each
 * button.
 */
#include "KeyboardPad.h"

#include "GameInfo.h"
#include "KeyMap.h"

#include "SimpleDPad.h"
#include "UIGameLayer.h"
#include "engine/scene/Director.h"
#include "engine/scene/Event.h"
#include "engine/scene/EventDispatcher.h"

namespace {
// Where on the move pad a key puts its finger: well inside the pad, on its half.
constexpr float kMoveReach = 100.f;
} // namespace

qe::EventListenerKeyboard* CKeyboardPad::Listen(CUIGameLayer* hud)
{
    auto* keys = qe::EventListenerKeyboard::create();
    // The lambdas keep hud as a bare pointer, so the listener must not outlive the HUD.
    keys->onKeyPressed = [hud](const std::string& key, qe::Event*) { hud->OnKey(key, true); };
    keys->onKeyReleased = [hud](const std::string& key, qe::Event*) { hud->OnKey(key, false); };
    qe::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, hud);
    return keys;
}

void CKeyboardPad::Reset()
{
    // Clears the flags without lifting any finger. mfLastDir can keep its value, since it is read
    // only while both directions are held, and their presses have set it by then.
    mbLeftHeld = mbRightHeld = mbAttackHeld = false;
    mbMovePressed = mbJumpHeld = mbSkillHeld = false;
    mbItemHeld[0] = mbItemHeld[1] = false;
}

void CKeyboardPad::UpdateMove()
{
    CSimpleDPad* pad = mpHud ? mpHud->mpMovePad : nullptr;
    if (!pad) return;
    if (!mbLeftHeld && !mbRightHeld) {
        if (mbMovePressed) pad->KeyRelease();
        mbMovePressed = false;
        return;
    }
    // Holding Left and then pressing Right gives 1, the last direction; letting go of Right leaves
    // only Left, so the finger goes back to 100 left of the pad's position.
    const float dir = mbLeftHeld && mbRightHeld ? mfLastDir : (mbRightHeld ? 1.f : -1.f);
    const qe::Vec2 at = pad->getPosition() + qe::Vec2(dir * kMoveReach, 0.f);
    if (mbMovePressed) {
        pad->KeyMove(at);
    } else {
        if (g_pGameinfo) g_pGameinfo->CompleteGuideOn(pad);
        // Keeps what KeyPress returned: after a refused press the flag stays false, and the next
        // change of a direction key presses again instead of moving a finger that is not down.
        mbMovePressed = pad->KeyPress(at);
    }
}

void CKeyboardPad::Press(CSimpleDPad* pad, bool& held, bool down)
{
    if (held == down) return;
    held = down;
    if (!pad) return;
    if (down) {
        if (g_pGameinfo) g_pGameinfo->CompleteGuideOn(pad);
        pad->KeyPress(pad->getPosition());
    } else
        pad->KeyRelease();
}

void CKeyboardPad::OnKey(const std::string& key, bool down)
{
    if (!mpHud) return;
    const bool left = CKeyMap::Is("left", key);
    const bool right = CKeyMap::Is("right", key);
    if (left || right) {
        bool& held = right ? mbRightHeld : mbLeftHeld;
        // Repeats stop here, before mfLastDir is written, so an older key that repeats cannot take
        // the direction back from the newer one.
        if (held == down) return;
        held = down;
        if (down) mfLastDir = right ? 1.f : -1.f;
        UpdateMove();
    } else if (CKeyMap::Is("jump", key)) {
        Press(mpHud->mpJumpPad, mbJumpHeld, down);
    } else if (CKeyMap::Is("fire", key)) {
        Press(mpHud->mpAttackPad, mbAttackHeld, down);
    } else if (CKeyMap::Is("skill", key)) {
        Press(mpHud->mpSkillPad, mbSkillHeld, down);
    } else if (CKeyMap::Is("item1", key) || CKeyMap::Is("item2", key)) {
        const int i = CKeyMap::Is("item1", key) ? 0 : 1;
        Press(mpHud->mpItemPad[i], mbItemHeld[i], down);
    }
}
