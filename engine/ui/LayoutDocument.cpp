/*
 * Turns layout JSON into a LayoutDocument, a tree of node descriptions plus the timelines that
 * animate them, and works out a track's value at a given time. parseLayout reads the JSON and
 * hands it to a Parser, which walks the tree and checks each value as it copies it. The first
 * fault throws a Failure carrying the file and the path inside it, and parseLayout turns that into
 * its error text. Nodes are read before timelines, because tracks name nodes by ids collected on
 * the way. During playback sampleTrack picks the two keyframes around a time and blends them
 * through applyEase.
 */
#include "engine/ui/LayoutDocument.h"

#include "engine/base/JsonText.h"
#include "engine/ui/ControlEvent.h"

#include <json/reader.h>
#include <json/value.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

namespace qe {

namespace {

// The root node is at depth 0, so a node at depth 64 still passes and its child fails.
constexpr int kMaxDepth = 64;

// Thrown by Parser::fail and caught in parseLayout, so a fault deep in the recursion needs no
// error return at each level.
struct Failure {
    std::string message;
};

// A key under a path, spelled out only for a message: most values are fine, and building
// every path would cost more than reading the values.
struct Key {
    // Borrowed, as is name: a Key must not outlive the path it was made from. Here Keys are
    // temporaries that last for the one call they are passed to.
    const std::string& base;
    const char* name;
    std::string str() const { return base + "/" + name; }
};
// This operator and the two text overloads let the templated readers below take a finished string
// or a Key, and spell the path out only when it is needed.
std::string operator+(const Key& k, const char* more) { return k.str() + more; }
const std::string& text(const std::string& path) { return path; }
std::string text(const Key& path) { return path.str(); }

// A member, found once (isMember and operator[] look it up twice).
const Json::Value* at(const Json::Value& v, const char* key) { return v.find(key, key + std::strlen(key)); }

// A number fit for a layout: finite and within a sane range.
bool fitNumber(const Json::Value& v)
{
    // Booleans are refused by name, so that true can't stand in for 1.
    if (!v.isNumeric() || v.isBool()) return false;
    const double d = v.asDouble();
    // The limit itself is allowed: 10000000 passes and 10000001 does not, and the same holds for
    // the negative side.
    return std::isfinite(d) && std::fabs(d) <= 1e7;
}

// Holds what is needed while reading one document. The ids gathered by node stay in it, so a
// second document needs a new Parser, or its ids would clash with those of the first.
class Parser {
public:
    explicit Parser(const std::string& file) : file_(file) {}

    // Builds messages such as "hud.json:/root/children/2/size: a size may not be negative". Being
    // noreturn, it can end a function that returns a value, as the name lookups below do.
    [[noreturn]] void fail(const std::string& path, const std::string& what) const
    {
        throw Failure{file_ + ":" + path + ": " + what};
    }
    [[noreturn]] void fail(const Key& path, const std::string& what) const { fail(path.str(), what); }

    // Needs obj to be an object, which callers check first. Names are compared as views into the
    // JSON value, so a string is copied only for the message.
    template <class Keys>
    void onlyKeys(const Json::Value& obj, const std::string& path, const Keys& allowed) const
    {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            const char* end = nullptr;
            const char* begin = it.memberName(&end);
            const std::string_view name(begin, size_t(end - begin));
            if (!allowed.count(name)) fail(path, "unknown key \"" + std::string(name) + "\"");
        }
    }
    // A template can't deduce its type from a braced list, so this overload takes one. It builds a
    // set on each call, whereas nodes use the ready table from keysOf.
    void onlyKeys(const Json::Value& obj, const std::string& path,
                  std::initializer_list<std::string_view> allowed) const
    {
        onlyKeys(obj, path, std::set<std::string_view>(allowed));
    }

