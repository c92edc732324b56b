#pragma once

#include <string>

class CSimpleDPad;
class CUIGameLayer;
namespace qe {
class EventListenerKeyboard;
} // namespace qe

// The desktop keys, pressing the HUD's pads as a finger would (so a key does exactly what
// its touch does): "left"/"right" (Left/Right or A/D) hold the move pad's left or right
// half, "jump" (Space, W or Up) taps the jump button, "fire" (J) holds the attack button,
// "skill" (K) presses the skill button, "item1"/"item2" (E, R) press the item buttons.
// The keys are the settings' (CKeyMap).
class CKeyboardPad {
public:
    explicit CKeyboardPad(CUIGameLayer* hud) : mpHud(hud) {}
    // Registers a key listener that passes every key to the HUD's OnKey while it is shown.
    static qe::EventListenerKeyboard* Listen(CUIGameLayer* hud);
    void OnKey(const std::string& key, bool down);
    // Forgets what is held (the HUD is gone).
    void Reset();

    bool mbLeftHeld = false;
    bool mbRightHeld = false;
    bool mbAttackHeld = false;
    // The direction pressed last wins while both are held.
    float mfLastDir = 1.f;

private:
    // Holds, moves or lifts the finger on the move pad to match the held keys.
    void UpdateMove();
    // A press (down) or a lift of a pad's centre; repeats of a held key are dropped.
    void Press(CSimpleDPad* pad, bool& held, bool down);

    CUIGameLayer* mpHud;
    bool mbMovePressed = false;
    bool mbJumpHeld = false;
    bool mbSkillHeld = false;
    bool mbItemHeld[2] = {};
};
