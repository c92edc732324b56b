/*
 * Turns skeleton JSON and a texture atlas into tables of bones, slots, skins, events and
 * animations, and evaluates the easing curves stored with animation keys. createFromFiles loads
 * both inputs and hands over to createFromJson, which lets parse fill a new object and deletes it
 * when parsing fails. The parts are read in a fixed order, because slots look up bones, skins look
 * up slots, and animation keys keep pointers into the finished skins and events. One
 * SkeletonJsonReader travels through the whole parse: a reader that meets bad input records a
 * message and returns false, and parse then copies the message out and empties the tables.
 * Distances and sizes are multiplied by the load scale while reading, so the tables hold scaled
 * values.
 */
#include "engine/skeleton/SkeletonData.h"

#include "engine/base/FileUtils.h"
#include "engine/base/JsonText.h"

#include <json/json.h>

#include <algorithm>
#include <exception>
#include <cmath>
#include <memory>
#include <sstream>

namespace qe {

namespace {

} // namespace

// Reads the values of the skeleton JSON, naming the file and the place of the first fault.
struct SkeletonJsonReader {
    std::string path;
    std::string error;
    float scale = 1.f;

    // Returns false so that a caller can report and leave in one statement. Only the first message
    // is kept; later calls leave it alone.
    bool fail(const std::string& where, const std::string& why)
    {
        if (error.empty()) error = path + ": " + where + ": " + why;
        return false;
    }

    // A missing key and an explicit null both give def. On failure out is left untouched.
    bool number(const Json::Value& obj, const char* key, float def, float& out, const std::string& where)
    {
        const Json::Value& v = obj[key];
        if (v.isNull()) {
            out = def;
            return true;
        }
        if (!v.isNumeric()) return fail(where, std::string("'") + key + "' is not a number");
        double d = v.asDouble();
        // The 1e9 limit also keeps the later casts to int within a 32-bit int, which ends near
        // 2.147e9. NaN and infinity are caught by isfinite, since NaN would pass the comparison.
        if (!std::isfinite(d) || std::fabs(d) > 1e9) return fail(where, std::string("'") + key + "' is out of range");
        out = float(d);
        return true;
    }

    // Unlike number, this takes no default: a missing or null key succeeds and leaves out as it
    // was. Callers put the fallback in out beforehand, or test for an empty string afterwards when
    // the value is required.
    bool string(const Json::Value& obj, const char* key, std::string& out, const std::string& where)
    {
        const Json::Value& v = obj[key];
        if (v.isNull()) return true;
        if (!v.isString()) return fail(where, std::string("'") + key + "' is not a string");
        out = v.asString();
        return true;
    }

    bool boolean(const Json::Value& obj, const char* key, bool& out, const std::string& where)
    {
        const Json::Value& v = obj[key];
        if (v.isNull()) return true;
        if (!v.isBool()) return fail(where, std::string("'") + key + "' is not true or false");
        out = v.asBool();
        return true;
    }

    // Accepts six or eight hex digits in either letter case; a missing key keeps the caller's
    // colour. For "FF8000" the loop gives 255/255, 128/255 and 0/255, so about (1, 0.502, 0), and
    // alpha stays at the 1 it was preset to.
    bool color(const Json::Value& obj, const char* key, Color4F& out, const std::string& where)
    {
        const Json::Value& v = obj[key];
        if (v.isNull()) return true;
        // A value of another type becomes an empty string, which the length test below rejects
        // with the same message as a malformed colour.
        std::string s = v.isString() ? v.asString() : "";
        if (s.size() != 8 && s.size() != 6) return fail(where, std::string("'") + key + "' is not an RRGGBBAA colour");
        float c[4] = {1.f, 1.f, 1.f, 1.f};
        for (size_t i = 0; i < s.size() / 2; ++i) {
            int value = 0;
            for (int k = 0; k < 2; ++k) {
                char ch = s[i * 2 + size_t(k)];
                int digit = ch >= '0' && ch <= '9'   ? ch - '0'
                            : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                            : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                                     : -1;
                if (digit < 0) return fail(where, std::string("'") + key + "' is not an RRGGBBAA colour");
                value = value * 16 + digit;
            }
            c[i] = float(value) / 255.f;
        }
        out = {c[0], c[1], c[2], c[3]};
        return true;
    }