    // The keys a node of each kind may have, made once.
    static const std::set<std::string_view>& keysOf(LayoutKind kind)
    {
        // Indexed by the numeric value of the kind and sized by Layout, so Layout has to remain
        // the highest enumerator. A kind added after it would index past the end.
        static const auto table = [] {
            std::vector<std::set<std::string_view>> t(size_t(LayoutKind::Layout) + 1);
            const std::set<std::string_view> common = {"kind",    "id",    "class", "member", "memberOf", "position",
                                                       "anchor",  "size",  "scale", "fill",   "rotation", "visible",
                                                       "opacity", "color", "tag",   "z",      "children"};
            // Each kind starts from the common keys and the lines below add its own. A new key
            // that node reads must be added here too, or files using it are rejected as having an
            // unknown key.
            for (auto& k : t) k = common;
            t[size_t(LayoutKind::ColorLayer)].insert("blend");
            t[size_t(LayoutKind::Sprite)].insert({"file", "blend", "flipX", "flipY"});
            t[size_t(LayoutKind::Scale9Sprite)].insert({"file", "insets"});
            t[size_t(LayoutKind::Label)].insert({"text", "font", "fontSize", "dimensions", "hAlign", "vAlign"});
            t[size_t(LayoutKind::BMFontLabel)].insert({"file", "text"});
            t[size_t(LayoutKind::Button)].insert({"normal", "highlighted", "disabled", "selected", "insets", "title",
                                                  "font", "fontSize", "titleColor", "zoomOnTouchDown", "enabled",
                                                  "selectors", "selectorsOf"});
            t[size_t(LayoutKind::Particles)].insert("file");
            t[size_t(LayoutKind::Layout)].insert("file");
            return t;
        }();
        return table[size_t(kind)];
    }

    // The first line settles the normal case. The tests after it repeat fitNumber's conditions
    // only to choose between the two messages.
    template <class Path>
    float number(const Json::Value& v, const Path& path) const
    {
        if (fitNumber(v)) return float(v.asDouble());
        if (!v.isNumeric() || v.isBool()) fail(path, "expected a number");
        double d = v.asDouble();
        if (!std::isfinite(d) || std::fabs(d) > 1e7) fail(path, "number out of range");
        return float(d);
    }

    // lo and hi must lie within int, since the result is cast to it after the range check. A whole
    // number written as 3.0 counts as an integer, 3.5 does not.
    template <class Path>
    int integer(const Json::Value& v, const Path& path, long long lo, long long hi) const
    {
        // isIntegral also holds for whole numbers past int64, which asInt64 throws on.
        if (!v.isIntegral() || v.isBool()) fail(path, "expected an integer");
        if (!v.isInt64()) fail(path, "expected an integer in " + std::to_string(lo) + ".." + std::to_string(hi));
        long long i = v.asInt64();
        if (i < lo || i > hi) fail(path, "expected an integer in " + std::to_string(lo) + ".." + std::to_string(hi));
        return int(i);
    }

    // An empty string passes; callers that can't use one check for it themselves.
    template <class Path>
    std::string string(const Json::Value& v, const Path& path) const
    {
        if (!v.isString()) fail(path, "expected a string");
        return v.asString();
    }

    // Strict: 0, 1 and "true" are refused.
    template <class Path>
    bool boolean(const Json::Value& v, const Path& path) const
    {
        if (!v.isBool()) fail(path, "expected true or false");
        return v.asBool();
    }

    // Fills exactly count consecutive floats from out. Callers passing the address of a Vec2's x
    // rely on y following it directly in memory.
    template <class Path>
    void numbers(const Json::Value& v, const Path& path, int count, float* out) const
    {
        if (!v.isArray() || int(v.size()) != count)
            fail(path, "expected an array of " + std::to_string(count) + " numbers");
        for (int i = 0; i < count; ++i) {
            const Json::Value& e = v[Json::ArrayIndex(i)];
            // The element's path, such as /root/position/1, is built only when the quick test
            // fails; number then throws with it.
            out[i] = fitNumber(e) ? float(e.asDouble()) : number(e, text(path) + "/" + std::to_string(i));
        }
    }

    // A component that fails the quick test goes to integer, which reports it under its own index.
    // The range check must precede the cast to uint8_t, which would wrap 256 to 0.
    template <class Path>
    Color3B color(const Json::Value& v, const Path& path) const
    {
        if (!v.isArray() || v.size() != 3) fail(path, "expected [r, g, b] with 0..255 each");
        uint8_t c[3];
        for (int i = 0; i < 3; ++i) {
            const Json::Value& e = v[Json::ArrayIndex(i)];
            c[i] = e.isInt() && !e.isBool() && e.asInt() >= 0 && e.asInt() <= 255
                       ? uint8_t(e.asInt())
                       : uint8_t(integer(e, text(path) + "/" + std::to_string(i), 0, 255));
        }
        return {c[0], c[1], c[2]};
    }

