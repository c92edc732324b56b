#pragma once

#include <json/value.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qe {

// Which keys do what, and which key each gamepad control stands for. Whoever uses an
// action defines it with its default keys; the settings' "keys" object (action -> key
// names) and "pad" object (control -> key name) override the defaults entry by entry.
// A gamepad has no meaning of its own: each control is turned into the key it names, so
// a screen that understands keys understands the pad.
class KeyBindings {
public:
    static KeyBindings& instance();

    // The controls of a game controller, by the names SDL gives them ("a", "dpleft",
    // "lefttrigger", ...) plus the four directions of each stick ("leftstick_left", ...).
    static const std::vector<std::string>& padControls();
    static bool isPadControl(const std::string& control);

    // An action and the keys it answers to unless the settings say otherwise. Defining it
    // again replaces both.
    void defineAction(const std::string& action, const std::vector<std::string>& keys);
    bool hasAction(const std::string& action) const;
    // The keys a pad control stands for unless the settings say otherwise (one control may
    // press two keys, as a button that jumps in a level and confirms on the other screens).
    // False for a name that is not a control.
    bool definePadControl(const std::string& control, const std::vector<std::string>& keys);
    // How key names are told apart from typing errors (the backend knows them); without
    // one, any non-empty name is a key.
    void setKeyNameCheck(std::function<bool(const std::string&)> check) { keyNameCheck_ = std::move(check); }
    bool isKeyName(const std::string& name) const;

    // Takes "keys" and "pad" from the settings over the defaults. Each entry is a key name
    // or a list of them ("" or [] for none). A missing entry (or a missing object) is added
    // with its default and `changed` set, so that the caller saves them. A bad entry (an
    // action or control nobody defined, a value that is not a key name or a list of key
    // names) is left as it is in the file and reported in `problems`, each naming the entry
    // and what is wrong; its default stays in force.
    void apply(Json::Value& keys, Json::Value& pad, std::vector<std::string>& problems, bool& changed);
    // Every action and control back to its default.
    void resetToDefaults();

    // Whether `key` (in any case) does `action`.
    bool is(const std::string& action, const std::string& key) const;
    const std::vector<std::string>& keysOf(const std::string& action) const;
    // The keys a pad control stands for; none when it is unbound.
    const std::vector<std::string>& padKeys(const std::string& control) const;

private:
    KeyBindings() = default;
    struct Action {
        std::vector<std::string> defaults;
        std::vector<std::string> keys;
        std::vector<std::string> lower; // keys, lower case, for lookups
    };
    struct Control {
        std::vector<std::string> defaults;
        std::vector<std::string> keys;
    };
    void setKeys(Action& action, const std::vector<std::string>& keys);
    std::vector<std::string> readKeys(const Json::Value& v, std::string& wrong) const;
    std::map<std::string, Action> actions_;
    std::vector<std::string> actionOrder_; // as defined, for the file
    std::map<std::string, Control> controls_;
    std::function<bool(const std::string&)> keyNameCheck_;
};

} // namespace qe