    // Takes three notations: the words "stepped" and "linear", an array of four numbers, or a
    // number in "curve" with the rest in "c2", "c3" and "c4". A key without "curve" keeps the type
    // that out already has.
    bool curve(const Json::Value& key, Curve& out, const std::string& where)
    {
        const Json::Value& c = key["curve"];
        if (c.isNull()) return true;
        if (c.isString()) {
            if (c.asString() == "stepped")
                out.type = Curve::Type::Stepped;
            else if (c.asString() == "linear")
                out.type = Curve::Type::Linear;
            else
                return fail(where, "unknown curve '" + c.asString() + "'");
            return true;
        }
        float v[4];
        if (c.isArray()) {
            if (c.size() != 4) return fail(where, "a curve needs four numbers [cx1, cy1, cx2, cy2]");
            for (Json::ArrayIndex i = 0; i < 4; ++i) {
                if (!c[i].isNumeric()) return fail(where, "a curve needs four numbers [cx1, cy1, cx2, cy2]");
                v[i] = c[i].asFloat();
            }
        } else if (c.isNumeric()) {
            // The missing control values default to cy1 = 0, cx2 = 1 and cy2 = 1. So "curve": 0.25
            // alone gives the control points (0.25, 0) and (1, 1).
            v[0] = c.asFloat();
            if (!number(key, "c2", 0.f, v[1], where) || !number(key, "c3", 1.f, v[2], where) ||
                !number(key, "c4", 1.f, v[3], where))
                return false;
        } else {
            return fail(where, "bad curve");
        }
        // Must come before the range test below: NaN compares false with everything and would slip
        // through it, and the y values get no other check here.
        for (float f : v)
            if (!std::isfinite(f)) return fail(where, "bad curve");
        // With both x values in 0..1 the curve's x never runs backwards, which the bisection in
        // Curve::apply relies on. The y values are free, so an eased result may overshoot 0..1.
        if (v[0] < 0.f || v[0] > 1.f || v[2] < 0.f || v[2] > 1.f)
            return fail(where, "curve control x values must lie in 0..1");
        out.type = Curve::Type::Bezier;
        out.cx1 = v[0];
        out.cy1 = v[1];
        out.cx2 = v[2];
        out.cy2 = v[3];
        return true;
    }

