#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/input/InputScript.h"

// The bot's fingers and keys: what it wants held and tapped becomes the touch and key
// events a player's would be, one frame's worth at a time.
class CBotInput {
public:
    static constexpr int kTouchId = 0;

    // Starts frame `frame`: the releases that fall due now go out first.
    void Begin(uint64_t frame, std::vector<qe::InputEvent>* out);
    // Holds or lets go of a key; nothing goes out when it already is so.
    void Hold(const std::string& key, bool down);
    bool IsHeld(const std::string& key) const;
    // Lets go now and presses again next frame (the game missed the first press).
    void Repress(const std::string& key);
    // Down now, up `frames` later.
    void Press(const std::string& key, int frames = 2);
    // A finger down at `at` now and up three frames later; false while one is under way.
    bool Tap(const qe::Vec2& at);
    bool Busy() const;
    void ReleaseAll();
    uint64_t Frame() const { return mnFrame; }

private:
    struct SPending {
        uint64_t mnAt;
        qe::InputEvent mEvent;
    };
    void Emit(qe::InputEvent e);
    void Key(const std::string& key, bool down);

    uint64_t mnFrame = 0;
    std::vector<qe::InputEvent>* mpOut = nullptr;
    std::vector<std::string> mvHeld;
    std::vector<SPending> mvPending;
};
