/*
 * Turns a rig's JSON file, and the base file it may build on, into one RigDesc, or into an error
 * string that names the file and the place in it. Each file gets a Source holding its scale and
 * parameters, while one Reader takes the base first and the rig second, so both share one set of
 * names. Bones, slots and attachments are checked against what was read before them. Animations
 * wait in pending until finish, because a copy may name one that comes later or from the other
 * file. The first problem ends the reading, and the caller's RigDesc is filled only on success.
 */
#include "RigFile.h"

#include "engine/base/JsonText.h"

#include <json/value.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace rig {

namespace {

// Thrown inside the reader only; readRig turns it into its error string.
struct Fault {
    // Complete text with the file in front, since readRig hands it out unchanged.
    std::string message;
};

// Stream formatting drops trailing zeros, so 0.5 reads "0.5" in a message where std::to_string
// would give "0.500000".
std::string fmt(float v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

// One file being read: a rig, or the base it builds on. A base's lengths are multiplied by
// the scale the rig gives it, and its "$name" strings take the values the rig sets.
struct Source {
    std::string file;
    // Stays 1 for the rig itself, so its own lengths pass through unchanged.
    float scale = 1.f;
    bool isBase = false;
    // Filled from the rig's "set" before the base is read, with a value for each name in declared.
    std::map<std::string, std::string> params;
    std::set<std::string> declared;

    // An empty where stands for the whole file and is left out: "a.json: has no animations"
    // against "a.json: bones: is not a list".
    [[noreturn]] void fail(const std::string& where, const std::string& what) const
    {
        throw Fault{file + ": " + (where.empty() ? "" : where + ": ") + what};
    }

    // Callers run this before they look up members, because it also refuses anything that is not
    // an object. It checks spelling, not presence: a missing key reads as null later and is
    // refused by text or number where it is required.
    void keys(const Json::Value& v, const std::string& where, std::initializer_list<const char*> allowed) const
    {
        if (!v.isObject()) fail(where, "is not an object");
        for (const auto& k : v.getMemberNames()) {
            bool known = false;
            for (const char* a : allowed) known = known || k == a;
            if (!known) {
                std::string list;
                for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
                fail(where, "unknown key \"" + k + "\" (known: " + list + ")");
            }
        }
    }
    // "bones[2] 'tou'": an entry of a list, by its name when it has one.
    static std::string entry(const char* list, Json::ArrayIndex i, const Json::Value& v, const char* key)
    {
        // Runs before keys has looked at the entry, so it must cope with one that is no object or
        // has no string under key; the label is then just "bones[2]".
        std::string where = std::string(list) + "[" + std::to_string(i) + "]";
        if (v.isObject() && v[key].isString()) where += " '" + v[key].asString() + "'";
        return where;
    }
    float number(const Json::Value& v, const std::string& where) const
    {
        if (!v.isNumeric()) fail(where, "is not a number");
        // Tested after narrowing to float: 1e39 is a finite double but does not fit a float.
        if (!std::isfinite(float(v.asDouble()))) fail(where, "is too large");
        return float(v.asDouble());
    }
    // For distances only. With a base scale of 2, a length of 10 becomes 20; angles, times and
    // scale factors go through number instead.
    float length(const Json::Value& v, const std::string& where) const { return number(v, where) * scale; }
    std::string text(const Json::Value& v, const std::string& where) const
    {
        // A missing member arrives here as null and fails, so required names need no isMember test
        // first.
        if (!v.isString() || v.asString().empty()) fail(where, "is not a name");
        return v.asString();
    }
    // A name of an attachment or a part: "$param" in a base stands for what the rig sets.
    std::string image(const Json::Value& v, const std::string& where) const
    {
        // text has refused the empty string, so s[0] exists. A parameter replaces the whole
        // string, never a piece of it, and the value it yields is not expanded again.
        std::string s = text(v, where);
        if (s[0] != '$') return s;
        if (!isBase) fail(where, "\"" + s + "\": only a base has parameters");
        auto p = params.find(s.substr(1));
        // readRig has already made sure that each declared parameter has a value, so a miss here
        // means the base uses a name it does not list.
        if (p == params.end()) fail(where, "\"" + s + "\" is not among the base's params");
        return p->second;
    }
    std::pair<float, float> pair(const Json::Value& v, const std::string& where, bool scaled) const
    {
        if (!v.isArray() || v.size() != 2) fail(where, "is not [x, y]");
        float x = number(v[0], where + "[0]"), y = number(v[1], where + "[1]");
        return scaled ? std::pair{x * scale, y * scale} : std::pair{x, y};
    }
};

using Timelines = std::map<std::string, std::vector<Key>> AnimationDesc::*;

// An animation as its file wrote it, before its copy is followed. It can't be completed while
// reading, since the rig may still replace the animation it copies.
struct Pending {
    AnimationDesc own;
    std::string copy;
    // Tells resolve to replace the copied events as a whole; without it the copied list stays.
    bool eventsGiven = false;
    std::string where;
    // Borrowed from readRig, whose Source objects outlive finish. It lets a late error name the
    // file the animation came from, which may be the base.
    const Source* source = nullptr;
};

struct Reader {
    RigDesc rig;
    // Holds both files' animations by name, so a copy looks its name up in the merged set.
    std::map<std::string, Pending> pending;
    // Joint positions after scaling, and also the register of known bone names. The seeded root
    // can be a parent, carry slots and be the target of timelines, though it is not in rig.bones.
    std::map<std::string, std::pair<float, float>> joints{{"root", {0.f, 0.f}}};

    void readFile(const Source& src, const Json::Value& doc)
    {
        // The sections below are optional, but their order matters: slots look up bones, and
        // attachments look up slots.
        src.keys(doc, "", {"base", "params", "bones", "slots", "attachments", "animations"});
        if (doc.isMember("bones")) readBones(src, doc["bones"]);
        if (doc.isMember("slots")) readSlots(src, doc["slots"]);
        if (doc.isMember("attachments")) readAttachments(src, doc["attachments"]);
        if (doc.isMember("animations")) readAnimations(src, doc["animations"]);
    }

    void readBones(const Source& src, const Json::Value& list)
    {
        if (!list.isArray()) src.fail("bones", "is not a list");
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            const Json::Value& b = list[i];
            const std::string where = Source::entry("bones", i, b, "name");
            src.keys(b, where, {"name", "parent", "at", "offset", "dir", "length"});
            BoneDesc bone;
            bone.name = src.text(b["name"], where + ".name");
            if (bone.name == "root") src.fail(where, "every rig has its mirrored root; it is not declared");
            // Base bones are in joints too, so a rig can add bones to its base but not declare one
            // of them again.
            if (joints.count(bone.name)) src.fail(where, "is declared twice");
            bone.parent = b.isMember("parent") ? src.text(b["parent"], where + ".parent") : "root";
            // The parent must already be in joints, which rules out cycles and keeps each parent
            // ahead of its children in rig.bones.
            auto parent = joints.find(bone.parent);
            if (parent == joints.end())
                src.fail(where, "parent '" + bone.parent + "' is not a bone declared before it");
            // The two tests are equal when both keys are given or neither is, and both cases are
            // refused.
            if (b.isMember("at") == b.isMember("offset"))
                src.fail(where, "needs either \"at\" (where its joint is) or \"offset\" (from its parent's joint)");
            if (b.isMember("at")) {
                std::tie(bone.x, bone.y) = src.pair(b["at"], where + ".at", true);
            } else {
                auto [dx, dy] = src.pair(b["offset"], where + ".offset", true);
                // The parent's joint is already scaled, and so is the offset. In a base of scale
                // 2, a parent stored at (10, 20) and an offset of [3, -4] give (16, 12). The
                // parent's dir does not turn the offset.
                bone.x = parent->second.first + dx;
                bone.y = parent->second.second + dy;
            }
            if (b.isMember("dir")) bone.dir = src.number(b["dir"], where + ".dir");
            if (b.isMember("length")) bone.length = src.length(b["length"], where + ".length");
            if (bone.length < 0) src.fail(where, "length " + fmt(bone.length) + " is negative");
            bone.where = src.file + ": " + where;
            // Recorded only now, so a bone that names itself as parent is refused above.
            joints[bone.name] = {bone.x, bone.y};
            rig.bones.push_back(bone);
        }
    }

    void readSlots(const Source& src, const Json::Value& list)
    {
        if (!list.isArray()) src.fail("slots", "is not a list");
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            const Json::Value& s = list[i];
            const std::string where = Source::entry("slots", i, s, "name");
            src.keys(s, where, {"name", "bone", "attachment"});
            SlotDesc slot;
            slot.name = src.text(s["name"], where + ".name");
            // Covers the base's slots as well, since both files append to the same list.
            for (const auto& o : rig.slots)
                if (o.name == slot.name) src.fail(where, "is declared twice");
            slot.bone = src.text(s["bone"], where + ".bone");
            if (!joints.count(slot.bone)) src.fail(where, "bone '" + slot.bone + "' is not declared");
            // A missing attachment and an explicit null mean the same: the slot starts with
            // nothing named to show. Whether a named one exists is left to finish, because
            // attachments are read after slots.
            if (s.isMember("attachment") && !s["attachment"].isNull()) {
                slot.shows = true;
                slot.attachment = src.image(s["attachment"], where + ".attachment");
            }
            slot.where = src.file + ": " + where;
            rig.slots.push_back(slot);
        }
    }