    uint32_t blendFactor(const Json::Value& v, const std::string& path) const
    {
        static const std::pair<const char*, uint32_t> names[] = {
            {"zero", blend::kZero},         {"one", blend::kOne},
            {"srcColor", blend::kSrcColor}, {"oneMinusSrcColor", blend::kOneMinusSrcColor},
            {"srcAlpha", blend::kSrcAlpha}, {"oneMinusSrcAlpha", blend::kOneMinusSrcAlpha},
            {"dstAlpha", blend::kDstAlpha}, {"oneMinusDstAlpha", blend::kOneMinusDstAlpha},
            {"dstColor", blend::kDstColor}, {"oneMinusDstColor", blend::kOneMinusDstColor},
        };
        std::string s = string(v, path);
        for (const auto& [name, value] : names)
            if (s == name) return value;
        fail(path, "unknown blend factor \"" + s + "\"");
    }

    // The match is exact and case matters: "sprite" is a kind, "Sprite" is an error.
    template <class Path>
    LayoutKind kind(const std::string& s, const Path& path) const
    {
        static const std::pair<const char*, LayoutKind> names[] = {
            {"node", LayoutKind::Node},
            {"layer", LayoutKind::Layer},
            {"colorLayer", LayoutKind::ColorLayer},
            {"sprite", LayoutKind::Sprite},
            {"scale9Sprite", LayoutKind::Scale9Sprite},
            {"label", LayoutKind::Label},
            {"bmFontLabel", LayoutKind::BMFontLabel},
            {"button", LayoutKind::Button},
            {"particles", LayoutKind::Particles},
            {"layout", LayoutKind::Layout},
        };
        for (const auto& [name, value] : names)
            if (s == name) return value;
        fail(path, "unknown kind \"" + s + "\"");
    }

    template <class Path>
    LayoutBinding binding(const Json::Value& v, const Path& path) const
    {
        std::string s = string(v, path);
        if (s == "root") return LayoutBinding::Root;
        if (s == "owner") return LayoutBinding::Owner;
        fail(path, "expected \"root\" or \"owner\"");
    }

