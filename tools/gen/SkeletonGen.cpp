// quorel-gen-skeletons RIG ATLAS DENSITY OUT: writes an actor's skeleton (bones, slots,
// skins, animations) as JSON into OUT. The rig is a data file beside the actor's SVG
// (content/art/actors/NAME.rig.json, docs/formats.md); the part images are drawn in the
// SVG and packed by quorel-art into ATLAS, whose sizes (pixels at DENSITY per design unit)
// give the attachments' design sizes.
//
// Rigs are laid out as they look facing right (y up, origin at the body's centre), then
// stored under a root bone mirrored on x (art faces left in its own space). That keeps
// the bones' summed rotations in the sense the actors aim with: a negative offset on the
// gun arm raises the gun, and the muzzle's rotation is 180 when it points straight ahead.
#include <json/json.h>

#include "RigFile.h"
#include "engine/base/Ref.h"
#include "engine/skeleton/Atlas.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each maker function (makeHero, makeSoldier and so on) loads its part sizes, lays out bones from
// the root outwards, adds slots, hangs part images on bones, adds animation keys and writes one
// JSON file. Rig collects all of this and converts the positions, angles and offsets given as seen
// into the mirrored local values that are stored. The order of calls matters: a bone needs its
// parent first, attach needs the sizes and the bone, and fade covers just the slots added before
// it. A part or bone that can't be found ends the process, while a failed load or write returns
// false up to main.
constexpr float kPi = 3.14159265358979f;
float rad(float d) { return d * kPi / 180.f; }

// --- part sizes, read from the packed atlas (pixels) at the pipeline's density
struct PartSizes {
    std::map<std::string, std::pair<float, float>> size; // design units
    bool load(const std::string& atlasPath, float density, std::string& error)
    {
        qe::Atlas* atlas = qe::Atlas::createFromFile(atlasPath, error, false);
        if (!atlas) return false;
        for (const auto& r : atlas->getRegions())
            size[r.name] = {float(r.originalWidth) / density, float(r.originalHeight) / density};
        qe::AutoreleasePool::instance().drain();
        return true;
    }
};

// --- rig building: bones laid out as seen, stored as local values under the mirror
struct M2 {
    // Linear part only: rotation and mirror, no translation. Joint positions are kept apart in
    // BoneDef as wx and wy.
    float a = 1, b = 0, c = 0, d = 1; // x' = a x + b y, y' = c x + d y
    // Composes right to left: the matrix on the right acts on a vector first, so parent *
    // rot(local) gives a child's world matrix.
    M2 operator*(const M2& o) const
    {
        return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d};
    }
    // Needs a determinant other than zero. The matrices built here are rotations, with or without
    // the mirror, so it is 1 or -1 up to rounding.
    M2 inv() const
    {
        float det = a * d - b * c;
        return {d / det, -b / det, -c / det, a / det};
    }
    std::pair<float, float> apply(float x, float y) const { return {a * x + b * y, c * x + d * y}; }
    // Counter-clockwise for y up: rot(90) takes (1, 0) to (0, 1).
    static M2 rot(float deg)
    {
        return {std::cos(rad(deg)), -std::sin(rad(deg)), std::sin(rad(deg)), std::cos(rad(deg))};
    }
};

// Holds each bone twice: as seen (wx, wy, dir), which is what callers think in, and relative to
// the parent (lx, ly, lrot), which is what write stores. addBone derives the second from the
// first.
struct BoneDef {
    std::string name, parent;
    float wx, wy, dir, length; // as seen: joint position and direction (degrees, CCW)
    M2 world;                  // real linear part, mirror included
    float lx = 0, ly = 0, lrot = 0;
};

struct Rig {
    std::vector<BoneDef> bones;
    Json::Value slots = Json::arrayValue;
    Json::Value skin = Json::objectValue;
    Json::Value events = Json::objectValue;
    Json::Value animations = Json::objectValue;
    PartSizes parts;

