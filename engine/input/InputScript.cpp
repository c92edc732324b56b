#include "engine/input/InputScript.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace qe {
namespace {

std::vector<std::string> words(const std::string& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

bool parseFrame(const std::string& s, uint64_t& out)
{
    if (s.empty() || s.size() > 18) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = std::strtoull(s.c_str(), nullptr, 10);
    return true;
}

bool parseFloat(const std::string& s, float& out)
{
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v) || std::fabs(v) > 1e7) return false;
    out = float(v);
    return true;
}

bool parseId(const std::string& s, int& out)
{
    if (s.empty() || s.size() > 6) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = std::atoi(s.c_str());
    return true;
}

const char* const kPadButtons[] = {"a",
                                   "b",
                                   "x",
                                   "y",
                                   "back",
                                   "guide",
                                   "start",
                                   "leftstick",
                                   "rightstick",
                                   "leftshoulder",
                                   "rightshoulder",
                                   "dpup",
                                   "dpdown",
                                   "dpleft",
                                   "dpright",
                                   "misc1",
                                   "paddle1",
                                   "paddle2",
                                   "paddle3",
                                   "paddle4",
                                   "touchpad",
                                   "lefttrigger",
                                   "righttrigger"};
const char* const kPadAxes[] = {"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};

template <size_t N>
bool oneOf(const std::string& s, const char* const (&names)[N])
{
    for (const char* n : names)
        if (s == n) return true;
    return false;
}

bool parsePad(const std::vector<std::string>& w, InputEvent& e, std::string& error)
{
    if (w.size() == 3 && (w[2] == "plug" || w[2] == "unplug")) {
        e.kind = w[2] == "plug" ? InputEvent::Kind::PadPlug : InputEvent::Kind::PadUnplug;
        return true;
    }
    if (w.size() != 4) {
        error = "a pad event is FRAME pad plug|unplug, FRAME pad BUTTON down|up or FRAME pad AXIS VALUE";
        return false;
    }
    e.key = w[2];
    if (w[3] == "down" || w[3] == "up") {
        if (!oneOf(e.key, kPadButtons)) {
            error = "\"" + e.key + "\" is not a gamepad button (a, b, x, y, start, dpleft, ...)";
            return false;
        }
        e.kind = InputEvent::Kind::PadButton;
        e.value = w[3] == "down" ? 1.f : 0.f;
        return true;
    }
    if (!oneOf(e.key, kPadAxes)) {
        error = "\"" + e.key + "\" is not a gamepad axis (leftx, lefty, rightx, righty, lefttrigger, righttrigger)";
        return false;
    }
    if (!parseFloat(w[3], e.value) || e.value < -1.f || e.value > 1.f) {
        error = "the axis value \"" + w[3] + "\" is not a number from -1 to 1";
        return false;
    }
    e.kind = InputEvent::Kind::PadAxis;
    return true;
}

} // namespace

bool InputScript::parseLine(const std::string& rawLine, InputEvent& out, bool& isEvent, std::string& error)
{
    isEvent = false;
    std::string line = rawLine;
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    const std::vector<std::string> w = words(line);
    if (w.empty()) return true;

    InputEvent e;
    if (!parseFrame(w[0], e.frame)) {
        error = "the frame number \"" + w[0] + "\" is not a non-negative integer";
        return false;
    }
    if (e.frame == 0) {
        // The host counts frames from 1: an event at 0 would be replayed at frame 1.
        error = "frame 0 does not exist; the first frame is 1";
        return false;
    }
    if (w.size() < 2) {
        error = "an event kind (down, move, up or key) must follow the frame number";
        return false;
    }
    const std::string& kind = w[1];
    if (kind == "down" || kind == "move" || kind == "up") {
        if (w.size() < 4) {
            error = "a touch needs X and Y";
            return false;
        }
        if (w.size() > 5) {
            error = "too many fields for a touch (FRAME " + kind + " X Y [ID])";
            return false;
        }
        if (!parseFloat(w[2], e.location.x)) {
            error = "X \"" + w[2] + "\" is not a number";
            return false;
        }
        if (!parseFloat(w[3], e.location.y)) {
            error = "Y \"" + w[3] + "\" is not a number";
            return false;
        }
        if (w.size() == 5 && !parseId(w[4], e.touchId)) {
            error = "the touch id \"" + w[4] + "\" is not a small non-negative integer";
            return false;
        }
        e.kind = kind == "down"   ? InputEvent::Kind::TouchDown
                 : kind == "move" ? InputEvent::Kind::TouchMove
                                  : InputEvent::Kind::TouchUp;
    } else if (kind == "key") {
        if (w.size() != 4) {
            error = "a key event is FRAME key NAME down|up";
            return false;
        }
        e.key = w[2];
        if (w[3] == "down") {
            e.kind = InputEvent::Kind::KeyDown;
        } else if (w[3] == "up") {
            e.kind = InputEvent::Kind::KeyUp;
        } else {
            error = "a key goes \"down\" or \"up\", not \"" + w[3] + "\"";
            return false;
        }
    } else if (kind == "pad") {
        if (!parsePad(w, e, error)) return false;
    } else {
        error = "unknown event \"" + kind + "\" (expected down, move, up, key or pad)";
        return false;
    }
    out = std::move(e);
    isEvent = true;
    return true;
}

bool InputScript::parse(const std::string& text, const std::string& name, std::vector<InputEvent>& out,
                        std::string& error)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    std::vector<InputEvent> events;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        InputEvent e;
        bool isEvent = false;
        std::string why;
        if (!parseLine(line, e, isEvent, why)) {
            error = name + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        if (!isEvent) continue;
        events.push_back(std::move(e));
    }
    // Lines need not be in frame order; within a frame the file's order holds.
    std::stable_sort(events.begin(), events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    out = std::move(events);
    return true;
}

bool InputScript::load(const std::string& path, std::vector<InputEvent>& out, std::string& error)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = path + ": cannot be read: " + (S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a file");
        return false;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = path + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    std::ostringstream ss;
    ss << f.rdbuf();
    return parse(ss.str(), path, out, error);
}

} // namespace qe