    // Fills out from v and then recurses into the children. An absent key leaves the field as
    // LayoutNodeDesc initialised it, so defaults live in that type and not here. Not const,
    // because it records ids.
    void node(const Json::Value& v, const std::string& path, int depth, LayoutNodeDesc& out)
    {
        // Tested before anything else, so that the recursion through children is bounded.
        if (depth > kMaxDepth) fail(path, "nodes nested deeper than " + std::to_string(kMaxDepth));
        if (!v.isObject()) fail(path, "expected a node object");
        // The same file and path form that fail uses, kept with the node so that it can be traced
        // to its spot in the file after parsing.
        out.place = file_ + ":" + path;
        if (!v.isMember("kind")) fail(path, "a node needs a \"kind\"");
        // The kind comes first because it decides which other keys are allowed.
        out.kind = kind(string(v["kind"], Key{path, "kind"}), Key{path, "kind"});

        // From here on, keys that don't belong to this kind are ruled out. That is why most reads
        // below don't test the kind: "flipX" can be present only on a sprite, "selectorsOf" only
        // on a button.
        onlyKeys(v, path, keysOf(out.kind));

        auto p = [&](const char* key) { return Key{path, key}; };
        if (const Json::Value* m = at(v, "id")) {
            out.id = string(*m, p("id"));
            if (out.id.empty()) fail(p("id"), "an id may not be empty");
            // Ids are unique over the whole document and not just among siblings, since a track
            // names its node by id alone.
            if (!ids_.insert(out.id).second) fail(p("id"), "id \"" + out.id + "\" is used twice");
        }
        if (const Json::Value* m = at(v, "class")) out.customClass = string(*m, p("class"));
        if (const Json::Value* m = at(v, "member")) out.member = string(*m, p("member"));
        if (const Json::Value* m = at(v, "memberOf")) out.memberOf = binding(*m, p("memberOf"));
        if (const Json::Value* m = at(v, "selectorsOf")) out.selectorsOf = binding(*m, p("selectorsOf"));
        if (const Json::Value* m = at(v, "position")) numbers(*m, p("position"), 2, &out.position.x);
        if (const Json::Value* m = at(v, "anchor")) {
            Vec2 a;
            numbers(*m, p("anchor"), 2, &a.x);
            out.anchor = a;
        }
        if (const Json::Value* m = at(v, "size")) {
            float s[2];
            numbers(*m, p("size"), 2, s);
            if (s[0] < 0 || s[1] < 0) fail(p("size"), "a size may not be negative");
            out.size = Size(s[0], s[1]);
        }
        // One number sets both axes, a pair sets them separately: 2 gives (2, 2) and [2, 1] gives
        // (2, 1). Negative factors are accepted.
        if (const Json::Value* m = at(v, "scale")) {
            const Json::Value& s = *m;
            if (s.isArray()) {
                float xy[2];
                numbers(s, p("scale"), 2, xy);
                out.scaleX = xy[0], out.scaleY = xy[1];
            } else {
                out.scaleX = out.scaleY = number(s, p("scale"));
            }
        }
        if (const Json::Value* m = at(v, "fill")) {
            const std::string f = string(*m, p("fill"));
            if (f == "cover")
                out.fill = LayoutFill::Cover;
            else if (f == "stretch")
                out.fill = LayoutFill::Stretch;
            else if (f != "none")
                fail(p("fill"), "expected \"none\", \"cover\" or \"stretch\"");
        }
        if (const Json::Value* m = at(v, "rotation")) out.rotation = number(*m, p("rotation"));
        if (const Json::Value* m = at(v, "visible")) out.visible = boolean(*m, p("visible"));
        if (const Json::Value* m = at(v, "opacity")) out.opacity = uint8_t(integer(*m, p("opacity"), 0, 255));
        if (const Json::Value* m = at(v, "color")) out.color = color(*m, p("color"));
        if (const Json::Value* m = at(v, "tag")) out.tag = integer(*m, p("tag"), -1, 0x7FFFFFFF);
        if (const Json::Value* m = at(v, "z")) out.z = integer(*m, p("z"), -100000, 100000);

        if (const Json::Value* m = at(v, "file")) out.file = string(*m, p("file"));
        // Checked after "file" is read, so a missing key and an empty string give the same
        // message.
        bool needsFile = out.kind == LayoutKind::Sprite || out.kind == LayoutKind::Scale9Sprite ||
                         out.kind == LayoutKind::BMFontLabel || out.kind == LayoutKind::Particles ||
                         out.kind == LayoutKind::Layout;
        if (needsFile && out.file.empty()) fail(path, "this kind needs a \"file\"");
        if (const Json::Value* m = at(v, "blend")) {
            const Json::Value& b = *m;
            if (!b.isArray() || b.size() != 2) fail(p("blend"), "expected [source, destination]");
            out.blend = BlendFunc{blendFactor(b[0], p("blend") + "/0"), blendFactor(b[1], p("blend") + "/1")};
        }
        if (const Json::Value* m = at(v, "flipX")) out.flipX = boolean(*m, p("flipX"));
        if (const Json::Value* m = at(v, "flipY")) out.flipY = boolean(*m, p("flipY"));
        if (const Json::Value* m = at(v, "insets")) {
            numbers(*m, p("insets"), 4, out.insets);
            for (float f : out.insets)
                if (f < 0) fail(p("insets"), "insets may not be negative");
            // Lets users of the description tell insets given as four zeros from insets not given.
            out.hasInsets = true;
        }
        // "text" and "title" share one field. No kind allows both keys, so neither can overwrite
        // the other.
        if (const Json::Value* m = at(v, "text")) out.text = string(*m, p("text"));
        if (const Json::Value* m = at(v, "title")) out.text = string(*m, p("title"));
        if (const Json::Value* m = at(v, "font")) out.font = string(*m, p("font"));
        if (const Json::Value* m = at(v, "fontSize")) {
            out.fontSize = number(*m, p("fontSize"));
            if (out.fontSize <= 0 || out.fontSize > 512) fail(p("fontSize"), "expected a size in 1..512");
        }
        if (const Json::Value* m = at(v, "dimensions")) {
            float d[2];
            numbers(*m, p("dimensions"), 2, d);
            if (d[0] < 0 || d[1] < 0) fail(p("dimensions"), "dimensions may not be negative");
            out.dimensions = Size(d[0], d[1]);
        }
        if (const Json::Value* m = at(v, "hAlign")) {
            std::string a = string(*m, p("hAlign"));
            if (a == "left")
                out.hAlign = TextHAlignment::Left;
            else if (a == "center")
                out.hAlign = TextHAlignment::Center;
            else if (a == "right")
                out.hAlign = TextHAlignment::Right;
            else
                fail(p("hAlign"), "expected left, center or right");
        }
        if (const Json::Value* m = at(v, "vAlign")) {
            std::string a = string(*m, p("vAlign"));
            if (a == "top")
                out.vAlign = TextVAlignment::Top;
            else if (a == "center")
                out.vAlign = TextVAlignment::Center;
            else if (a == "bottom")
                out.vAlign = TextVAlignment::Bottom;
            else
                fail(p("vAlign"), "expected top, center or bottom");
        }
        if (out.kind == LayoutKind::Button) {
            // The position in this list is the index into background: 0 normal, 1 highlighted, 2
            // disabled, 3 selected. Only normal is required; the others may stay empty.
            const char* states[4] = {"normal", "highlighted", "disabled", "selected"};
            for (int i = 0; i < 4; ++i)
                if (const Json::Value* m = at(v, states[i])) out.background[i] = string(*m, p(states[i]));
            if (out.background[0].empty()) fail(path, "a button needs a \"normal\" background");
            if (const Json::Value* m = at(v, "titleColor")) out.titleColor = color(*m, p("titleColor"));
            if (v.isMember("zoomOnTouchDown"))
                out.zoomOnTouchDown = boolean(v["zoomOnTouchDown"], p("zoomOnTouchDown"));
            if (const Json::Value* m = at(v, "enabled")) out.enabled = boolean(*m, p("enabled"));
            if (const Json::Value* m = at(v, "selectors")) selectors(*m, p("selectors").str(), out);
        }
        if (const Json::Value* m = at(v, "children")) {
            const Json::Value& c = *m;
            if (!c.isArray()) fail(p("children"), "expected an array of nodes");
            // Sized once before the loop, because each call holds a reference to its element.
            // Growing the vector during the recursion could move the elements away under it.
            out.children.resize(c.size());
            for (Json::ArrayIndex i = 0; i < c.size(); ++i)
                node(c[i], p("children") + "/" + std::to_string(i), depth + 1, out.children[i]);
        }
    }

