/*
 * Turns text scripts of timed input into sorted events, and writes events back in the same text
 * form as they happen. Loading reads a whole file, splits it into lines, parses each into an event
 * and sorts the result by frame; the first bad line stops it with the file name and line number in
 * the error. The recorder writes a header with the seed and window size, then one line per event,
 * using the formatters that mirror the parsers. A change to the syntax therefore has to be made on
 * both sides, or recordings no longer replay.
 */
#include "engine/input/InputScript.h"

#include "engine/input/PadNames.h"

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

// Digits only, so signs and fractions are refused. The cap of 18 digits keeps the value below
// 10^18, which fits 64 bits, so strtoull cannot overflow and needs no errno check.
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
    // strtod sets errno on a range error but does not clear it on success, so a stale value would
    // refuse good numbers.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The end must be the end of the word, or "12px" would pass as 12. strtod also accepts "nan"
    // and "inf", which the finite test turns away.
    if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v) || std::fabs(v) > 1e7) return false;
    out = float(v);
    return true;
}

// At most 7 digits, so atoi stays within int. The output may be written even when the answer is
// false because the id is above the limit.
bool parseId(const std::string& s, int& out)
{
    if (s.empty() || s.size() > 7) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = std::atoi(s.c_str());
    return out <= kMaxScriptTouchId;
}

// "800x600" splits at the first x into 800 and 600. Both halves go through parseId(), so
// kMaxScriptTouchId bounds them as well as 16384; a second x fails there as a non-digit.
bool parseSize(const std::string& s, int& w, int& h)
{
    const size_t x = s.find('x');
    if (x == std::string::npos || !parseId(s.substr(0, x), w) || !parseId(s.substr(x + 1), h)) return false;
    return w > 0 && h > 0 && w <= 16384 && h <= 16384;
}

constexpr const char* kHeaderMark = "# recorded:";

// The shortest text that reads back as the same float.
std::string floatText(float v)
{
    char buf[32];
    // Nine significant digits are enough for any float, so the loop ends with an exact text. 0.1f
    // already matches at 6 digits as "0.1", while 1234567 gives 1.23457e+06 at 6, which reads as
    // 1234570, and matches at 7.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, double(v));
        if (std::strtof(buf, nullptr) == v) break;
    }
    return buf;
}

template <size_t N>
bool oneOf(const std::string& s, const char* const (&names)[N])
{
    for (const char* n : names)
        if (s == n) return true;
    return false;
}

