#pragma once

#include "engine/base/Math.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qe {

// Scripted input replayed by frame number. One event a line:
//   FRAME down|move|up X Y [ID]     a touch, X and Y in design units from the lower-left
//   FRAME key NAME down|up          a key by its SDL name (Right, Space, J, ...)
//   FRAME lifecycle NAME            background, foreground, focus_lost, quit, pad_added or
//                                   pad_removed
//   FRAME pad plug|unplug           a virtual gamepad is plugged in or pulled out
//   FRAME pad BUTTON down|up        its button (SDL's names: a, b, dpleft, start, ...;
//                                   a trigger pressed like a button: all the way)
//   FRAME pad AXIS VALUE            its axis (leftx, lefty, rightx, righty, lefttrigger,
//                                   righttrigger) from -1 to 1
// FRAME counts from 1, the host's first frame.
// '#' starts a comment; blank lines are skipped. Events of one frame keep the file's order.
// A recorded file starts with a header comment, "# recorded: seed N window WxH [level ID]",
// naming what the run was started with.
struct InputEvent {
    enum class Kind {
        TouchDown,
        TouchMove,
        TouchUp,
        KeyDown,
        KeyUp,
        Lifecycle,
        PadPlug,
        PadUnplug,
        PadButton,
        PadAxis
    };
    uint64_t frame = 0;
    Kind kind = Kind::TouchDown;
    Vec2 location;
    int touchId = 0;
    std::string key;   // a key's name, a lifecycle event's, or a pad button's or axis's
    float value = 0.f; // PadButton: 1 down, 0 up; PadAxis: -1 to 1
    bool isPad() const { return kind >= Kind::PadPlug; }
};

// What a recorded run was started with.
struct ScriptHeader {
    bool present = false;
    uint32_t seed = 0;
    int width = 0;
    int height = 0;
    int level = 0; // 0: none was given
};

// The largest touch id a line may carry: the window's fingers count from 1000000.
constexpr int kMaxScriptTouchId = 9999999;

class InputScript {
public:
    // One line. Returns false with `error` (the reason, without file or line) when the
    // line is malformed; true with `isEvent` false for blank and comment lines.
    static bool parseLine(const std::string& line, InputEvent& out, bool& isEvent, std::string& error);
    // A whole file. On failure `error` is "FILE:LINE: reason".
    // With `header`, a first line "# recorded: ..." fills it (a malformed one is an error).
    static bool load(const std::string& path, std::vector<InputEvent>& out, std::string& error,
                     ScriptHeader* header = nullptr);
    static bool parse(const std::string& text, const std::string& name, std::vector<InputEvent>& out,
                      std::string& error, ScriptHeader* header = nullptr);
    // The line parseLine reads back as the same event (floats written to round-trip).
    static std::string formatLine(const InputEvent& event);
    static std::string formatHeader(const ScriptHeader& header);
    // One header line; false with the reason when it is not one.
    static bool parseHeader(const std::string& line, ScriptHeader& out, std::string& error);
    // True when `line` claims to be a header (malformed or not).
    static bool isHeaderLine(const std::string& line);
    static bool isLifecycleName(const std::string& name);
};

// Writes the events a run receives as a script, a line each, flushed as it goes.
class InputRecorder {
public:
    ~InputRecorder();
    bool open(const std::string& path, const ScriptHeader& header, std::string& error);
    void write(const InputEvent& event);
    void close();
    bool isOpen() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
};

} // namespace qe