    // Adds one pair of event value and selector name per member. The JSON library keeps members
    // sorted by name, so the pairs follow that order and not the order in the file.
    void selectors(const Json::Value& v, const std::string& path, LayoutNodeDesc& out) const
    {
        static const std::pair<const char*, ControlEvent> names[] = {
            {"touchDown", ControlEvent::TouchDown},
            {"dragInside", ControlEvent::DragInside},
            {"dragOutside", ControlEvent::DragOutside},
            {"dragEnter", ControlEvent::DragEnter},
            {"dragExit", ControlEvent::DragExit},
            {"touchUpInside", ControlEvent::TouchUpInside},
            {"touchUpOutside", ControlEvent::TouchUpOutside},
            {"touchCancel", ControlEvent::TouchCancel},
            {"valueChanged", ControlEvent::ValueChanged},
        };
        if (!v.isObject()) fail(path, "expected an object of event: selector");
        for (const auto& name : v.getMemberNames()) {
            // Zero means no match was found, so an event in the table has to have a nonzero value.
            uint32_t mask = 0;
            for (const auto& [event, value] : names)
                if (name == event) mask = uint32_t(value);
            if (!mask) fail(path, "unknown control event \"" + name + "\"");
            std::string selector = string(v[name], path + "/" + name);
            if (selector.empty()) fail(path + "/" + name, "a selector name may not be empty");
            out.selectors.emplace_back(mask, selector);
        }
    }

    LayoutProperty property(const std::string& s, const std::string& path) const
    {
        static const std::pair<const char*, LayoutProperty> names[] = {
            {"position", LayoutProperty::Position}, {"scale", LayoutProperty::Scale},
            {"rotation", LayoutProperty::Rotation}, {"opacity", LayoutProperty::Opacity},
            {"visible", LayoutProperty::Visible},   {"color", LayoutProperty::Color},
        };
        for (const auto& [name, value] : names)
            if (s == name) return value;
        fail(path, "unknown property \"" + s + "\"");
    }

