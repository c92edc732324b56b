/*
 * Keeps a table of actions and a table of gamepad controls, both holding default keys beside the
 * keys in force, and answers lookups from the latter. Defaults are registered first through
 * defineAction and definePadControl, then apply lays the two JSON settings objects over them, and
 * is, keysOf and padKeys read the result. The order matters: defining an action again after apply
 * puts its defaults back in force, and an action still undefined when apply runs has its settings
 * entry reported as unknown. The tables live in one shared instance, with no lock around them.
 */
#include "engine/input/KeyBindings.h"

#include "engine/input/PadNames.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace qe {

namespace {

std::string lowerCase(const std::string& s)
{
    std::string out = s;
    // tolower is undefined for negative arguments, and a plain char may be signed, so bytes above
    // 127 go through unsigned char first.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Key list as text for apply's messages: "Space" and "J" give "Space, J", an empty list gives
// "none".
std::string joined(const std::vector<std::string>& keys)
{
    if (keys.empty()) return "none";
    std::string out;
    for (const std::string& k : keys) out += (out.empty() ? "" : ", ") + k;
    return out;
}

// keysOf and padKeys return a reference to this for unknown names, so it has to outlive the call;
// a local vector there would dangle.
const std::vector<std::string> kNoKeys;

} // namespace

KeyBindings& KeyBindings::instance()
{
    static KeyBindings bindings;
    return bindings;
}

const std::vector<std::string>& KeyBindings::padControls()
{
    // The lambda runs on the first call and the list is then kept: 23 button names plus 2 sticks
    // times 4 directions, 31 in all.
    static const std::vector<std::string> controls = [] {
        std::vector<std::string> all(std::begin(kPadButtonNames), std::end(kPadButtonNames));
        // The sticks pushed one way count as buttons too.
        for (const char* stick : {"leftstick", "rightstick"})
            for (const char* way : {"_left", "_right", "_up", "_down"}) all.push_back(std::string(stick) + way);
        return all;
    }();
    return controls;
}

bool KeyBindings::isPadControl(const std::string& control)
{
    const std::vector<std::string>& all = padControls();
    return std::find(all.begin(), all.end(), control) != all.end();
}

// Keys change through here so that `lower` stays in step with `keys`; is compares against `lower`
// alone and would miss a key written straight into `keys`.
void KeyBindings::setKeys(Action& action, const std::vector<std::string>& keys)
{
    action.keys = keys;
    action.lower.clear();
    for (const std::string& k : keys) action.lower.push_back(lowerCase(k));
}

void KeyBindings::defineAction(const std::string& action, const std::vector<std::string>& keys)
{
    auto found = actions_.find(action);
    if (found == actions_.end()) {
        // The name enters the order list just when it enters the map, so a second definition
        // leaves no duplicate and apply handles the action once.
        actionOrder_.push_back(action);
        found = actions_.emplace(action, Action{}).first;
    }
    found->second.defaults = keys;
    setKeys(found->second, keys);
}

bool KeyBindings::hasAction(const std::string& action) const { return actions_.count(action) != 0; }

bool KeyBindings::definePadControl(const std::string& control, const std::vector<std::string>& keys)
{
    if (!isPadControl(control)) return false;
    // Both members get the same list: the first is the default, the second the keys in force,
    // which apply may replace.
    controls_[control] = Control{keys, keys};
    return true;
}

bool KeyBindings::isKeyName(const std::string& name) const
{
    if (name.empty()) return false;
    return keyNameCheck_ ? keyNameCheck_(name) : true;
}

void KeyBindings::resetToDefaults()
{
    for (auto& [name, action] : actions_) setKeys(action, action.defaults);
    for (auto& [name, control] : controls_) control.keys = control.defaults;
}

// A key name or a list of them; "" and [] stand for none. Empty `wrong` when it reads.
std::vector<std::string> KeyBindings::readKeys(const Json::Value& v, std::string& wrong) const
{
    std::vector<std::string> keys;
    if (v.isString()) {
        // A bare "" means no keys, but "" inside a list is pushed below and then refused by
        // isKeyName.
        if (!v.asString().empty()) keys.push_back(v.asString());
    } else if (v.isArray()) {
        for (const Json::Value& k : v) {
            if (!k.isString()) {
                wrong = "holds something that is not a key name";
                return {};
            }
            keys.push_back(k.asString());
        }
    } else {
        wrong = "is not a key name or a list of key names";
        return {};
    }
    for (const std::string& k : keys)
        if (!isKeyName(k)) {
            wrong = "\"" + k + "\" is not a key name";
            return {};
        }
    return keys;
}

namespace {

Json::Value listOf(const std::vector<std::string>& keys)
{
    Json::Value list(Json::arrayValue);
    for (const std::string& k : keys) list.append(k);
    return list;
}

} // namespace

void KeyBindings::apply(Json::Value& keys, Json::Value& pad, std::vector<std::string>& problems, bool& changed)
{
    // Starting from the defaults keeps a second apply from inheriting keys of the first, and lets
    // the error paths below simply skip an entry.
    resetToDefaults();
    if (keys.isNull()) {
        keys = Json::Value(Json::objectValue);
        // `changed` is set but never cleared in here, so the caller has to start it at false.
        changed = true;
    }
    if (!keys.isObject()) {
        problems.push_back("\"keys\" is not an object of actions and their keys; every action keeps its default");
    } else {
        for (const std::string& name : keys.getMemberNames())
            if (!actions_.count(name)) problems.push_back("\"keys\".\"" + name + "\": no action has that name");
        for (const std::string& name : actionOrder_) {
            // The lookup finds an existing entry, since names in the order list were put in the
            // map by defineAction as well.
            Action& action = actions_[name];
            if (!keys.isMember(name)) {
                keys[name] = listOf(action.defaults);
                changed = true;
                continue;
            }
            std::string wrong;
            const std::vector<std::string> chosen = readKeys(keys[name], wrong);
            if (!wrong.empty()) {
                problems.push_back("\"keys\".\"" + name + "\": " + wrong + "; the default (" + joined(action.defaults) +
                                   ") stays");
                continue;
            }
            setKeys(action, chosen);
        }
    }

    if (pad.isNull()) {
        pad = Json::Value(Json::objectValue);
        changed = true;
    }
    if (!pad.isObject()) {
        problems.push_back("\"pad\" is not an object of gamepad controls and their keys; every control keeps its "
                           "default");
        return;
    }
    for (const std::string& name : pad.getMemberNames()) {
        if (!isPadControl(name)) {
            problems.push_back("\"pad\".\"" + name + "\": a gamepad has no control of that name");
            continue;
        }
        // May create an entry for a control that has no defaults. It then starts unbound, and a
        // bad setting for it reports its default as "none".
        Control& control = controls_[name];
        std::string wrong;
        const std::vector<std::string> chosen = readKeys(pad[name], wrong);
        if (!wrong.empty()) {
            problems.push_back("\"pad\".\"" + name + "\": " + wrong + "; the default (" + joined(control.defaults) +
                               ") stays");
            continue;
        }
        control.keys = chosen;
    }
    // Runs after the settings were read, so it fills in what they lack. Controls without defaults
    // are left out of the file; a single default is written as a plain string and several as a
    // list, both of which readKeys accepts.
    for (const auto& [name, control] : controls_) {
        if (pad.isMember(name) || control.defaults.empty()) continue;
        pad[name] = control.defaults.size() == 1 ? Json::Value(control.defaults[0]) : listOf(control.defaults);
        changed = true;
    }
}

bool KeyBindings::is(const std::string& action, const std::string& key) const
{
    auto found = actions_.find(action);
    if (found == actions_.end() || key.empty()) return false;
    // These are already lower case, so just the queried key is folded: "SPACE" matches a binding
    // "Space" stored as "space".
    const std::vector<std::string>& lower = found->second.lower;
    // Key names are short and few: compare without building a lower-case copy.
    for (const std::string& k : lower) {
        // Equal length is checked first, which also keeps key[i] within bounds in the loop below.
        if (k.size() != key.size()) continue;
        bool same = true;
        for (size_t i = 0; i < k.size() && same; ++i)
            same = k[i] == char(std::tolower(static_cast<unsigned char>(key[i])));
        if (same) return true;
    }
    return false;
}

const std::vector<std::string>& KeyBindings::keysOf(const std::string& action) const
{
    auto found = actions_.find(action);
    return found == actions_.end() ? kNoKeys : found->second.keys;
}

const std::vector<std::string>& KeyBindings::padKeys(const std::string& control) const
{
    auto found = controls_.find(control);
    return found == controls_.end() ? kNoKeys : found->second.keys;
}

} // namespace qe
