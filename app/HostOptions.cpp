/*
 * Turns the command line into a HostOptions and refuses what cannot work, with a message for the
 * first fault found. ParseHostOptions walks the arguments once, filling fields as it goes, and
 * ends in CheckCombination, which judges flags against each other and makes the folders absolute.
 * CheckHostPaths is a separate step that asks the file system; it relies on the data folder being
 * filled in, so it comes after a successful parse. Nothing here creates a file or a folder.
 */
#include "HostOptions.h"

#include "bot/BotPilot.h"

#include <cstdlib>
#include <filesystem>

namespace {

// Accepts digits alone. strtoull by itself would also take leading spaces, a sign or trailing
// text, so the characters are tested first. `out` is written even when the number is above `max`;
// callers use it only on true.
bool parseUnsigned(const std::string& s, uint64_t max, uint64_t& out)
{
    // Nineteen digits at most reach 9999999999999999999, which is below 2^64, so strtoull cannot
    // overflow. Leading zeros count towards the nineteen.
    if (s.empty() || s.size() > 19) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = std::strtoull(s.c_str(), nullptr, 10);
    return out <= max;
}

// A file the host is to write: its folder must be there, and it must not be a folder
// itself. `argument` is the flag and its value as given, for the message.
bool writableFileName(const std::string& argument, const std::string& path, std::string& error)
{
    namespace fs = std::filesystem;
    // The error_code overloads make a path that cannot be examined answer false here instead of
    // throwing.
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        error = argument + ": it is a folder";
        return false;
    }
    fs::path folder = fs::path(path).parent_path();
    // A bare name such as "shot.png" has an empty parent path, which would not pass as a folder;
    // it stands for the working folder.
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, ec)) {
        error = argument + ": the folder " + folder.string() +
                (fs::exists(folder, ec) ? " is not a folder" : " does not exist");
        return false;
    }
    return true;
}

} // namespace

std::string AbsoluteFromHere(const std::string& path)
{
    // "" must stay "", since callers read it as "not given".
    if (path.empty() || path[0] == '/') return path;
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    // The path is tidied as text, without following links, so it need not exist: "../maps" from
    // /home/game becomes /home/maps. If the working folder cannot be found, the path comes back as
    // given.
    return ec ? path : full.lexically_normal().string();
}

const char* HostUsage()
{
    // The defaults quoted in this text are typed by hand: a change to the width and height in
    // HostOptions, or to DefaultDataDir, has to be made here too.
    return "usage: quorel [options]\n"
           "  --headless             no window; each frame advances exactly 1/60 s, as fast as possible\n"
           "  --frames N             stop cleanly after N frames\n"
           "  --seed N               seed of the random generator (0..4294967295); fixes it for the run\n"
           "  --window WxH           frame size in pixels (default 1136x640, also headless)\n"
           "  --data-dir DIR         writable folder (default $XDG_DATA_HOME/quorel or ~/.local/share/quorel)\n"
           "  --resources DIR        resource folder (default: share/quorel/resources beside an installed\n"
           "                         game, else the built resources)\n"
           "  --screenshot FRAME:PATH  write frame FRAME as a PNG (repeatable; headless uses the software renderer)\n"
           "  --script FILE          replay scripted input (see docs/host.md)\n"
           "  --trace FILE           write JSON-lines events (scene changes, ...) to FILE\n"
           "  --level ID             after the login, go straight into that level's first section\n"
           "  --record FILE          write every input the run receives to FILE, as a script\n"
           "  --autoplay             the bot plays (the campaign, or the --level)\n"
           "  --strategy NAME        with --autoplay: play (the bot), rush, rush_all, stand_fire or idle\n"
           "  --watch                rebuild the section in play when its map or layout is saved\n"
           "  --content DIR          with --watch: the content folder the resources were built from\n"
           "                         (default: the source tree's, for the build's own resources)\n"
           "  --stats-every N        every N frames, a sample of memory and time per frame (trace, else stderr)\n"
           "  --version              print the version\n"
           "  --help                 this text\n";
}