    LayoutEase ease(const std::string& s, const std::string& path) const
    {
        static const std::pair<const char*, LayoutEase> names[] = {
            {"linear", LayoutEase::Linear},       {"instant", LayoutEase::Instant},
            {"easeIn", LayoutEase::EaseIn},       {"easeOut", LayoutEase::EaseOut},
            {"easeInOut", LayoutEase::EaseInOut}, {"sineInOut", LayoutEase::SineInOut},
            {"backOut", LayoutEase::BackOut},
        };
        for (const auto& [name, value] : names)
            if (s == name) return value;
        fail(path, "unknown ease \"" + s + "\"");
    }

    // Stores the value as floats, as many as propertyArity gives for the property; the two must
    // change together. A scale of 2 becomes {2, 2}, a colour keeps its 0..255 range, and visible
    // becomes 1 or 0.
    void keyValue(const Json::Value& v, const std::string& path, LayoutProperty prop, LayoutKeyframe& key) const
    {
        switch (prop) {
        case LayoutProperty::Position: numbers(v, path, 2, key.value); break;
        case LayoutProperty::Scale:
            if (v.isArray()) {
                numbers(v, path, 2, key.value);
            } else {
                key.value[0] = key.value[1] = number(v, path);
            }
            break;
        case LayoutProperty::Rotation: key.value[0] = number(v, path); break;
        case LayoutProperty::Opacity: key.value[0] = float(integer(v, path, 0, 255)); break;
        case LayoutProperty::Visible: key.value[0] = boolean(v, path) ? 1.f : 0.f; break;
        case LayoutProperty::Color: {
            Color3B c = color(v, path);
            key.value[0] = c.r, key.value[1] = c.g, key.value[2] = c.b;
            break;
        }
        }
    }

    // Call only after the whole node tree has been read: tracks are checked against the ids found
    // there. The name in "next" is left unchecked here, as it may belong to a later timeline.
    void timeline(const Json::Value& v, const std::string& path, LayoutTimeline& out, bool& autoPlay) const
    {
        if (!v.isObject()) fail(path, "expected a timeline object");
        onlyKeys(v, path, {"name", "length", "next", "autoPlay", "tracks"});
        auto p = [&](const char* key) { return path + "/" + key; };
        if (!v.isMember("name")) fail(path, "a timeline needs a \"name\"");
        out.name = string(v["name"], p("name"));
        if (out.name.empty()) fail(p("name"), "a timeline name may not be empty");
        if (!v.isMember("length")) fail(path, "a timeline needs a \"length\"");
        out.length = number(v["length"], p("length"));
        if (out.length < 0 || out.length > 3600) fail(p("length"), "expected a length in 0..3600 seconds");
        if (v.isMember("next")) out.next = string(v["next"], p("next"));
        autoPlay = v.isMember("autoPlay") && boolean(v["autoPlay"], p("autoPlay"));
        // A timeline without tracks is valid and still has its length and its "next".
        if (!v.isMember("tracks")) return;
        const Json::Value& tracks = v["tracks"];
        if (!tracks.isArray()) fail(p("tracks"), "expected an array of tracks");
        // Two tracks for one property of one node would compete for the same value, so the pair
        // may occur once per timeline.
        std::set<std::pair<std::string, int>> seen;
        for (Json::ArrayIndex i = 0; i < tracks.size(); ++i) {
            std::string tp = p("tracks") + "/" + std::to_string(i);
            const Json::Value& t = tracks[i];
            if (!t.isObject()) fail(tp, "expected a track object");
            onlyKeys(t, tp, {"node", "property", "keys"});
            LayoutTrack track;
            if (!t.isMember("node")) fail(tp, "a track needs a \"node\"");
            track.node = string(t["node"], tp + "/node");
            if (!ids_.count(track.node)) fail(tp + "/node", "no node has the id \"" + track.node + "\"");
            if (!t.isMember("property")) fail(tp, "a track needs a \"property\"");
            track.property = property(string(t["property"], tp + "/property"), tp + "/property");
            if (!seen.insert({track.node, int(track.property)}).second)
                fail(tp, "a second track for the same node and property");
            // Reading an absent key of a const value gives a null value, so missing "keys" fails
            // the array test too.
            const Json::Value& keys = t["keys"];
            if (!keys.isArray() || keys.empty()) fail(tp + "/keys", "expected a non-empty array of keyframes");
            // Below the lowest time allowed, so a first key at 0 passes the order check.
            float last = -1.f;
            for (Json::ArrayIndex k = 0; k < keys.size(); ++k) {
                std::string kp = tp + "/keys/" + std::to_string(k);
                const Json::Value& kv = keys[k];
                if (!kv.isObject()) fail(kp, "expected {\"time\": t, \"value\": v}");
                onlyKeys(kv, kp, {"time", "value", "ease", "rate"});
                LayoutKeyframe key;
                if (!kv.isMember("time") || !kv.isMember("value")) fail(kp, "a keyframe needs \"time\" and \"value\"");
                key.time = number(kv["time"], kp + "/time");
                if (key.time < 0 || key.time > out.length) fail(kp + "/time", "time outside the timeline's length");
                // Equal times are allowed and make a jump. With keys at 0, 1, 1 and 2, sampling at
                // 1 gives the second of the two keys at 1.
                if (key.time < last) fail(kp + "/time", "keyframes must be in time order");
                last = key.time;
                keyValue(kv["value"], kp + "/value", track.property, key);
                if (kv.isMember("ease")) key.ease = ease(string(kv["ease"], kp + "/ease"), kp + "/ease");
                if (kv.isMember("rate")) {
                    key.rate = number(kv["rate"], kp + "/rate");
                    if (key.rate <= 0 || key.rate > 100) fail(kp + "/rate", "expected a rate in (0, 100]");
                }
                // Overrides an ease given in the file, so that visibility switches from 0 to 1
                // without passing through fractions. The given name has still been checked above.
                if (track.property == LayoutProperty::Visible) key.ease = LayoutEase::Instant;
                track.keys.push_back(key);
            }
            out.tracks.push_back(std::move(track));
        }
    }

