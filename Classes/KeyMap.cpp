/*
 * Holds the default keys and pad controls, lays the player's settings over them and answers
 * whether a key does an action. Define feeds the tables below to the KeyBindings singleton, Load
 * then applies the "keys" and "pad" settings to it, and Is asks it. Load and Is both call Define
 * first, so neither depends on the caller having done so.
 */
#include "KeyMap.h"

#include <cstdio>

#include <json/value.h>

#include "engine/base/Trace.h"
#include "engine/base/UserDefault.h"
#include "engine/input/KeyBindings.h"
#include "engine/ui/FocusScope.h"

namespace {

// One row of the defaults: an action and the keys that do it, each of them enough by itself.
struct SActionKeys {
    const char* mstrAction;
    std::vector<std::string> mvKeys;
};

struct SPadKeys {
    const char* mstrControl;
    std::vector<std::string> mvKeys;
};

// The keys of a level, and the title's start; the other menus' keys are the focus's own.
const SActionKeys kActions[] = {
    {"left", {"Left", "A"}}, {"right", {"Right", "D"}},  {"jump", {"Space", "W", "Up"}},
    {"fire", {"J"}},         {"skill", {"K"}},           {"item1", {"E"}},
    {"item2", {"R"}},        {"pause", {"Escape"}},      {"switcher", {"Q"}},
    {"weapon1", {"1"}},      {"weapon2", {"2"}},         {"weapon3", {"3"}},
    {"weapon4", {"4"}},      {"title_start", {"Space"}},
};

// A pad control presses the keys it names, in a level and on every other screen alike: the
// south button jumps (Space) and confirms (Return), the east one goes back (Backspace).
const SPadKeys kPad[] = {
    {"dpleft", {"Left"}},
    {"dpright", {"Right"}},
    {"dpup", {"Up"}},
    {"dpdown", {"Down"}},
    {"leftstick_left", {"Left"}},
    {"leftstick_right", {"Right"}},
    {"leftstick_up", {"Up"}},
    {"leftstick_down", {"Down"}},
    {"a", {"Space", "Return"}},
    {"b", {"Backspace"}},
    {"x", {"J"}},
    {"righttrigger", {"J"}},
    {"y", {"K"}},
    {"lefttrigger", {"K"}},
    {"leftshoulder", {"E"}},
    {"rightshoulder", {"R"}},
    {"back", {"Q"}},
    {"start", {"Escape"}},
};

// Set by the first Define and not cleared again, so the defaults are handed over once per run.
bool gbDefined = false;

} // namespace

void CKeyMap::Define()
{
    if (gbDefined) return;
    gbDefined = true;
    qe::KeyBindings& keys = qe::KeyBindings::instance();
    for (const SActionKeys& a : kActions) keys.defineAction(a.mstrAction, a.mvKeys);
    // The focus's actions must be defined here as well, because they share the "keys" object: this
    // way they are in place before Load applies the settings.
    qe::FocusScope::defineKeys();
    for (const SPadKeys& p : kPad) keys.definePadControl(p.mstrControl, p.mvKeys);
}

std::vector<std::string> CKeyMap::Load()
{
    Define();
    qe::UserDefault& settings = qe::UserDefault::instance();
    Json::Value keys = settings.getValueForKey("keys");
    Json::Value pad = settings.getValueForKey("pad");
    std::vector<std::string> problems;
    bool changed = false;
    qe::KeyBindings::instance().apply(keys, pad, problems, changed);
    // The settings are stored and flushed only when apply reports a change, so a file that already
    // has its entries is not rewritten at each start.
    if (changed) {
        settings.setValueForKey("keys", keys);
        settings.setValueForKey("pad", pad);
        std::string error; // flush logs the reason
        settings.flush(error);
    }
    for (const std::string& problem : problems) {
        std::fprintf(stderr, "quorel: settings.json: %s\n", problem.c_str());
        // Standard error has the problem by now whether or not a trace is open; only the trace
        // event is skipped, and the loop goes on to the next problem.
        if (!qe::Trace::isOpen()) continue;
        Json::Value event(Json::objectValue);
        event["event"] = "settings";
        event["problem"] = problem;
        qe::Trace::write(event);
    }
    return problems;
}

bool CKeyMap::Is(const char* action, const std::string& key)
{
    Define();
    return qe::KeyBindings::instance().is(action, key);
}
