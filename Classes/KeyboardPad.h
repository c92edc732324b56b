#pragma once

#include <string>

// The desktop keys, making exactly the requests of the HUD's pads: Left/Right or A/D turn
// the hero and run (released, it stops), Space, W or Up jump, J holds the attack button,
// K presses the skill button.
class CKeyboardPad {
public:
    // Acts on the account's hero in the running level; nothing without both.
    void OnKey(const std::string& key, bool down);
    // Forgets what is held (a scene change lets every key go).
    void Reset();

    bool mbLeftHeld = false;
    bool mbRightHeld = false;
    bool mbAttackHeld = false;
    // The direction pressed last wins while both are held.
    float mfLastDir = 1.f;

private:
    // Runs toward the held direction, or stops when none is held.
    void UpdateMove();
};