    void readAttachments(const Source& src, const Json::Value& list)
    {
        if (!list.isArray()) src.fail("attachments", "is not a list");
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            const Json::Value& a = list[i];
            const std::string where = Source::entry("attachments", i, a, a.isMember("name") ? "name" : "image");
            src.keys(a, where, {"slot", "image", "name", "along", "across", "turn"});
            AttachmentDesc at;
            at.slot = src.text(a["slot"], where + ".slot");
            at.image = src.image(a["image"], where + ".image");
            // Slots and show keys refer to this name. Without one the image serves, after its
            // parameter is filled in: "$hat" set to "cap" gives the name "cap".
            at.name = a.isMember("name") ? src.image(a["name"], where + ".name") : at.image;
            if (!findSlot(at.slot)) src.fail(where, "slot '" + at.slot + "' is not declared");
            // Names need to differ within one slot only; the same image may appear there twice
            // under two names.
            for (const auto& o : rig.attachments)
                if (o.slot == at.slot && o.name == at.name) src.fail(where, "is in slot '" + at.slot + "' twice");
            // along and across are lengths and follow the base's scale; turn does not.
            if (a.isMember("along")) at.along = src.length(a["along"], where + ".along");
            if (a.isMember("across")) at.across = src.length(a["across"], where + ".across");
            if (a.isMember("turn")) at.turn = src.number(a["turn"], where + ".turn");
            at.where = src.file + ": " + where;
            rig.attachments.push_back(at);
        }
    }

    const SlotDesc* findSlot(const std::string& name) const
    {
        // The pointer is into rig.slots and would dangle once that vector grows, so use it at once
        // and don't keep it.
        for (const auto& s : rig.slots)
            if (s.name == name) return &s;
        return nullptr;
    }
    bool hasAttachment(const std::string& slot, const std::string& name) const
    {
        for (const auto& a : rig.attachments)
            if (a.slot == slot && a.name == name) return true;
        return false;
    }

    // Keys are lists in time order: [t, angle], [t, x, y] or [t, name-or-null].
    std::vector<Key> readKeys(const Source& src, const Json::Value& list, const std::string& where, int numbers,
                              bool named, bool scaled)
    {
        // An empty list is refused, so a timeline that exists has at least one key.
        if (!list.isArray() || list.empty()) src.fail(where, "is not a list of keys");
        std::vector<Key> keys;
        const std::string shape = named ? "[time, name]" : numbers == 1 ? "[time, angle]" : "[time, x, y]";
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            const Json::Value& k = list[i];
            std::string at = where + "[" + std::to_string(i) + "]";
            // Two elements for a named key or a single number, three for a pair. numbers plays no
            // part when named is set.
            if (!k.isArray() || k.size() != Json::ArrayIndex(1 + (named ? 1 : numbers)))
                src.fail(at, "is not " + shape);
            Key key;
            key.time = src.number(k[0], at + " time");
            if (key.time < 0) src.fail(at, "time " + fmt(key.time) + " is before 0");
            // Times must strictly rise; two keys at the same time are refused, not merged.
            if (!keys.empty() && !(key.time > keys.back().time))
                src.fail(at,
                         "time " + fmt(key.time) + " is not after the key before it (" + fmt(keys.back().time) + ")");
            if (named) {
                // A null is kept as a key without a name. Show timelines accept it, while
                // readAnimations refuses it for events.
                key.hasName = !k[1].isNull();
                if (key.hasName) key.name = src.image(k[1], at + " name");
            } else {
                key.a = src.number(k[1], at);
                if (numbers == 2) key.b = src.number(k[2], at);
                // Only translate asks for this. In a base of scale 2, the key [0.5, 3, -1] keeps
                // its time and moves by 6 and -2.
                if (scaled) key.a *= src.scale, key.b *= src.scale;
            }
            keys.push_back(key);
        }
        return keys;
    }

    void readTimelines(const Source& src, const Json::Value& group, const std::string& where,
                       std::map<std::string, std::vector<Key>>& out, int numbers, bool named, bool scaled)
    {
        // Only the form is checked here. Whether the target is a known bone or slot is left to
        // check, once both files are in.
        if (!group.isObject()) src.fail(where, "is not an object of timelines");
        for (const auto& target : group.getMemberNames())
            out[target] = readKeys(src, group[target], where + "." + target, numbers, named, scaled);
    }

    void readAnimations(const Source& src, const Json::Value& all)
    {
        if (!all.isObject()) src.fail("animations", "is not an object");
        for (const auto& name : all.getMemberNames()) {
            const Json::Value& a = all[name];
            std::string where = "animations." + name;
            src.keys(a, where, {"copy", "rotate", "translate", "scale", "show", "fade", "events"});
            Pending p;
            p.where = where;
            p.source = &src;
            if (a.isMember("copy")) p.copy = src.text(a["copy"], where + ".copy");
            if (a.isMember("rotate")) readTimelines(src, a["rotate"], where + ".rotate", p.own.rotate, 1, false, false);
            if (a.isMember("translate"))
                readTimelines(src, a["translate"], where + ".translate", p.own.translate, 2, false, true);
            if (a.isMember("scale")) readTimelines(src, a["scale"], where + ".scale", p.own.scale, 2, false, false);
            if (a.isMember("show")) readTimelines(src, a["show"], where + ".show", p.own.show, 0, true, false);
            if (a.isMember("fade")) {
                auto [from, to] = src.pair(a["fade"], where + ".fade", false);
                // Written as a negated condition, so equal ends fail too: [0.5, 0.5] is refused,
                // [0, 0.5] passes.
                if (!(from >= 0 && to > from)) src.fail(where + ".fade", "is not [from, to] with 0 <= from < to");
                p.own.fades = true;
                p.own.fadeFrom = from;
                p.own.fadeTo = to;
            }
            if (a.isMember("events")) {
                p.own.events = readKeys(src, a["events"], where + ".events", 0, true, false);
                for (const Key& k : p.own.events)
                    if (!k.hasName) src.fail(where + ".events", "an event key needs a name");
                p.eventsGiven = true;
            }
            // A rig's animation replaces the base's of that name.
            pending[name] = std::move(p);
        }
    }

    // A copy starts from the animation it names; each timeline it gives replaces that one.
    const AnimationDesc& resolve(const std::string& name, std::set<std::string>& visiting)
    {
        // Finished animations are kept, so one that several others copy is built once. References
        // into a std::map survive later insertions, so the result can be handed back by reference.
        auto done = rig.animations.find(name);
        if (done != rig.animations.end()) return done->second;
        Pending& p = pending.at(name);
        AnimationDesc desc;
        if (!p.copy.empty()) {
            // The lookup is by name in the merged set, so a base animation that copies "walk" gets
            // the rig's "walk" if the rig replaces it.
            if (!pending.count(p.copy)) p.source->fail(p.where + ".copy", "no animation '" + p.copy + "' to copy");
            // visiting holds the names on the current chain of copies. If a copies b and b copies
            // a, the second visit to a finds it present and stops the recursion. A rig's "walk"
            // that copies "walk" fails likewise, because it has replaced the base's.
            if (!visiting.insert(name).second)
                p.source->fail(p.where + ".copy", "copies itself through '" + p.copy + "'");
            // Assigned by value, so the replacements below leave the copied animation as it was.
            desc = resolve(p.copy, visiting);
        }
        // Replacement is per target: if the copy has rotate keys for arm and leg and this one
        // gives arm, arm's keys are swapped whole and leg's stay.
        for (Timelines m :
             {&AnimationDesc::rotate, &AnimationDesc::translate, &AnimationDesc::scale, &AnimationDesc::show})
            for (auto& [target, keys] : p.own.*m) (desc.*m)[target] = keys;
        if (p.own.fades) {
            desc.fades = true;
            desc.fadeFrom = p.own.fadeFrom;
            desc.fadeTo = p.own.fadeTo;
        }
        if (p.eventsGiven) desc.events = p.own.events;
        // The merged result is checked, so a bare copy with no keys of its own passes. It is
        // stored only after that.
        check(*p.source, p.where, desc);
        return rig.animations[name] = desc;
    }

    void check(const Source& src, const std::string& where, const AnimationDesc& a) const
    {
        // A fade or an event alone is enough to count as content.
        if (a.rotate.empty() && a.translate.empty() && a.scale.empty() && a.show.empty() && !a.fades &&
            a.events.empty())
            src.fail(where, "has no keys");
        for (auto [m, kind] : {std::pair<Timelines, const char*>{&AnimationDesc::rotate, "rotate"},
                               {&AnimationDesc::translate, "translate"},
                               {&AnimationDesc::scale, "scale"}})
            for (const auto& [bone, keys] : a.*m)
                if (!joints.count(bone)) src.fail(where + "." + kind + "." + bone, "'" + bone + "' is not a bone");
        for (const auto& [slot, keys] : a.show) {
            if (!findSlot(slot)) src.fail(where + ".show." + slot, "'" + slot + "' is not a slot");
            // Keys without a name refer to no attachment, so there is nothing to look up.
            for (const Key& k : keys)
                if (k.hasName && !hasAttachment(slot, k.name))
                    src.fail(where + ".show." + slot, "slot '" + slot + "' has no attachment '" + k.name + "'");
        }
    }

    void finish(const Source& src)
    {
        // Held back until both files are read, so a slot in the base may show an attachment that
        // the rig adds. s.where already names the slot's file, hence the direct throw: src.fail
        // would put the rig's path in front.
        for (const auto& s : rig.slots)
            if (s.shows && !hasAttachment(s.name, s.attachment))
                throw Fault{s.where + ": has no attachment '" + s.attachment + "' to show"};
        for (const auto& [name, p] : pending) {
            // A fresh set for each start, since names seen on another chain are no sign of a
            // cycle.
            std::set<std::string> visiting;
            resolve(name, visiting);
        }
        // The base's animations count, so a rig that declares none can still pass.
        if (rig.animations.empty()) src.fail("", "has no animations");
    }
};