std::string DefaultDataDir()
{
    // A variable that is set but empty counts as unset; otherwise the folder would become
    // "/quorel" at the root.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/quorel";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/quorel";
    // Still relative: CheckCombination makes it absolute along with a folder given by --data-dir.
    return "./quorel-data";
}

namespace {

// Flags whose value names a file or a folder, and must not be empty.
struct SNameFlag {
    const char* flag;
    // A pointer to member, so that one branch of the parser can fill whichever field the row
    // names.
    std::string HostOptions::*field;
    const char* what;
};
// A new flag that takes just a file or folder name needs only a row here to be parsed; its line in
// HostUsage is separate.
const SNameFlag kNameFlags[] = {
    {"--data-dir", &HostOptions::dataDir, "folder"}, {"--resources", &HostOptions::resources, "folder"},
    {"--content", &HostOptions::content, "folder"},  {"--script", &HostOptions::script, "file"},
    {"--trace", &HostOptions::trace, "file"},        {"--record", &HostOptions::record, "file"}};

// Null means the flag is not in the table, and the parser goes on to its own chain of comparisons.
const SNameFlag* FindNameFlag(const std::string& arg)
{
    for (const SNameFlag& f : kNameFlags)
        if (arg == f.flag) return &f;
    return nullptr;
}

// What the flags ask for together; the folders made absolute.
bool CheckCombination(HostOptions& o, bool strategyGiven, std::string& error);

} // namespace

bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& o, std::string& error)
{
    // The strategy field starts as "play", so its value cannot tell whether --strategy was given.
    bool strategyGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moving `i` on makes the loop skip the value. `a` still refers to the flag itself, so
        // messages built after this call name the right argument. The value is taken as it stands,
        // even if it begins with dashes.
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        if (const SNameFlag* named = FindNameFlag(a)) {
            if (!value(v)) return false;
            if (v.empty()) {
                error = a + ": the " + named->what + " name is empty";
                return false;
            }
            o.*(named->field) = v;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--frames") {
            uint64_t n = 0;
            if (!value(v)) return false;
            // The bound of 2^40 fits an int64_t, so the cast below cannot turn negative and be
            // mistaken for the -1 that means no limit. 0 is accepted.
            if (!parseUnsigned(v, uint64_t(1) << 40, n)) {
                error = "--frames: \"" + v + "\" is not a frame count";
                return false;
            }
            o.frames = int64_t(n);
        } else if (a == "--stats-every") {
            uint64_t n = 0;
            if (!value(v)) return false;
            // 0 is refused because the field uses it for "no samples".
            if (!parseUnsigned(v, uint64_t(1) << 40, n) || n == 0) {
                error = "--stats-every: \"" + v + "\" is not a frame count from 1";
                return false;
            }
            o.statsEvery = n;
        } else if (a == "--seed") {
            uint64_t n = 0;
            if (!value(v)) return false;
            if (!parseUnsigned(v, 0xFFFFFFFFull, n)) {
                error = "--seed: \"" + v + "\" is not a number from 0 to 4294967295";
                return false;
            }
            o.seed = uint32_t(n);
            // Tells --seed 0 from no seed at all; without it main seeds from the clock.
            o.seedGiven = true;
        } else if (a == "--window") {
            if (!value(v)) return false;
            // "800x600" splits at index 3 into "800" and "600". In "800x600x2" the second part is
            // "600x2", which the digit test refuses.
            const size_t x = v.find('x');
            uint64_t w = 0, h = 0;
            if (x == std::string::npos || !parseUnsigned(v.substr(0, x), 16384, w) ||
                !parseUnsigned(v.substr(x + 1), 16384, h) || w == 0 || h == 0) {
                error = "--window: \"" + v + "\" is not WIDTHxHEIGHT (1 to 16384 each)";
                return false;
            }
            o.width = int(w);
            o.height = int(h);
            o.windowGiven = true;
        } else if (a == "--screenshot") {
            if (!value(v)) return false;
            // The first colon splits, so the path may hold more of them: "120:out/a:b.png" is
            // frame 120 and "out/a:b.png". "120:" is refused for its empty path.
            const size_t c = v.find(':');
            uint64_t f = 0;
            if (c == std::string::npos || !parseUnsigned(v.substr(0, c), uint64_t(1) << 40, f) || c + 1 >= v.size()) {
                error = "--screenshot: \"" + v + "\" is not FRAME:PATH";
                return false;
            }
            if (f == 0) {
                error = "--screenshot " + v + ": frames count from 1";
                return false;
            }
            // Repeats add up here, while a repeated flag with a single field keeps its last value.
            o.screenshots.push_back({f, v.substr(c + 1)});
        } else if (a == "--level") {
            uint64_t n = 0;
            if (!value(v)) return false;
            // The lower bound also keeps 0 free as the field's "no level given". Whether the
            // tables hold the level is found out later, in main.
            if (!parseUnsigned(v, 999999, n) || n < 100) {
                error = "--level: \"" + v + "\" is not a level id (100 or more)";
                return false;
            }
            o.level = int(n);
        } else if (a == "--watch") {
            o.watch = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--strategy") {
            if (!value(v)) return false;
            E_BOT_STRATEGY known;
            // Only the name is tested here; the string is what is kept, and main looks it up again
            // to start the bot.
            if (!BotStrategyByName(v, known)) {
                error = "--strategy: \"" + v + "\" is not play, rush, rush_all, stand_fire or idle";
                return false;
            }
            o.strategy = v;
            strategyGiven = true;
        } else {
            error = "unknown option \"" + a + "\"";
            return false;
        }
    }
    return CheckCombination(o, strategyGiven, error);
}