    // The order matters: nodes first for their ids, then the timelines, then the links between
    // timelines.
    void document(const Json::Value& v, LayoutDocument& out)
    {
        if (!v.isObject()) fail("/", "expected an object with \"root\"");
        onlyKeys(v, "", {"root", "timelines"});
        if (!v.isMember("root")) fail("/", "no \"root\" node");
        node(v["root"], "/root", 0, out.root);
        if (!v.isMember("timelines")) return;
        const Json::Value& tl = v["timelines"];
        if (!tl.isArray()) fail("/timelines", "expected an array of timelines");
        int marked = -1;
        for (Json::ArrayIndex i = 0; i < tl.size(); ++i) {
            std::string path = "/timelines/" + std::to_string(i);
            LayoutTimeline t;
            bool autoPlay = false;
            timeline(tl[i], path, t, autoPlay);
            // Searched before the timeline is added, as it would otherwise find itself.
            if (out.findTimeline(t.name) >= 0) fail(path + "/name", "timeline \"" + t.name + "\" is given twice");
            if (autoPlay) {
                if (marked >= 0) fail(path + "/autoPlay", "only one timeline may play on load");
                // The index in the JSON array equals the index in out.timelines, because each
                // entry is either added or ends the parse.
                marked = int(i);
            }
            out.timelines.push_back(std::move(t));
        }
        // A separate pass, since "next" may name a timeline further down the list, or the timeline
        // itself.
        for (size_t i = 0; i < out.timelines.size(); ++i) {
            const std::string& next = out.timelines[i].next;
            if (!next.empty() && out.findTimeline(next) < 0)
                fail("/timelines/" + std::to_string(i) + "/next", "no timeline is named \"" + next + "\"");
        }
        // Without a marked timeline, the one with this exact name plays; if there is none either,
        // the result is -1.
        out.autoPlay = marked >= 0 ? marked : out.findTimeline("Default Timeline");
    }

private:
    std::string file_;
    // Filled by node, where it catches duplicates, and read by timeline to check track targets.
    std::set<std::string> ids_;
};

} // namespace

// Returns the index of the first exact match, or -1. The index holds only as long as the list
// isn't reordered.
int LayoutDocument::findTimeline(const std::string& name) const
{
    for (size_t i = 0; i < timelines.size(); ++i)
        if (timelines[i].name == name) return int(i);
    return -1;
}