    Rig()
    {
        BoneDef root{"root", "", 0, 0, 0, 0, M2{-1, 0, 0, 1}};
        bones.push_back(root);
    }
    // The rig file's reader has made sure every name is declared before it is used.
    BoneDef& bone(const std::string& n)
    {
        for (auto& b : bones)
            if (b.name == n) return b;
        std::abort();
    }
    void addBone(const std::string& n, const std::string& parent, float wx, float wy, float dir, float length)
    {
        BoneDef& p = bone(parent);
        BoneDef b{n, parent, wx, wy, dir, length, {}};
        M2 pi = p.world.inv();
        auto [lx, ly] = pi.apply(wx - p.wx, wy - p.wy);
        auto [cx, sy] = pi.apply(std::cos(rad(dir)), std::sin(rad(dir)));
        b.lx = lx;
        b.ly = ly;
        b.lrot = std::atan2(sy, cx) * 180.f / kPi;
        b.world = p.world * M2::rot(b.lrot);
        bones.push_back(b);
    }
    // A part image on a bone: centre `along`/`across` the bone as seen, turned `turn`
    // degrees from the bone's direction.
    bool attach(const std::string& slot, const std::string& boneName, const std::string& image, float along,
                float across, float turn, const std::string& attachmentName)
    {
        BoneDef& b = bone(boneName);
        auto part = parts.size.find(image);
        if (part == parts.size.end()) return false;
        M2 seen = M2::rot(b.dir);
        auto [ox, oy] = seen.apply(along, across);
        M2 inv = b.world.inv();
        auto [lx, ly] = inv.apply(ox, oy);
        // local frame A with b.world * A = seen rotation of the image (no mirror as seen)
        M2 A = inv * M2::rot(b.dir + turn);
        float det = A.a * A.d - A.b * A.c;
        float r = std::atan2(A.c, A.a) * 180.f / kPi;
        Json::Value a;
        a["name"] = image;
        a["x"] = round2(lx);
        a["y"] = round2(ly);
        a["rotation"] = round2(r);
        if (det < 0) a["scaleY"] = -1;
        a["width"] = round2(part->second.first);
        a["height"] = round2(part->second.second);
        skin[slot][attachmentName] = a;
        return true;
    }
    void slot(const std::string& n, const std::string& boneName, const std::string* attachment)
    {
        Json::Value s;
        s["name"] = n;
        s["bone"] = boneName;
        if (attachment) s["attachment"] = *attachment;
        slots.append(s);
    }
    static double round2(float v) { return std::round(v * 100.0) / 100.0; }

