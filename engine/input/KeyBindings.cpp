#include "engine/input/KeyBindings.h"

#include <algorithm>
#include <cctype>

namespace qe {

namespace {

std::string lowerCase(const std::string& s)
{
    std::string out = s;
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string joined(const std::vector<std::string>& keys)
{
    if (keys.empty()) return "none";
    std::string out;
    for (const std::string& k : keys) out += (out.empty() ? "" : ", ") + k;
    return out;
}

const std::vector<std::string> kNoKeys;
const std::string kNoKey;

} // namespace

KeyBindings& KeyBindings::instance()
{
    static KeyBindings bindings;
    return bindings;
}

const std::vector<std::string>& KeyBindings::padControls()
{
    static const std::vector<std::string> controls = {"a",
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
                                                      "righttrigger",
                                                      "leftstick_left",
                                                      "leftstick_right",
                                                      "leftstick_up",
                                                      "leftstick_down",
                                                      "rightstick_left",
                                                      "rightstick_right",
                                                      "rightstick_up",
                                                      "rightstick_down"};
    return controls;
}

bool KeyBindings::isPadControl(const std::string& control)
{
    const std::vector<std::string>& all = padControls();
    return std::find(all.begin(), all.end(), control) != all.end();
}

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
        actionOrder_.push_back(action);
        found = actions_.emplace(action, Action{}).first;
    }
    found->second.defaults = keys;
    setKeys(found->second, keys);
}

bool KeyBindings::hasAction(const std::string& action) const { return actions_.count(action) != 0; }

bool KeyBindings::definePadControl(const std::string& control, const std::string& key)
{
    if (!isPadControl(control)) return false;
    controls_[control] = Control{key, key};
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
    for (auto& [name, control] : controls_) control.key = control.defaultKey;
}

void KeyBindings::apply(Json::Value& keys, Json::Value& pad, std::vector<std::string>& problems, bool& changed)
{
    resetToDefaults();
    if (keys.isNull()) {
        keys = Json::Value(Json::objectValue);
        changed = true;
    }
    if (!keys.isObject()) {
        problems.push_back("\"keys\" is not an object of actions and their keys; every action keeps its default");
    } else {
        for (const std::string& name : keys.getMemberNames())
            if (!actions_.count(name)) problems.push_back("\"keys\".\"" + name + "\": no action has that name");
        for (const std::string& name : actionOrder_) {
            Action& action = actions_[name];
            if (!keys.isMember(name)) {
                Json::Value list(Json::arrayValue);
                for (const std::string& k : action.defaults) list.append(k);
                keys[name] = list;
                changed = true;
                continue;
            }
            const Json::Value& v = keys[name];
            std::vector<std::string> chosen;
            std::string wrong;
            if (v.isString()) {
                chosen.push_back(v.asString());
            } else if (v.isArray()) {
                for (const Json::Value& k : v) {
                    if (!k.isString()) {
                        wrong = "holds something that is not a key name";
                        break;
                    }
                    chosen.push_back(k.asString());
                }
            } else {
                wrong = "is not a key name or a list of key names";
            }
            if (wrong.empty())
                for (const std::string& k : chosen)
                    if (!isKeyName(k)) {
                        wrong = "\"" + k + "\" is not a key name";
                        break;
                    }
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
        const Json::Value& v = pad[name];
        Control& control = controls_[name];
        // "" unbinds a control on purpose.
        if (!v.isString() || (!v.asString().empty() && !isKeyName(v.asString()))) {
            const std::string what = v.isString() ? "\"" + v.asString() + "\" is not a key name" : "is not a key name";
            problems.push_back("\"pad\".\"" + name + "\": " + what + "; the default (" +
                               (control.defaultKey.empty() ? std::string("none") : control.defaultKey) + ") stays");
            continue;
        }
        control.key = v.asString();
    }
    for (const auto& [name, control] : controls_) {
        if (pad.isMember(name) || control.defaultKey.empty()) continue;
        pad[name] = control.defaultKey;
        changed = true;
    }
}

bool KeyBindings::is(const std::string& action, const std::string& key) const
{
    auto found = actions_.find(action);
    if (found == actions_.end() || key.empty()) return false;
    const std::vector<std::string>& lower = found->second.lower;
    // Key names are short and few: compare without building a lower-case copy.
    for (const std::string& k : lower) {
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

const std::string& KeyBindings::padKey(const std::string& control) const
{
    auto found = controls_.find(control);
    return found == controls_.end() ? kNoKey : found->second.key;
}

} // namespace qe