bool load(const std::string& path, Json::Value& doc, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    qe::JsonReadOptions options;
    options.allowComments = true;
    if (!qe::parseJson(text, doc, error, options)) {
        // Line breaks in the parser's message become spaces, so the error stays on one line.
        for (char& c : error)
            if (c == '\n') c = ' ';
        error = path + ": is not JSON: " + error;
        return false;
    }
    return true;
}

std::string folderOf(const std::string& path)
{
    // Keeps the slash so a file name can be appended directly: "rigs/a.json" gives "rigs/", and
    // "a.json" gives "".
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

} // namespace

bool readRig(const std::string& path, RigDesc& out, std::string& error)
{
    Json::Value doc;
    if (!load(path, doc, error)) return false;
    try {
        Source own;
        own.file = path;
        Reader reader;
        own.keys(doc, "", {"base", "params", "bones", "slots", "attachments", "animations"});
        if (doc.isMember("params")) own.fail("params", "only a base has parameters");
        // Declared outside the block below because pending animations point to it until finish has
        // run.
        Source base;
        Json::Value baseDoc;
        if (doc.isMember("base")) {
            const Json::Value& b = doc["base"];
            own.keys(b, "base", {"file", "scale", "set"});
            std::string name = own.text(b["file"], "base.file");
            // The base's path is taken relative to the rig's folder, not the working directory.
            base.file = folderOf(path) + name;
            base.isBase = true;
            if (b.isMember("scale")) base.scale = own.number(b["scale"], "base.scale");
            if (!(base.scale > 0)) own.fail("base.scale", "is not above 0");
            // load has already filled error, so this returns without a Fault.
            if (!load(base.file, baseDoc, error)) return false;
            // Asked before keys, which would otherwise report "base" as a mere unknown key.
            if (baseDoc.isObject() && baseDoc.isMember("base")) base.fail("base", "a base cannot build on another");
            base.keys(baseDoc, "", {"params", "bones", "slots", "attachments", "animations"});
            if (baseDoc.isMember("params")) {
                const Json::Value& ps = baseDoc["params"];
                if (!ps.isArray()) base.fail("params", "is not a list of names");
                for (Json::ArrayIndex i = 0; i < ps.size(); ++i)
                    base.declared.insert(base.text(ps[i], "params[" + std::to_string(i) + "]"));
            }
            // Null when the rig gives no "set". That passes for a base without parameters;
            // otherwise the loop below names the first one missing.
            const Json::Value& set = b["set"];
            if (b.isMember("set") && !set.isObject()) own.fail("base.set", "is not an object");
            for (const auto& p : base.declared) {
                if (!set.isMember(p)) own.fail("base.set", "sets no '" + p + "', which " + name + " needs");
                base.params[p] = own.text(set[p], "base.set." + p);
            }
            // The reverse check: a value for a name the base does not declare is refused, which
            // catches misspellings.
            if (set.isObject())
                for (const auto& k : set.getMemberNames())
                    if (!base.declared.count(k)) own.fail("base.set", "'" + k + "' is not among " + name + "'s params");
            // The base goes first so that the rig's bones and slots can build on its own, and the
            // rig's animations replace those of the same name.
            reader.readFile(base, baseDoc);
        }
        reader.readFile(own, doc);
        reader.finish(own);
        // Reached only when all checks have passed, so on failure the caller's RigDesc keeps what
        // it had.
        out = std::move(reader.rig);
        return true;
    } catch (const Fault& f) {
        error = f.message;
        return false;
    }
}

} // namespace rig