// On failure returns false, sets error and leaves out as it was. On success error is not touched,
// so go by the return value.
bool parseLayout(const char* text, size_t size, const std::string& fileName, LayoutDocument& out, std::string& error)
{
    JsonReadOptions options;
    options.allowComments = true;
    // Each node level takes two JSON levels, its object and the "children" array, so a node at
    // depth 64 sits about 130 levels down. This limit must stay above that for the parser's own
    // depth message to be reached.
    options.maxDepth = 200;
    Json::Value root;
    std::string jsonError;
    if (!parseJson(text, text + size, root, jsonError, options)) {
        error = fileName + ": not valid JSON: " + jsonError;
        return false;
    }
    // Built aside and moved to out only when complete, so the caller never sees a half-read
    // document.
    LayoutDocument doc;
    doc.file = fileName;
    try {
        Parser(fileName).document(root, doc);
    } catch (const Failure& f) {
        error = f.message;
        return false;
    }
    out = std::move(doc);
    return true;
}

// How many floats of a keyframe's value are in use; sampleTrack reads and writes that many.
int propertyArity(LayoutProperty p)
{
    switch (p) {
    case LayoutProperty::Position:
    case LayoutProperty::Scale: return 2;
    case LayoutProperty::Color: return 3;
    default: return 1;
    }
}

// Maps progress t in 0..1 to a blend factor. The rate affects only the three power curves and must
// be above 0, which the parser ensures; a rate of 1 makes them linear.
float applyEase(LayoutEase ease, float rate, float t)
{
    switch (ease) {
    case LayoutEase::Linear: return t;
    case LayoutEase::Instant: return t >= 1.f ? 1.f : 0.f;
    // With a rate of 2, halfway in time gives 0.25 here and about 0.71 for EaseOut.
    case LayoutEase::EaseIn: return std::pow(t, rate);
    case LayoutEase::EaseOut: return std::pow(t, 1.f / rate);
    // Two mirrored halves that meet at 0.5. With a rate of 2, t = 0.25 gives 0.5 * 0.25 = 0.125
    // and t = 0.75 gives 1 - 0.125 = 0.875.
    case LayoutEase::EaseInOut: {
        float u = t * 2.f;
        return u < 1.f ? 0.5f * std::pow(u, rate) : 1.f - 0.5f * std::pow(2.f - u, rate);
    }
    case LayoutEase::SineInOut: return -0.5f * (std::cos(kPi * t) - 1.f);
    case LayoutEase::BackOut: {
        // Sets how far the curve shoots past 1 before settling. At t = 0.5 the result is already
        // about 1.09, so sampled values can lie beyond both keyframes.
        const float s = 1.70158f;
        float u = t - 1.f;
        return u * u * ((s + 1.f) * u + s) + 1.f;
    }
    }
    return t;
}

// Writes only the first propertyArity entries of out, and none for a track without keys, so the
// caller should fill out beforehand. Keys must be in time order, as the parser ensures.
void sampleTrack(const LayoutTrack& track, float t, float out[3])
{
    const auto& keys = track.keys;
    const int n = propertyArity(track.property);
    if (keys.empty()) return;
    // Up to the first key its value holds; there is nothing earlier to blend from.
    if (t <= keys.front().time) {
        for (int i = 0; i < n; ++i) out[i] = keys.front().value[i];
        return;
    }
    // Returning here also guarantees that the search below finds a key later than t, so keys[k]
    // exists.
    if (t >= keys.back().time) {
        for (int i = 0; i < n; ++i) out[i] = keys.back().value[i];
        return;
    }
    // Finds the first key later than t. Then a.time <= t < b.time, and among keys with equal times
    // the last one becomes a.
    size_t k = 1;
    while (k < keys.size() && keys[k].time <= t) ++k;
    const LayoutKeyframe& a = keys[k - 1];
    const LayoutKeyframe& b = keys[k];
    float span = b.time - a.time;
    float u = span > 0.f ? (t - a.time) / span : 1.f;
    // The ease belongs to the key a segment starts from, so the last key's ease has no effect.
    // With Instant, a's value holds until t reaches b's time, where b takes over as the starting
    // key.
    float e = applyEase(a.ease, a.rate, clampf(u, 0.f, 1.f));
    // From 10 to 20, a quarter of the way with a linear ease, this gives 10 + 10 * 0.25 = 12.5.
    for (int i = 0; i < n; ++i) out[i] = a.value[i] + (b.value[i] - a.value[i]) * e;
}

} // namespace qe