    // --- animation timelines (values as seen)
    // Rotation keys: degrees as seen, counter-clockwise.
    void rotate(const std::string& a, const std::string& boneName, const std::vector<rig::Key>& keys)
    {
        Json::Value& tl = animations[a]["bones"][boneName]["rotate"];
        for (const rig::Key& key : keys) {
            Json::Value k;
            k["time"] = round2(key.time);
            k["angle"] = round2(-key.a); // the mirror turns the sense around
            tl.append(k);
        }
    }
    void translate(const std::string& a, const std::string& boneName, const std::vector<rig::Key>& keys)
    {
        BoneDef& b = bone(boneName);
        M2 pi = bone(b.parent.empty() ? "root" : b.parent).world.inv();
        Json::Value& tl = animations[a]["bones"][boneName]["translate"];
        for (const rig::Key& key : keys) {
            auto [lx, ly] = pi.apply(key.a, key.b);
            Json::Value k;
            k["time"] = round2(key.time);
            k["x"] = round2(lx);
            k["y"] = round2(ly);
            tl.append(k);
        }
    }
    void scale(const std::string& a, const std::string& boneName, const std::vector<rig::Key>& keys)
    {
        Json::Value& tl = animations[a]["bones"][boneName]["scale"];
        for (const rig::Key& key : keys) {
            Json::Value k;
            k["time"] = round2(key.time);
            k["x"] = round2(key.a);
            k["y"] = round2(key.b);
            tl.append(k);
        }
    }
    void show(const std::string& a, const std::string& slotName, const std::vector<rig::Key>& keys)
    {
        for (const rig::Key& key : keys) {
            Json::Value k;
            k["time"] = round2(key.time);
            k["name"] = key.hasName ? Json::Value(key.name) : Json::Value(Json::nullValue);
            animations[a]["slots"][slotName]["attachment"].append(k);
        }
    }
    void fade(const std::string& a, float from, float to)
    {
        for (const auto& s : slots) {
            Json::Value& tl = animations[a]["slots"][s["name"].asString()]["color"];
            Json::Value k0, k1;
            k0["time"] = round2(from);
            k0["color"] = "ffffffff";
            k1["time"] = round2(to);
            k1["color"] = "ffffff00";
            tl.append(k0);
            tl.append(k1);
        }
    }
    void event(const std::string& a, const std::string& e, float t)
    {
        if (!events.isMember(e)) events[e] = Json::objectValue;
        Json::Value k;
        k["time"] = round2(t);
        k["name"] = e;
        animations[a]["events"].append(k);
    }
    std::string text() const
    {
        Json::Value root;
        root["skeleton"]["spine"] = "3.8.99";
        root["skeleton"]["images"] = "./parts/";
        for (auto& b : bones) {
            Json::Value j;
            j["name"] = b.name;
            if (!b.parent.empty()) j["parent"] = b.parent;
            if (b.name == "root") j["scaleX"] = -1;
            if (b.length > 0) j["length"] = round2(b.length);
            if (b.lx != 0) j["x"] = round2(b.lx);
            if (b.ly != 0) j["y"] = round2(b.ly);
            if (b.lrot != 0) j["rotation"] = round2(b.lrot);
            root["bones"].append(j);
        }
        root["slots"] = slots;
        root["skins"]["default"] = skin;
        root["events"] = events;
        root["animations"] = animations;
        Json::StreamWriterBuilder w;
        w["indentation"] = " ";
        return Json::writeString(w, root) + "\n";
    }
};

// The skeleton of a rig read from its file, its attachments sized by the atlas's parts.
bool build(const rig::RigDesc& desc, const PartSizes& parts, const std::string& atlasPath, Rig& out, std::string& error)
{
    out.parts = parts;
    for (const auto& b : desc.bones) out.addBone(b.name, b.parent, b.x, b.y, b.dir, b.length);
    for (const auto& s : desc.slots) out.slot(s.name, s.bone, s.shows ? &s.attachment : nullptr);
    for (const auto& a : desc.attachments) {
        std::string bone;
        for (const auto& s : desc.slots)
            if (s.name == a.slot) bone = s.bone;
        if (!out.attach(a.slot, bone, a.image, a.along, a.across, a.turn, a.name)) {
            error = a.where + ": image '" + a.image + "' is no part of " + atlasPath +
                    " (a layer of that id in the actor's SVG)";
            return false;
        }
    }
    for (const auto& [name, a] : desc.animations) {
        for (const auto& [bone, keys] : a.rotate) out.rotate(name, bone, keys);
        for (const auto& [bone, keys] : a.translate) out.translate(name, bone, keys);
        for (const auto& [bone, keys] : a.scale) out.scale(name, bone, keys);
        for (const auto& [slot, keys] : a.show) out.show(name, slot, keys);
        if (a.fades) out.fade(name, a.fadeFrom, a.fadeTo);
        for (const auto& e : a.events) out.event(name, e.name, e.time);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: quorel-gen-skeletons RIG ATLAS DENSITY OUT\n");
        return 2;
    }
    const std::string rigPath = argv[1], atlasPath = argv[2], outPath = argv[4];
    char* end = nullptr;
    float density = std::strtof(argv[3], &end);
    if (*end || !(density > 0.f)) {
        std::fprintf(stderr, "quorel-gen-skeletons: density '%s' is not a positive number\n", argv[3]);
        return 2;
    }
    std::string error;
    rig::RigDesc desc;
    PartSizes parts;
    Rig skeleton;
    if (!rig::readRig(rigPath, desc, error) || !parts.load(atlasPath, density, error) ||
        !build(desc, parts, atlasPath, skeleton, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::string text = skeleton.text();
    std::ofstream out(outPath, std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot be written\n", outPath.c_str());
        std::remove(outPath.c_str());
        return 1;
    }
    return 0;
}
