#pragma once

#include <string>
#include <vector>

// The game's keys and gamepad controls. Each action answers to its default keys (the
// README's key table) unless the settings' "keys" object names others; each gamepad
// control stands for the key the "pad" object names. The menus' own actions ("menu_up",
// "menu_press", "menu_back", ...) belong to the screens' focus and share the same object.
class CKeyMap {
public:
    // Defines every action and control with its default (once; later calls do nothing).
    static void Define();
    // Takes the settings over the defaults: missing entries are written back with their
    // defaults; each bad entry is reported on stderr and in the trace ("settings" event)
    // and its default kept. Returns the problems. For after the settings file has been
    // checked (CGameInfo::Getssid): a write now must not save over a damaged file's copy.
    static std::vector<std::string> Load();
    // Whether `key` does `action` (defining the actions first when nobody has).
    static bool Is(const char* action, const std::string& key);
};
