#pragma once

#include "engine/base/Math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qe {

// Scripted input replayed by frame number. One event a line:
//   FRAME down|move|up X Y [ID]     a touch, X and Y in design units from the lower-left
//   FRAME key NAME down|up          a key by its SDL name (Right, Space, J, ...)
//   FRAME pad plug|unplug           a virtual gamepad is plugged in or pulled out
//   FRAME pad BUTTON down|up        its button (SDL's names: a, b, dpleft, start, ...;
//                                   a trigger pressed like a button: all the way)
//   FRAME pad AXIS VALUE            its axis (leftx, lefty, rightx, righty, lefttrigger,
//                                   righttrigger) from -1 to 1
// FRAME counts from 1, the host's first frame.
// '#' starts a comment; blank lines are skipped. Events of one frame keep the file's order.
struct InputEvent {
    enum class Kind { TouchDown, TouchMove, TouchUp, KeyDown, KeyUp, PadPlug, PadUnplug, PadButton, PadAxis };
    uint64_t frame = 0;
    Kind kind = Kind::TouchDown;
    Vec2 location;
    int touchId = 0;
    std::string key;   // a key's name; a pad button's or axis's name
    float value = 0.f; // PadButton: 1 down, 0 up; PadAxis: -1 to 1
    bool isPad() const { return kind >= Kind::PadPlug; }
};

class InputScript {
public:
    // One line. Returns false with `error` (the reason, without file or line) when the
    // line is malformed; true with `isEvent` false for blank and comment lines.
    static bool parseLine(const std::string& line, InputEvent& out, bool& isEvent, std::string& error);
    // A whole file. On failure `error` is "FILE:LINE: reason".
    static bool load(const std::string& path, std::vector<InputEvent>& out, std::string& error);
    static bool parse(const std::string& text, const std::string& name, std::vector<InputEvent>& out,
                      std::string& error);
};

} // namespace qe