    // Callers pass the time of the key before, starting from 0 for each list, so times never
    // decrease and the last key holds the greatest one. Equal times are accepted. It also proves
    // that the key is an object, so callers run it before they read other fields.
    bool keyTime(const Json::Value& key, float previous, float& out, const std::string& where)
    {
        if (!key.isObject()) return fail(where, "a key is not an object");
        if (!number(key, "time", 0.f, out, where)) return false;
        if (out < 0.f) return fail(where, "negative key time");
        if (out < previous) return fail(where, "key times go backwards");
        return true;
    }
};

namespace {

// Places the packed part of a region inside its untrimmed picture, then applies the attachment's
// scale, rotation and offset, in that order. The corners run bottom left, bottom right, top right,
// top left. Needs a.region set and the sizes and offsets already multiplied by the load scale.
void computeCorners(RegionAttachment& a)
{
    const AtlasRegion& r = *a.region;
    // An original size of 0 is replaced by 1 to avoid dividing by zero.
    float ow = r.originalWidth > 0 ? float(r.originalWidth) : 1.f;
    float oh = r.originalHeight > 0 ? float(r.originalHeight) : 1.f;
    float sx = a.width / ow, sy = a.height / oh;
    // Example: an original of 100 by 50 shown at 200 by 100 gives sx = sy = 2. A packed part of 80
    // by 40 at offset (10, 5) then has left = -100 + 20 = -80, bottom = -50 + 10 = -40, right =
    // -80 + 160 = 80 and top = -40 + 80 = 40.
    float left = -a.width * 0.5f + float(r.offsetX) * sx;
    float bottom = -a.height * 0.5f + float(r.offsetY) * sy;
    float right = left + float(r.width) * sx;
    float top = bottom + float(r.height) * sy;
    Vec2 local[4] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
    float rad = degToRad(a.rotation);
    float cs = std::cos(rad), sn = std::sin(rad);
    for (int i = 0; i < 4; ++i) {
        float x = local[i].x * a.scaleX, y = local[i].y * a.scaleY;
        a.corners[i] = {x * cs - y * sn + a.x, x * sn + y * cs + a.y};
    }
}

} // namespace

// Searches this skin alone and returns null when the slot has no such attachment; falling back to
// another skin is up to the caller. The pointer leads into the skin's own table and ends with it.
const RegionAttachment* Skin::find(int slot, const std::string& attachment) const
{
    auto it = attachments.find({slot, attachment});
    return it == attachments.end() ? nullptr : &it->second;
}

// Maps the progress t between two keys to an eased progress. Stepped holds 0 until t reaches 1.
// For Bezier, t outside 0..1 is clamped to the end values; Linear returns it unchanged.
float Curve::apply(float t) const
{
    switch (type) {
    case Type::Linear: return t;
    case Type::Stepped: return t >= 1.f ? 1.f : 0.f;
    case Type::Bezier: break;
    }
    if (t <= 0.f) return 0.f;
    if (t >= 1.f) return 1.f;
    // Solve x(u) = t for the curve parameter by bisection (x is monotonic for control
    // x values in 0..1), then read y(u).
    float lo = 0.f, hi = 1.f, u = t;
    // Each pass halves the interval that holds u, so 24 passes leave a width of 2^-24, about the
    // precision of a float. Example: with cx1 = cx2 = 0 and cy1 = cy2 = 1, x(u) is u cubed, so t =
    // 0.125 leads to u = 0.5, and the y formula below gives 0.375 + 0.375 + 0.125 = 0.875.
    for (int i = 0; i < 24; ++i) {
        u = (lo + hi) * 0.5f;
        float iu = 1.f - u;
        float x = 3.f * iu * iu * u * cx1 + 3.f * iu * u * u * cx2 + u * u * u;
        if (x < t)
            lo = u;
        else
            hi = u;
    }
    float iu = 1.f - u;
    return 3.f * iu * iu * u * cy1 + 3.f * iu * u * u * cy2 + u * u * u;
}

SkeletonData* SkeletonData::createFromFiles(const std::string& jsonPath, const std::string& atlasPath, float scale,
                                            std::string& error)
{
    // The atlas comes first because parseSkins resolves each region attachment against it. If it
    // fails to load, the JSON is not read at all.
    Atlas* atlas = Atlas::createFromFile(atlasPath, error, true);
    if (!atlas) return nullptr;
    std::string text, full;
    if (!FileUtils::instance().readTextFile(jsonPath, "skeleton", text, full, error)) return nullptr;
    return createFromJson(text, atlas, scale, jsonPath, error);
}

// Returns null with error filled when parsing fails. Otherwise the result is autoreleased, so a
// caller that wants to keep it must retain it. The path serves only as the prefix of error
// messages.
SkeletonData* SkeletonData::createFromJson(const std::string& json, Atlas* atlas, float scale, const std::string& path,
                                           std::string& error)
{
    auto* data = new SkeletonData();
    if (!data->parse(json, atlas, scale, path, error)) {
        delete data;
        return nullptr;
    }
    data->autorelease();
    return data;
}

SkeletonData::~SkeletonData()
{
    if (atlas_) atlas_->release();
}

bool SkeletonData::parse(const std::string& text, Atlas* atlas, float scale, const std::string& path,
                         std::string& error)
{
    clear();
    // Retained before the old atlas is released: if both are the same object, releasing first
    // could drop its last reference. The reference is kept after a failed parse too, and the
    // destructor gives it back.
    if (atlas) atlas->retain();
    if (atlas_) atlas_->release();
    atlas_ = atlas;
    scale_ = scale;
    SkeletonJsonReader rd;
    rd.path = path;
    rd.scale = scale;
    // Every way out from here goes through finish, so a failed parse never leaves half-filled
    // tables behind. On success error is not touched.
    auto finish = [&](bool ok) {
        if (!ok) {
            error = rd.error;
            clear();
        }
        return ok;
    };
    if (!atlas) return finish(rd.fail("atlas", "no atlas given"));
    // Written as a negated comparison so that NaN is rejected along with zero and negative values;
    // isfinite then rules out infinity.
    if (!(scale > 0.f) || !std::isfinite(scale)) return finish(rd.fail("scale", "must be above 0"));

    JsonReadOptions options;
    options.allowComments = true;
    std::string jsonError;
    // The parts below work on references into this tree, so parsed has to stay in scope until the
    // last of them has returned.
    const std::shared_ptr<const Json::Value> parsed = parseJsonKept(text, jsonError, options);
    if (!parsed) return finish(rd.fail("not valid JSON", jsonError));
    const Json::Value& root = *parsed;
    if (!root.isObject()) return finish(rd.fail("top level", "not a JSON object"));
    // Each part may name only what the parts before it defined.
    return finish(parseBones(root["bones"], rd) && parseSlots(root["slots"], rd) &&
                  parseSkins(root["skins"], *atlas, rd) && checkSetupAttachments(rd) &&
                  parseEvents(root["events"], rd) && parseAnimations(root["animations"], rd));
}

// Animations point into skins_ and events_, so the tables are emptied together. Pointers handed
// out by the find methods end here as well. The atlas and the scale stay.
void SkeletonData::clear()
{
    bones_.clear();
    slots_.clear();
    skins_.clear();
    events_.clear();
    animations_.clear();
}

// A bone's index is its position in bones_, because each entry is either appended or ends the
// parse. Parents are searched among the bones already appended, so a parent always has a lower
// index than its child, and neither a cycle nor a bone that is its own parent can pass.
bool SkeletonData::parseBones(const Json::Value& bones, SkeletonJsonReader& rd)
{
    if (!bones.isArray() || bones.empty()) return rd.fail("bones", "missing or empty");
    for (Json::ArrayIndex i = 0; i < bones.size(); ++i) {
        const Json::Value& b = bones[i];
        std::string where = "bones[" + std::to_string(i) + "]";
        if (!b.isObject()) return rd.fail(where, "not an object");
        BoneData bd;
        bd.index = int(i);
        if (!rd.string(b, "name", bd.name, where)) return false;
        if (bd.name.empty()) return rd.fail(where, "has no name");
        where += " '" + bd.name + "'";
        if (findBoneIndex(bd.name) >= 0) return rd.fail(where, "name used twice");
        std::string parent;
        if (!rd.string(b, "parent", parent, where)) return false;
        if (!parent.empty()) {
            bd.parent = findBoneIndex(parent);
            if (bd.parent < 0) return rd.fail(where, "parent '" + parent + "' is not defined before it");
        } else if (i != 0) {
            // This gives the skeleton exactly one root, at index 0. The first bone cannot name a
            // parent either, as the list is still empty when it is looked up.
            return rd.fail(where, "only the first bone may have no parent");
        }
        if (!rd.number(b, "length", 0.f, bd.length, where) || !rd.number(b, "x", 0.f, bd.x, where) ||
            !rd.number(b, "y", 0.f, bd.y, where) || !rd.number(b, "rotation", 0.f, bd.rotation, where) ||
            !rd.number(b, "scaleX", 1.f, bd.scaleX, where) || !rd.number(b, "scaleY", 1.f, bd.scaleY, where) ||
            !rd.boolean(b, "inheritRotation", bd.inheritRotation, where) ||
            !rd.boolean(b, "inheritScale", bd.inheritScale, where))
            return false;
        // The named transform is applied after the two inherit flags and can only switch them off:
        // "noScale" clears inheritScale even if the flag was given as true, while "normal" or no
        // name leaves both as read.
        std::string transform;
        if (!rd.string(b, "transform", transform, where)) return false;
        if (transform == "onlyTranslation")
            bd.inheritRotation = bd.inheritScale = false;
        else if (transform == "noRotationOrReflection")
            bd.inheritRotation = false;
        else if (transform == "noScale" || transform == "noScaleOrReflection")
            bd.inheritScale = false;
        else if (!transform.empty() && transform != "normal")
            return rd.fail(where, "unknown transform '" + transform + "'");
        // Only distances are scaled; rotation and the scale factors have no length in them. With a
        // load scale of 0.5, x = 120 is stored as 60.
        bd.length *= scale_;
        bd.x *= scale_;
        bd.y *= scale_;
        bones_.push_back(bd);
    }
    return true;
}

// A skeleton without slots is accepted. The setup attachment is only stored as a name here, since
// the skins are not read yet; checkSetupAttachments tests it later.
bool SkeletonData::parseSlots(const Json::Value& slots, SkeletonJsonReader& rd)
{
    if (!slots.isNull() && !slots.isArray()) return rd.fail("slots", "not an array");
    for (Json::ArrayIndex i = 0; i < slots.size(); ++i) {
        const Json::Value& s = slots[i];
        std::string where = "slots[" + std::to_string(i) + "]";
        if (!s.isObject()) return rd.fail(where, "not an object");
        SlotData sd;
        sd.index = int(i);
        std::string bone, blend;
        if (!rd.string(s, "name", sd.name, where)) return false;
        if (sd.name.empty()) return rd.fail(where, "has no name");
        where += " '" + sd.name + "'";
        if (findSlotIndex(sd.name) >= 0) return rd.fail(where, "name used twice");
        if (!rd.string(s, "bone", bone, where) || !rd.color(s, "color", sd.color, where) ||
            !rd.string(s, "attachment", sd.attachmentName, where) || !rd.string(s, "blend", blend, where))
            return false;
        // A slot must have a bone: a missing "bone" leaves the name empty, and as parseBones
        // refuses empty names, the lookup then fails.
        sd.bone = findBoneIndex(bone);
        if (sd.bone < 0) return rd.fail(where, "bone '" + bone + "' does not exist");
        if (blend.empty() || blend == "normal")
            sd.blend = SkeletonBlend::Normal;
        else if (blend == "additive")
            sd.blend = SkeletonBlend::Additive;
        else if (blend == "multiply")
            sd.blend = SkeletonBlend::Multiply;
        else if (blend == "screen")
            sd.blend = SkeletonBlend::Screen;
        else
            return rd.fail(where, "unknown blend '" + blend + "'");
        slots_.push_back(sd);
    }
    return true;
}

// {"name": {slot: {attachment: {...}}}} or [{"name":..., "attachments": {...}}]
bool SkeletonData::parseSkins(const Json::Value& skins, const Atlas& atlas, SkeletonJsonReader& rd)
{
    // Both layouts are brought into one list so that the loop below handles a single form. The
    // pointers lead into the JSON tree held by parse. The array layout keeps the file's order, and
    // its first entry is what the later checks use as the default skin.
    std::vector<std::pair<std::string, const Json::Value*>> skinList;
    if (skins.isObject()) {
        for (const auto& name : skins.getMemberNames()) skinList.push_back({name, &skins[name]});
        // The default skin first, whatever the key order.
        std::stable_sort(skinList.begin(), skinList.end(),
                         [](const auto& a, const auto& b) { return a.first == "default" && b.first != "default"; });
    } else if (skins.isArray()) {
        for (Json::ArrayIndex i = 0; i < skins.size(); ++i) {
            if (!skins[i].isObject() || !skins[i]["name"].isString())
                return rd.fail("skins[" + std::to_string(i) + "]", "needs a name");
            skinList.push_back({skins[i]["name"].asString(), &skins[i]["attachments"]});
        }
    } else if (!skins.isNull()) {
        return rd.fail("skins", "neither an object nor an array");
    }
    for (const auto& [skinName, body] : skinList) {
        Skin skin;
        skin.name = skinName;
        std::string swhere = "skin '" + skinName + "'";
        // A skin without attachments is still registered, so it can be found by name.
        if (body->isNull()) {
            skins_.push_back(std::move(skin));
            continue;
        }
        if (!body->isObject()) return rd.fail(swhere, "not an object");
        for (const auto& slotName : body->getMemberNames()) {
            int slot = findSlotIndex(slotName);
            if (slot < 0) return rd.fail(swhere, "slot '" + slotName + "' does not exist");
            const Json::Value& entries = (*body)[slotName];
            if (!entries.isObject()) return rd.fail(swhere + " slot '" + slotName + "'", "not an object");
            for (const auto& key : entries.getMemberNames()) {
                const Json::Value& a = entries[key];
                std::string where = swhere + " slot '" + slotName + "' attachment '" + key + "'";
                if (!a.isObject()) return rd.fail(where, "not an object");
                std::string type = "region";
                if (!rd.string(a, "type", type, where)) return false;
                // Since skipped types are not stored, a setup attachment or an animation key that
                // names one fails later as not being in the default skin.
                if (type != "region") continue; // meshes, boxes and paths are not drawn here
                RegionAttachment ra;
                ra.name = key;
                // The atlas name falls back from "path" to "name" to the key, while ra.name stays
                // the key. For key "hand" with "name": "hand-open" and no "path", the region
                // "hand-open" is looked up, but slots and animations refer to "hand".
                std::string name = key;
                if (!rd.string(a, "name", name, where)) return false;
                ra.path = name;
                if (!rd.string(a, "path", ra.path, where)) return false;
                if (!rd.number(a, "x", 0.f, ra.x, where) || !rd.number(a, "y", 0.f, ra.y, where) ||
                    !rd.number(a, "rotation", 0.f, ra.rotation, where) ||
                    !rd.number(a, "scaleX", 1.f, ra.scaleX, where) || !rd.number(a, "scaleY", 1.f, ra.scaleY, where) ||
                    !rd.number(a, "width", 32.f, ra.width, where) || !rd.number(a, "height", 32.f, ra.height, where) ||
                    !rd.color(a, "color", ra.color, where))
                    return false;
                ra.x *= scale_;
                ra.y *= scale_;
                ra.width *= scale_;
                ra.height *= scale_;
                // The region belongs to the atlas, which is why this object holds a reference to
                // the atlas as long as it uses it.
                ra.region = atlas.findRegion(ra.path);
                if (!ra.region)
                    return rd.fail(where, "region '" + ra.path + "' is not in the atlas " + atlas.getPath());
                ra.texture = atlas.getTexture(*ra.region);
                // Has to follow the scaling and the region lookup, because the corners are
                // computed from both and stored as final numbers.
                computeCorners(ra);
                skin.attachments[{slot, key}] = std::move(ra);
            }
        }
        skins_.push_back(std::move(skin));
    }
    return true;
}

bool SkeletonData::checkSetupAttachments(SkeletonJsonReader& rd)
{
    for (const SlotData& sd : slots_) {
        if (sd.attachmentName.empty()) continue;
        // skins_[0] stands for the default skin. The empty test comes first because indexing an
        // empty vector is undefined.
        if (skins_.empty() || !skins_[0].find(sd.index, sd.attachmentName))
            return rd.fail("slot '" + sd.name + "'",
                           "setup attachment '" + sd.attachmentName + "' is not in the default skin");
    }
    return true;
}

// Stores the declared events with the default values that parseEventKeys copies into keys which
// leave them out. Nothing may be added to events_ once animations are read, since their keys point
// into it.
bool SkeletonData::parseEvents(const Json::Value& events, SkeletonJsonReader& rd)
{
    if (!events.isNull() && !events.isObject()) return rd.fail("events", "not an object");
    for (const auto& name : events.getMemberNames()) {
        const Json::Value& e = events[name];
        std::string where = "event '" + name + "'";
        if (!e.isObject()) return rd.fail(where, "not an object");
        EventData ed;
        ed.name = name;
        float iv = 0.f;
        if (!rd.number(e, "int", 0.f, iv, where) || !rd.number(e, "float", 0.f, ed.floatValue, where) ||
            !rd.string(e, "string", ed.stringValue, where))
            return false;
        // The cast drops the fraction, so an "int" of 2.7 becomes 2.
        ed.intValue = int(iv);
        events_.push_back(ed);
    }
    return true;
}

bool SkeletonData::parseAnimations(const Json::Value& anims, SkeletonJsonReader& rd)
{
    if (!anims.isNull() && !anims.isObject()) return rd.fail("animations", "not an object");
    animations_.reserve(anims.size());
    for (const auto& animName : anims.getMemberNames()) {
        const Json::Value& am = anims[animName];
        const std::string awhere = "animation '" + animName + "'";
        if (!am.isObject()) return rd.fail(awhere, "not an object");
        Animation anim;
        anim.name = animName;
        // Collects the latest key time over all stored timelines and event keys. The three parsers
        // only ever raise it, so their order does not affect the result.
        float duration = 0.f;
        if (!parseBoneTimelines(am["bones"], awhere, rd, anim, duration) ||
            !parseSlotTimelines(am["slots"], awhere, rd, anim, duration) ||
            !parseEventKeys(am["events"], awhere, rd, anim, duration))
            return false;
        anim.duration = duration;
        animations_.push_back(std::move(anim));
    }
    return true;
}

// Adds one timeline for each supported list of a bone. Skipped kinds are passed over before their
// keys are looked at, so they can neither fail the load nor lengthen the animation.
bool SkeletonData::parseBoneTimelines(const Json::Value& boneMap, const std::string& awhere, SkeletonJsonReader& rd,
                                      Animation& anim, float& duration)
{
    if (!boneMap.isNull() && !boneMap.isObject()) return rd.fail(awhere, "'bones' is not an object");
    for (const auto& boneName : boneMap.getMemberNames()) {
        int bone = findBoneIndex(boneName);
        std::string bwhere = awhere + " bone '" + boneName + "'";
        if (bone < 0) return rd.fail(bwhere, "no such bone");
        const Json::Value& tls = boneMap[boneName];
        if (!tls.isObject()) return rd.fail(bwhere, "not an object");
        for (const auto& tlName : tls.getMemberNames()) {
            const Json::Value& keys = tls[tlName];
            std::string where = bwhere + " " + tlName;
            BoneTimeline tl;
            tl.bone = bone;
            if (tlName == "rotate")
                tl.kind = BoneTimeline::Kind::Rotate;
            else if (tlName == "translate")
                tl.kind = BoneTimeline::Kind::Translate;
            else if (tlName == "scale")
                tl.kind = BoneTimeline::Kind::Scale;
            else
                continue; // shear and others are not part of our poses
            if (!keys.isArray()) return rd.fail(where, "not an array of keys");
            float prev = 0.f;
            for (Json::ArrayIndex k = 0; k < keys.size(); ++k) {
                const Json::Value& key = keys[k];
                std::string kwhere = where + " key " + std::to_string(k);
                BoneTimeline::Key bk;
                if (!rd.keyTime(key, prev, bk.time, kwhere) || !rd.curve(key, bk.curve, kwhere)) return false;
                prev = bk.time;
                if (tl.kind == BoneTimeline::Kind::Rotate) {
                    // The angle may be stored under "angle" or "value"; "angle" wins when both are
                    // present, and a key with neither means 0.
                    const char* field = key.isMember("angle") ? "angle" : "value";
                    if (!rd.number(key, field, 0.f, bk.a, kwhere)) return false;
                } else {
                    // A missing axis takes the value that changes nothing: 1 for a scale, 0 for a
                    // translation.
                    float def = tl.kind == BoneTimeline::Kind::Scale ? 1.f : 0.f;
                    if (!rd.number(key, "x", def, bk.a, kwhere) || !rd.number(key, "y", def, bk.b, kwhere))
                        return false;
                    // Translation keys are distances and get the load scale, like the bone
                    // positions; scale keys are plain factors.
                    if (tl.kind == BoneTimeline::Kind::Translate) {
                        bk.a *= scale_;
                        bk.b *= scale_;
                    }
                }
                tl.keys.push_back(bk);
            }
            // Empty lists are dropped, so a stored timeline has at least one key. Keys at 0, 0.5
            // and 1.2 raise the duration to at least 1.2, the last time being the greatest.
            if (!tl.keys.empty()) {
                duration = std::max(duration, tl.keys.back().time);
                anim.bones.push_back(std::move(tl));
            }
        }
    }
    return true;
}

// Reads the attachment and colour lists of each slot and ignores other kinds. As with bones, key
// times are ordered within a list and empty lists are not stored.
bool SkeletonData::parseSlotTimelines(const Json::Value& slotMap, const std::string& awhere, SkeletonJsonReader& rd,
                                      Animation& anim, float& duration)
{
    if (!slotMap.isNull() && !slotMap.isObject()) return rd.fail(awhere, "'slots' is not an object");
    for (const auto& slotName : slotMap.getMemberNames()) {
        int slot = findSlotIndex(slotName);
        std::string swhere = awhere + " slot '" + slotName + "'";
        if (slot < 0) return rd.fail(swhere, "no such slot");
        const Json::Value& tls = slotMap[slotName];
        if (!tls.isObject()) return rd.fail(swhere, "not an object");
        for (const auto& tlName : tls.getMemberNames()) {
            const Json::Value& keys = tls[tlName];
            std::string where = swhere + " " + tlName;
            if (tlName != "attachment" && tlName != "color") continue;
            if (!keys.isArray()) return rd.fail(where, "not an array of keys");
            float prev = 0.f;
            if (tlName == "attachment") {
                AttachmentTimeline tl;
                tl.slot = slot;
                for (Json::ArrayIndex k = 0; k < keys.size(); ++k) {
                    std::string kwhere = where + " key " + std::to_string(k);
                    AttachmentTimeline::Key ak;
                    if (!rd.keyTime(keys[k], prev, ak.time, kwhere) || !rd.string(keys[k], "name", ak.name, kwhere))
                        return false;
                    prev = ak.time;
                    // A missing, null or empty name is valid and stands for no attachment. A given
                    // name must exist in skins_[0], even if another skin has it.
                    if (!ak.name.empty() && (skins_.empty() || !skins_[0].find(slot, ak.name)))
                        return rd.fail(kwhere, "attachment '" + ak.name + "' is not in the default skin");
                    // The lookup result is kept with the key. The pointer stays good because
                    // skins_ is complete before animations are read and changes only when the
                    // tables are cleared. The check above guarantees that skins_[0] exists when
                    // the name is not empty.
                    ak.inDefaultSkin = ak.name.empty() ? nullptr : skins_[0].find(slot, ak.name);
                    tl.keys.push_back(ak);
                }
                if (!tl.keys.empty()) {
                    duration = std::max(duration, tl.keys.back().time);
                    anim.attachments.push_back(std::move(tl));
                }
            } else {
                ColorTimeline tl;
                tl.slot = slot;
                for (Json::ArrayIndex k = 0; k < keys.size(); ++k) {
                    std::string kwhere = where + " key " + std::to_string(k);
                    ColorTimeline::Key ck;
                    // A key without "color" or "curve" is accepted and keeps the initial values of
                    // ColorTimeline::Key.
                    if (!rd.keyTime(keys[k], prev, ck.time, kwhere) || !rd.color(keys[k], "color", ck.color, kwhere) ||
                        !rd.curve(keys[k], ck.curve, kwhere))
                        return false;
                    prev = ck.time;
                    tl.keys.push_back(ck);
                }
                if (!tl.keys.empty()) {
                    duration = std::max(duration, tl.keys.back().time);
                    anim.colors.push_back(std::move(tl));
                }
            }
        }
    }
    return true;
}

// Event keys form one list in time order for the whole animation. Each key starts from the values
// of its declared event and overrides only the fields it has.
bool SkeletonData::parseEventKeys(const Json::Value& evs, const std::string& awhere, SkeletonJsonReader& rd,
                                  Animation& anim, float& duration)
{
    if (!evs.isNull() && !evs.isArray()) return rd.fail(awhere, "'events' is not an array");
    float prev = 0.f;
    for (Json::ArrayIndex k = 0; k < evs.size(); ++k) {
        std::string kwhere = awhere + " events key " + std::to_string(k);
        AnimationEvent ev;
        std::string name;
        if (!rd.keyTime(evs[k], prev, ev.time, kwhere) || !rd.string(evs[k], "name", name, kwhere)) return false;
        prev = ev.time;
        ev.data = findEvent(name);
        if (!ev.data) return rd.fail(kwhere, "event '" + name + "' is not declared in 'events'");
        // The declared value serves as the default: with "int": 3 in the declaration, a key
        // without "int" gets 3. Passing iv twice below works because number takes the default by
        // value. The trip through float loses nothing, as intValue itself came from a float.
        float iv = float(ev.data->intValue);
        if (!rd.number(evs[k], "int", iv, iv, kwhere) ||
            !rd.number(evs[k], "float", ev.data->floatValue, ev.floatValue, kwhere))
            return false;
        ev.intValue = int(iv);
        ev.stringValue = ev.data->stringValue;
        if (!rd.string(evs[k], "string", ev.stringValue, kwhere)) return false;
        anim.events.push_back(ev);
        duration = std::max(duration, ev.time);
    }
    return true;
}

// Searches the bones read so far, which is how parseBones finds both duplicate names and parents
// that come too late. Returns -1 when there is no match.
int SkeletonData::findBoneIndex(const std::string& name) const
{
    for (const auto& b : bones_)
        if (b.name == name) return b.index;
    return -1;
}

int SkeletonData::findSlotIndex(const std::string& name) const
{
    for (const auto& s : slots_)
        if (s.name == name) return s.index;
    return -1;
}

// Returns a pointer into animations_, or null when the name is unknown. It is valid until the
// tables are cleared or this object is destroyed.
const Animation* SkeletonData::findAnimation(const std::string& name) const
{
    for (const auto& a : animations_)
        if (a.name == name) return &a;
    return nullptr;
}

// parseEventKeys stores this pointer in the keys, so it must lead to the element inside events_
// and not to a copy.
const EventData* SkeletonData::findEvent(const std::string& name) const
{
    for (const auto& e : events_)
        if (e.name == name) return &e;
    return nullptr;
}

const Skin* SkeletonData::findSkin(const std::string& name) const
{
    for (const auto& s : skins_)
        if (s.name == name) return &s;
    return nullptr;
}

} // namespace qe