namespace {

bool CheckCombination(HostOptions& o, bool strategyGiven, std::string& error)
{
    // A picture the run cannot reach is refused now, not reported after the whole run.
    for (const HostOptions::Shot& shot : o.screenshots) {
        // With --frames 100 a picture of frame 100 is still taken and one of frame 101 is refused.
        // A negative count sets no limit.
        if (o.frames >= 0 && shot.frame > uint64_t(o.frames)) {
            error = "--screenshot " + std::to_string(shot.frame) + ":" + shot.path + ": the run stops after frame " +
                    std::to_string(o.frames) + " (--frames)";
            return false;
        }
    }
    if (strategyGiven && !o.autoplay) {
        error = "--strategy is for the bot: it needs --autoplay";
        return false;
    }
    // An empty script means the flag was absent, as the parser refuses an empty name.
    if (o.autoplay && !o.script.empty()) {
        error = "--autoplay and --script both drive the game; give one of them";
        return false;
    }
    if (!o.content.empty() && !o.watch) {
        error = "--content is what --watch watches: it needs --watch";
        return false;
    }
    // Filled in before the step below, so that the default is made absolute too.
    if (o.dataDir.empty()) o.dataDir = DefaultDataDir();
    // Relative folders are the shell's: taken from the working folder now, not from the
    // resource folder the engine resolves names against.
    o.dataDir = AbsoluteFromHere(o.dataDir);
    // Left empty, it tells main to choose with DefaultResources.
    if (!o.resources.empty()) o.resources = AbsoluteFromHere(o.resources);
    if (!o.content.empty()) o.content = AbsoluteFromHere(o.content);
    return true;
}

} // namespace

bool CheckHostPaths(const HostOptions& o, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!o.resources.empty() && !fs::is_directory(o.resources, ec)) {
        error = "--resources " + o.resources + (fs::exists(o.resources, ec) ? ": not a folder" : ": does not exist");
        return false;
    }
    if (!o.content.empty() && !fs::is_directory(o.content, ec)) {
        error = "--content " + o.content + (fs::exists(o.content, ec) ? ": not a folder" : ": does not exist");
        return false;
    }
    // A data folder that does not exist yet passes, since main creates it; only something else in
    // its place is refused.
    if (fs::exists(o.dataDir, ec) && !fs::is_directory(o.dataDir, ec)) {
        error = "--data-dir " + o.dataDir + ": not a folder";
        return false;
    }
    for (const HostOptions::Shot& shot : o.screenshots)
        if (!writableFileName("--screenshot " + std::to_string(shot.frame) + ":" + shot.path, shot.path, error))
            return false;
    if (!o.trace.empty() && !writableFileName("--trace " + o.trace, o.trace, error)) return false;
    return true;
}