// Gets the whole line's words, with the frame in w[0] and "pad" in w[1] already handled by
// parseLine(). The count and the last word choose the form: "5 pad leftx -0.5" has four words and
// does not end in down or up, so leftx must be an axis. The event may be half filled on failure;
// the caller then discards it.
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
        if (!oneOf(e.key, kPadButtonNames)) {
            error = "\"" + e.key + "\" is not a gamepad button (a, b, x, y, start, dpleft, ...)";
            return false;
        }
        e.kind = InputEvent::Kind::PadButton;
        // A button shares the axis field as 1 or 0, and formatLine() turns anything above 0 back
        // into "down".
        e.value = w[3] == "down" ? 1.f : 0.f;
        return true;
    }
    if (!oneOf(e.key, kPadAxisNames)) {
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

// True with isEvent false means a blank or comment line, which is no error. The event is built in
// a local and moved out at the end, so a bad line leaves the caller's untouched.
bool InputScript::parseLine(const std::string& rawLine, InputEvent& out, bool& isEvent, std::string& error)
{
    isEvent = false;
    std::string line = rawLine;
    // A # starts a comment anywhere in the line, even inside a word, so a key name cannot contain
    // one.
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
        // With four fields the id keeps the default of InputEvent.
        if (w.size() == 5 && !parseId(w[4], e.touchId)) {
            error = "the touch id \"" + w[4] + "\" is not an integer from 0 to " + std::to_string(kMaxScriptTouchId);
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
    } else if (kind == "lifecycle") {
        if (w.size() != 3 || !isLifecycleName(w[2])) {
            error = "a lifecycle event is FRAME lifecycle background|foreground|focus_lost|quit|pad_added|pad_removed";
            return false;
        }
        e.kind = InputEvent::Kind::Lifecycle;
        e.key = w[2];
    } else if (kind == "pad") {
        if (!parsePad(w, e, error)) return false;
    } else {
        error = "unknown event \"" + kind + "\" (expected down, move, up, key, lifecycle or pad)";
        return false;
    }
    out = std::move(e);
    isEvent = true;
    return true;
}

bool InputScript::isLifecycleName(const std::string& name)
{
    return name == "background" || name == "foreground" || name == "focus_lost" || name == "quit" ||
           name == "pad_added" || name == "pad_removed";
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test that
// does not scan the line.
bool InputScript::isHeaderLine(const std::string& line) { return line.rfind(kHeaderMark, 0) == 0; }

bool InputScript::parseHeader(const std::string& line, ScriptHeader& out, std::string& error)
{
    static const char* kForm = "a header is \"# recorded: seed N window WxH [level ID]\"";
    if (!isHeaderLine(line)) {
        error = kForm;
        return false;
    }
    const std::vector<std::string> w = words(line.substr(std::strlen(kHeaderMark)));
    ScriptHeader h;
    bool seed = false, window = false;
    // Fields come in name and value pairs, in any order: "seed 7 window 800x600" is read at i = 0
    // and i = 2. An odd word count leaves the last name without a value, which is caught before
    // w[i + 1] is read.
    for (size_t i = 0; i < w.size(); i += 2) {
        if (i + 1 >= w.size()) {
            error = std::string(kForm) + ": \"" + w[i] + "\" has no value";
            return false;
        }
        const std::string& v = w[i + 1];
        uint64_t n = 0;
        // A field given twice fails its "not seen yet" test and falls through to the error below.
        // The bound on n keeps the cast to 32 bits from cutting the seed.
        if (w[i] == "seed" && !seed && parseFrame(v, n) && n <= 0xFFFFFFFFull) {
            h.seed = uint32_t(n);
            seed = true;
        } else if (w[i] == "window" && !window && parseSize(v, h.width, h.height)) {
            // No flag is needed for the level: a valid one is at least 100, so 0 means not seen
            // yet.
            window = true;
        } else if (w[i] == "level" && h.level == 0 && parseFrame(v, n) && n >= 100 && n <= 999999) {
            h.level = int(n);
        } else {
            error = std::string(kForm) + ": \"" + w[i] + " " + v + "\" is not one of its fields";
            return false;
        }
    }
    if (!seed || !window) {
        error = std::string(kForm) + ": the seed and the window are needed";
        return false;
    }
    // Reached only with both required fields read, so a header marked present has a seed and a
    // non-zero window.
    h.present = true;
    out = h;
    return true;
}

// Must start with the mark that isHeaderLine() looks for and use the names parseHeader() knows. A
// level of 0 means none and is left out.
std::string InputScript::formatHeader(const ScriptHeader& h)
{
    std::string s = std::string(kHeaderMark) + " seed " + std::to_string(h.seed) + " window " +
                    std::to_string(h.width) + "x" + std::to_string(h.height);
    if (h.level > 0) s += " level " + std::to_string(h.level);
    return s;
}

// Writes the fields in the order parseLine() expects, without a newline. Numbers go through
// floatText(), so a replayed position or axis value does not drift from the recorded one.
std::string InputScript::formatLine(const InputEvent& e)
{
    std::string s = std::to_string(e.frame);
    switch (e.kind) {
    case InputEvent::Kind::TouchDown:
    case InputEvent::Kind::TouchMove:
    case InputEvent::Kind::TouchUp:
        s += e.kind == InputEvent::Kind::TouchDown   ? " down "
             : e.kind == InputEvent::Kind::TouchMove ? " move "
                                                     : " up ";
        s += floatText(e.location.x) + " " + floatText(e.location.y);
        // Id 0 is left out, which gives the shorter four-field form of a touch.
        if (e.touchId != 0) s += " " + std::to_string(e.touchId);
        break;
    case InputEvent::Kind::KeyDown: s += " key " + e.key + " down"; break;
    case InputEvent::Kind::KeyUp: s += " key " + e.key + " up"; break;
    case InputEvent::Kind::Lifecycle: s += " lifecycle " + e.key; break;
    case InputEvent::Kind::PadPlug: s += " pad plug"; break;
    case InputEvent::Kind::PadUnplug: s += " pad unplug"; break;
    case InputEvent::Kind::PadButton: s += " pad " + e.key + (e.value > 0.f ? " down" : " up"); break;
    case InputEvent::Kind::PadAxis: s += " pad " + e.key + " " + floatText(e.value); break;
    }
    return s;
}

bool InputScript::parse(const std::string& text, const std::string& name, std::vector<InputEvent>& out,
                        std::string& error, ScriptHeader* header)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    std::vector<InputEvent> events;
    if (header) *header = ScriptHeader{};
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in an error is the one an editor shows.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A header counts only on the first line and only when the caller asked for it. Elsewhere
        // the same text begins with # and parseLine() skips it as a comment.
        if (header && number == 1 && isHeaderLine(line)) {
            std::string why;
            if (!parseHeader(line, *header, why)) {
                error = name + ":1: " + why;
                return false;
            }
            continue;
        }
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

bool InputScript::load(const std::string& path, std::vector<InputEvent>& out, std::string& error, ScriptHeader* header)
{
    struct stat st;
    // Checked before opening, because opening a FIFO could wait for a writer and a folder may open
    // but not read. When stat() itself fails, the open below reports the reason.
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
    // An empty file puts nothing in the stream and parses as a script with no events, which is a
    // success.
    ss << f.rdbuf();
    return parse(ss.str(), path, out, error, header);
}

InputRecorder::~InputRecorder() { close(); }

bool InputRecorder::open(const std::string& path, const ScriptHeader& header, std::string& error)
{
    // The earlier recording ends even if the new one cannot be opened, and the recorder is then
    // closed.
    close();
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = path + ": cannot be written: it is a folder";
        return false;
    }
    // This empties an existing file, so recording over an old script loses it.
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        error = path + ": cannot be written: " + std::strerror(errno);
        return false;
    }
    std::fprintf(file_, "%s\n", InputScript::formatHeader(header).c_str());
    // Flushed at once, so a run that ends before its first input still leaves a script that loads.
    std::fflush(file_);
    return true;
}

void InputRecorder::write(const InputEvent& event)
{
    // Without an open file the event is dropped silently, so callers need not ask whether a
    // recording is running.
    if (!file_) return;
    std::fprintf(file_, "%s\n", InputScript::formatLine(event).c_str());
    std::fflush(file_); // a run that crashes keeps what led up to it
}

void InputRecorder::close()
{
    if (file_) std::fclose(file_);
    // The destructor and open() both call this, so the pointer is cleared to keep a second call
    // from closing the file twice.
    file_ = nullptr;
}

} // namespace qe
