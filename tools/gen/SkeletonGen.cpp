// quorel-gen-skeletons ATLASDIR DENSITY OUTDIR: writes the actors' rigs (bones, slots,
// skins, animations) as NAME.json into OUTDIR. The part images are drawn in
// content/art/actors/NAME.svg and packed by quorel-art into ATLASDIR/NAME.atlas; their
// sizes there (pixels at DENSITY per design unit) give the attachments' design sizes.
//
// Rigs are laid out as they look facing right (y up, origin at the body's centre), then
// stored under a root bone mirrored on x (art faces left in its own space). That keeps
// the bones' summed rotations in the sense the actors aim with: a negative offset on the
// gun arm raises the gun, and the muzzle's rotation is 180 when it points straight ahead.
#include <json/json.h>

#include "engine/base/Ref.h"
#include "engine/skeleton/Atlas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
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
    // Keyed by region name. If two regions share a name, the later one in the atlas replaces the
    // earlier.
    std::map<std::string, std::pair<float, float>> size; // design units
    bool load(const std::string& atlasPath, float density)
    {
        std::string error;
        qe::Atlas* atlas = qe::Atlas::createFromFile(atlasPath, error, false);
        if (!atlas) {
            std::fprintf(stderr, "gen: %s\n", error.c_str());
            return false;
        }
        // At density 2 a region 60 pixels wide becomes 30 units. The division relies on main
        // having rejected a density of zero or below.
        for (const auto& r : atlas->getRegions())
            size[r.name] = {float(r.originalWidth) / density, float(r.originalHeight) / density};
        // The names and sizes have been copied into the map by now, so nothing here needs the
        // atlas after the pool is drained.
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

// The JSON members start as empty arrays or objects rather than null, so the file has the right
// kind of value even when a rig has, say, no events. The animation helpers create missing branches
// on first use.
struct Rig {
    std::string name;
    std::vector<BoneDef> bones;
    Json::Value slots = Json::arrayValue;
    Json::Value skin = Json::objectValue;
    Json::Value events = Json::objectValue;
    Json::Value animations = Json::objectValue;
    PartSizes parts;

    Rig(std::string n) : name(std::move(n))
    {
        // The matrix here mirrors x and must agree with the scaleX of -1 that write gives the
        // root. Every other bone's local values are computed through this matrix, so changing just
        // one of the two would flip or tear the rig.
        BoneDef root{"root", "", 0, 0, 0, 0, M2{-1, 0, 0, 1}};
        bones.push_back(root);
    }
    // Linear search by name. A missing bone ends the process with status 1, so callers need no
    // check. The reference points into the vector and holds until the next addBone.
    BoneDef& bone(const std::string& n)
    {
        for (auto& b : bones)
            if (b.name == n) return b;
        std::fprintf(stderr, "gen: no bone %s\n", n.c_str());
        std::exit(1);
    }
    // Undoes the parent's matrix on the joint offset and on the direction vector, then reads the
    // local angle from the result. For the turret's gun (direction 0) on its head (direction 90),
    // the parent matrix is {0, 1, 1, 0}, which takes (1, 0) to (0, 1), so the local rotation is
    // +90 although the bone turns clockwise as seen. The head's own 90 plus this 90 gives the 180
    // of a gun pointing straight ahead.
    void addBone(const std::string& n, const std::string& parent, float wx, float wy, float dir, float length)
    {
        // Refers into `bones`, so every use of it has to come before the push_back below, which
        // may move the vector's storage.
        BoneDef& p = bone(parent);
        BoneDef b{n, parent, wx, wy, dir, length, {}};
        M2 pi = p.world.inv();
        auto [lx, ly] = pi.apply(wx - p.wx, wy - p.wy);
        auto [cx, sy] = pi.apply(std::cos(rad(dir)), std::sin(rad(dir)));
        b.lx = lx;
        b.ly = ly;
        b.lrot = std::atan2(sy, cx) * 180.f / kPi;
        // Built from the local rotation and not from `dir`, so the parent's mirror is carried on
        // to every descendant.
        b.world = p.world * M2::rot(b.lrot);
        bones.push_back(b);
    }
    // A part image on a bone: centre `along`/`across` the bone as seen, turned `turn`
    // degrees from the bone's direction.
    void attach(const std::string& slot, const std::string& boneName, const std::string& image, float along,
                float across, float turn = 0.f, const char* attachmentName = nullptr)
    {
        // The part must have been loaded and the bone added before this call; either one missing
        // stops the program instead of leaving a rig with a hole in it.
        BoneDef& b = bone(boneName);
        auto part = parts.size.find(image);
        if (part == parts.size.end()) {
            std::fprintf(stderr, "gen: %s has no part %s\n", name.c_str(), image.c_str());
            std::exit(1);
        }
        // `along` and `across` are turned into a seen offset first, then taken into the bone's own
        // frame. For the turret's barrel at (24, -3) on a bone with matrix {1, 0, 0, -1}, the
        // stored position is (24, 3): the mirror flips the across axis.
        M2 seen = M2::rot(b.dir);
        auto [ox, oy] = seen.apply(along, across);
        M2 inv = b.world.inv();
        auto [lx, ly] = inv.apply(ox, oy);
        // local frame A with b.world * A = seen rotation of the image (no mirror as seen)
        M2 A = inv * M2::rot(b.dir + turn);
        // The bone matrices carry the root's mirror, so the determinant comes out as -1 and the
        // image gets scaleY -1. That second flip cancels the first, and the picture appears as it
        // was drawn. The angle is read from the first column, which scaleY leaves alone.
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
        // One slot can hold several images under different names, such as the hero's guns. The
        // name used here is the one that slot() and show() must give to select it.
        skin[slot][attachmentName ? attachmentName : image] = a;
    }
    // Slots are drawn in the order they are added, first at the back. Without an attachment the
    // slot starts empty and shows nothing until an animation or the game fills it.
    void slot(const std::string& n, const std::string& boneName, const char* attachment)
    {
        Json::Value s;
        s["name"] = n;
        s["bone"] = boneName;
        if (attachment) s["attachment"] = attachment;
        slots.append(s);
    }
    // Halves round away from zero, so a key at 0.125 is stored as 0.13. The arithmetic is in
    // double because a float would bring its own error digits into the JSON.
    static double round2(float v) { return std::round(v * 100.0) / 100.0; }

    // --- animation helpers (values as seen)
    Json::Value& anim(const std::string& n) { return animations[n]; }
    // Rotation keys: (time, degrees as seen, CCW), linear unless `stepped`.
    void rotate(const std::string& a, const std::string& boneName, std::vector<std::pair<float, float>> keys)
    {
        // Keys are appended to whatever the timeline already holds, so call this once per
        // animation and bone, with the times rising. The bone name goes in as given, without the
        // lookup that translate makes.
        Json::Value& tl = animations[a]["bones"][boneName]["rotate"];
        for (auto [t, deg] : keys) {
            Json::Value k;
            k["time"] = round2(t);
            // Raising the gun arm by 8 degrees is stored as -8. This holds for bones below the
            // root; the root itself gets just the zero keys of hold, where the sign makes no
            // difference.
            k["angle"] = round2(-deg); // the mirror turns the sense around
            tl.append(k);
        }
    }
    void translate(const std::string& a, const std::string& boneName, std::vector<std::array<float, 3>> keys)
    {
        BoneDef& b = bone(boneName);
        // Offsets are stored in the parent's frame, so the parent's matrix is undone, as laid out
        // and not as animated. The turret's recoil of (-8, 0) on a gun whose parent points up is
        // stored as (0, -8). If the same animation also turns the parent, the offset turns with
        // it.
        M2 pi = bone(b.parent.empty() ? "root" : b.parent).world.inv();
        Json::Value& tl = animations[a]["bones"][boneName]["translate"];
        for (auto k3 : keys) {
            auto [lx, ly] = pi.apply(k3[1], k3[2]);
            Json::Value k;
            k["time"] = round2(k3[0]);
            k["x"] = round2(lx);
            k["y"] = round2(ly);
            tl.append(k);
        }
    }
    // Factors along and across the bone's own axes, where 1 leaves the size alone. They need no
    // conversion for the mirror, and child bones take them on too.
    void scale(const std::string& a, const std::string& boneName, std::vector<std::array<float, 3>> keys)
    {
        Json::Value& tl = animations[a]["bones"][boneName]["scale"];
        for (auto k3 : keys) {
            Json::Value k;
            k["time"] = round2(k3[0]);
            k["x"] = round2(k3[1]);
            k["y"] = round2(k3[2]);
            tl.append(k);
        }
    }
    // A null attachment hides the slot from time `t` on. Keys are appended, so calls for the same
    // slot have to come in order of time.
    void show(const std::string& a, const std::string& slotName, float t, const char* attachment)
    {
        Json::Value k;
        k["time"] = round2(t);
        k["name"] = attachment ? Json::Value(attachment) : Json::Value(Json::nullValue);
        animations[a]["slots"][slotName]["attachment"].append(k);
    }
    // Colours are RRGGBBAA, so just the last two digits, the alpha, change. Slots added after this
    // call would stay opaque, so finish the slot list first.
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
        // The first use also enters the event in the rig's top-level list, so an animation can't
        // name an event the file doesn't declare.
        if (!events.isMember(e)) events[e] = Json::objectValue;
        Json::Value k;
        k["time"] = round2(t);
        k["name"] = e;
        animations[a]["events"].append(k);
    }
    // Keeps every animation the same length as its last key even when it only holds.
    void hold(const std::string& a, float length) { rotate(a, "root", {{0.f, 0.f}, {length, 0.f}}); }

    // The directory must already exist, since ofstream doesn't create it. Returns false when the
    // file can't be opened or the stream has failed.
    bool write(const std::string& dir)
    {
        Json::Value root;
        root["skeleton"]["spine"] = "3.8.99";
        root["skeleton"]["images"] = "./parts/";
        // addBone insists on an existing parent, so this order puts parents ahead of their
        // children, with the root first.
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
        std::ofstream out(dir + "/" + name + ".json");
        out << Json::writeString(w, root) << "\n";
        return bool(out);
    }
};

// Bones and slots of the humanoid. Heights are for s = 1 (the hero, 130 tall around
// the origin: feet at -65).
void rigHumanoid(Rig& rig, float s, const char* gunImage)
{
    float footY = -65 * s;
    // Every position is multiplied by `s`, but directions aren't, so one pose fits all sizes. The
    // hip is the ancestor of every bone but the shadow's, and moving or turning it moves the whole
    // body.
    rig.addBone("hip", "root", 0, -8 * s, 90, 10 * s);
    rig.addBone("torso", "hip", 0, -8 * s, 90, 40 * s);
    rig.addBone("tou", "torso", 2 * s, 30 * s, 90, 30 * s);
    rig.addBone("shangbi_you", "torso", -6 * s, 26 * s, -110, 24 * s);
    // The joint sits at the tip of the upper arm: 24 units at -110 degrees is (-8.2, -22.5). In
    // the same way 22 units at -15 degrees gives the (21.2, -5.7) of the gun's joint. A change to
    // an arm's length or direction needs these numbers worked out again.
    rig.addBone("xiaobi_you", "shangbi_you", -6 * s - 8.2f * s, 26 * s - 22.5f * s, -60, 20 * s);
    rig.addBone("shangbi_zuo", "torso", 4 * s, 26 * s, -15, 22 * s);
    rig.addBone("qiang", "shangbi_zuo", 4 * s + 21.2f * s, 26 * s - 5.7f * s, 0, 30 * s);
    rig.addBone("shejidian", "qiang", 4 * s + 21.2f * s + 34 * s, 26 * s - 5.7f * s + 2 * s, 0, 0);
    rig.addBone("daoguang", "qiang", 4 * s + 21.2f * s + 40 * s, 26 * s - 5.7f * s + 18 * s, 70, 0);
    for (const char* side : {"you", "zuo"}) {
        float x = side[0] == 'y' ? -5 * s : 5 * s;
        std::string thigh = std::string("datui_") + side, shin = std::string("xiaotui_") + side;
        // The leg joints follow from the lengths: hip at -8, a thigh of 28 puts the knee at -36, a
        // shin of 26 puts the ankle at -62.
        rig.addBone(thigh, "hip", x, -8 * s, -90, 28 * s);
        rig.addBone(shin, thigh, x, -36 * s, -90, 26 * s);
        rig.addBone(std::string("jiao_") + side, shin, x, -62 * s, 0, 8 * s);
    }
    // Hung from the root, so the shadow stays on the ground while the hip bobs, rolls or falls.
    rig.addBone("yingzi", "root", 0, footY, 90, 0);

    // From back to front: shadow, far arm, far leg, torso, near leg, head, gun, blade and last the
    // near upper arm, which covers the grip.
    rig.slot("yingzi_slot", "yingzi", "shadow");
    rig.slot("arm_back", "shangbi_you", "upperarm");
    rig.slot("forearm_back", "xiaobi_you", "forearm");
    rig.slot("leg_back", "datui_you", "thigh");
    rig.slot("shin_back", "xiaotui_you", "shin");
    rig.slot("foot_back", "jiao_you", "foot");
    rig.slot("torso", "torso", "torso");
    rig.slot("leg_front", "datui_zuo", "thigh");
    rig.slot("shin_front", "xiaotui_zuo", "shin");
    rig.slot("foot_front", "jiao_zuo", "foot");
    rig.slot("head", "tou", "head");
    // Only the name is set here. The caller has to attach an image under this same name to the
    // slot.
    rig.slot("gun", "qiang", gunImage);
    rig.slot("blade", "qiang", nullptr);
    rig.slot("arm_front", "shangbi_zuo", "upperarm");

    // On a bone that points up, a turn of -90 cancels its direction and the image stands upright
    // as drawn. Limb images get no turn, so their x axis runs along the limb.
    rig.attach("yingzi_slot", "yingzi", "shadow", 0, 0, -90);
    for (const char* side : {"you", "zuo"}) {
        std::string sfx = side[0] == 'y' ? "_back" : "_front";
        rig.attach("leg" + sfx, std::string("datui_") + side, "thigh", 13 * s, 0);
        rig.attach("shin" + sfx, std::string("xiaotui_") + side, "shin", 12 * s, 0);
        rig.attach("foot" + sfx, std::string("jiao_") + side, "foot", 4 * s, -2 * s);
    }
    rig.attach("torso", "torso", "torso", 20 * s, 0, -90);
    rig.attach("head", "tou", "head", 14 * s, -2 * s, -90);
    rig.attach("arm_back", "shangbi_you", "upperarm", 11 * s, 0);
    rig.attach("forearm_back", "xiaobi_you", "forearm", 10 * s, 0);
    rig.attach("arm_front", "shangbi_zuo", "upperarm", 11 * s, 0);
}

// Animations every actor plays (Parts on actor states), for a humanoid rig.
void humanoidAnimations(Rig& rig, float s, std::vector<std::pair<std::string, std::string>> poses)
{
    // The legs swing in opposite phase and the hip rises twice per cycle. The values at `len`
    // repeat those at 0, so the animation loops without a jump.
    auto walk = [&](const std::string& a, float len, float swing) {
        rig.rotate(a, "datui_zuo", {{0, swing}, {len / 2, -swing}, {len, swing}});
        rig.rotate(a, "datui_you", {{0, -swing}, {len / 2, swing}, {len, -swing}});
        rig.rotate(a, "xiaotui_zuo", {{0, 0}, {len / 4, -35}, {len / 2, 0}, {len, 0}});
        rig.rotate(a, "xiaotui_you", {{0, 0}, {len / 2, 0}, {len * 0.75f, -35}, {len, 0}});
        rig.translate(a, "hip",
                      {{0, 0, 0}, {len / 4, 0, 3 * s}, {len / 2, 0, 0}, {len * 0.75f, 0, 3 * s}, {len, 0, 0}});
        rig.rotate(a, "shangbi_you", {{0, -swing * 0.6f}, {len / 2, swing * 0.6f}, {len, -swing * 0.6f}});
        rig.rotate(a, "torso", {{0, -5}, {len, -5}});
    };
    auto idle = [&](const std::string& a) {
        rig.translate(a, "hip", {{0, 0, 0}, {0.5f, 0, -1.5f * s}, {1.f, 0, 0}});
        rig.rotate(a, "torso", {{0, 0}, {0.5f, 2}, {1.f, 0}});
        // The head sits on the torso, so its -2 cancels the torso's 2 and it stays level.
        rig.rotate(a, "tou", {{0, 0}, {0.5f, -2}, {1.f, 0}});
        rig.rotate(a, "shangbi_you", {{0, 0}, {0.5f, 4}, {1.f, 0}});
    };
    for (auto& [suffix, gun] : poses) {
        idle("idle" + suffix);
        walk("move" + suffix, 0.6f, 28);
        for (const char* a : {"idle", "move"}) {
            rig.show(a + suffix, "gun", 0, gun.c_str());
            rig.show(a + suffix, "blade", 0, nullptr);
        }
    }
    // The last keys of the front leg and the back thigh (50, -70, -20) are the first ones of
    // "zhikong", so the airborne pose takes over where the jump ends.
    rig.rotate("jumpup", "datui_zuo", {{0, 0}, {0.12f, 30}, {0.25f, 50}});
    rig.rotate("jumpup", "xiaotui_zuo", {{0, 0}, {0.25f, -70}});
    rig.rotate("jumpup", "datui_you", {{0, 0}, {0.25f, -20}});
    rig.translate("jumpup", "hip", {{0, 0, -6 * s}, {0.25f, 0, 4 * s}});
    rig.rotate("zhikong", "datui_zuo", {{0, 50}, {0.4f, 35}});
    rig.rotate("zhikong", "xiaotui_zuo", {{0, -70}, {0.4f, -50}});
    rig.rotate("zhikong", "datui_you", {{0, -20}, {0.4f, -10}});
    rig.rotate("zhikong", "xiaotui_you", {{0, -30}, {0.4f, -20}});
    rig.rotate("zhikong", "shangbi_you", {{0, 40}, {0.4f, 50}});
    // a forward roll: the whole body turns once (clockwise as seen facing right)
    rig.rotate("fangun", "hip", {{0, 0}, {0.125f, -90}, {0.25f, -180}, {0.375f, -270}, {0.5f, -360}});
    rig.rotate("fangun", "datui_zuo", {{0, 80}, {0.5f, 80}});
    rig.rotate("fangun", "xiaotui_zuo", {{0, -110}, {0.5f, -110}});
    rig.rotate("fangun", "datui_you", {{0, 70}, {0.5f, 70}});
    rig.rotate("fangun", "xiaotui_you", {{0, -100}, {0.5f, -100}});
    rig.translate("fangun", "hip", {{0, 0, 10 * s}, {0.5f, 0, 10 * s}});
    rig.translate("jumpdown", "hip", {{0, 0, 0}, {0.08f, 0, -10 * s}, {0.25f, 0, 0}});
    rig.rotate("jumpdown", "datui_zuo", {{0, 0}, {0.08f, 35}, {0.25f, 0}});
    rig.rotate("jumpdown", "xiaotui_zuo", {{0, 0}, {0.08f, -60}, {0.25f, 0}});
    rig.rotate("jumpdown", "datui_you", {{0, 0}, {0.08f, 25}, {0.25f, 0}});
    rig.rotate("jumpdown", "xiaotui_you", {{0, 0}, {0.08f, -50}, {0.25f, 0}});
    rig.rotate("yingzhi", "torso", {{0, 0}, {0.06f, 14}, {0.3f, 0}});
    rig.rotate("yingzhi", "tou", {{0, 0}, {0.06f, 12}, {0.3f, 0}});
    rig.translate("yingzhi", "hip", {{0, 0, 0}, {0.06f, -5 * s, 0}, {0.3f, 0, 0}});
    // death1 falls on the back, death2 forward; both fade out at the end
    rig.rotate("death1", "hip", {{0, 0}, {0.35f, 85}, {0.8f, 85}});
    rig.translate("death1", "hip", {{0, 0, 0}, {0.35f, -18 * s, -40 * s}, {0.8f, -18 * s, -42 * s}});
    rig.rotate("death1", "tou", {{0, 0}, {0.35f, 20}, {0.8f, 20}});
    rig.fade("death1", 0.5f, 0.8f);
    rig.rotate("death2", "hip", {{0, 0}, {0.4f, -90}, {0.8f, -90}});
    rig.translate("death2", "hip", {{0, 0, 0}, {0.4f, 20 * s, -42 * s}, {0.8f, 20 * s, -44 * s}});
    rig.rotate("death2", "datui_zuo", {{0, 0}, {0.4f, -20}, {0.8f, -20}});
    rig.fade("death2", 0.5f, 0.8f);
}

// A gun shot: recoil of the arm and the "onfire" key.
void shotAnimation(Rig& rig, const std::string& a, float len, float fireAt)
{
    // Needs `fireAt` above zero and `fireAt` + 0.05 below `len` to keep the keys in order. For 0.2
    // and 0.02 they fall at 0, 0.02, 0.07 and 0.2: still until the shot, a quick kick, a slow
    // return.
    rig.rotate(a, "shangbi_zuo", {{0, 0}, {fireAt, 0}, {fireAt + 0.05f, 8}, {len, 0}});
    rig.translate(a, "hip", {{0, 0, 0}, {fireAt, 0, 0}, {fireAt + 0.05f, -2, 0}, {len, 0, 0}});
    rig.event(a, "onfire", fireAt);
}

bool makeHero(const std::string& atlasDir, float density, const std::string& dir)
{
    Rig rig("hero_quorel");
    // A missing atlas returns false here, but a part absent from a loaded atlas ends the process
    // inside attach.
    if (!rig.parts.load(atlasDir + "/hero_quorel.atlas", density)) return false;
    rigHumanoid(rig, 1.f, "gun_qiang");
    rig.attach("gun", "qiang", "gun_qiang", 18, -4, 0, "gun_qiang");
    rig.attach("gun", "qiang", "gun_pen", 16, -5, 0, "gun_pen");
    rig.attach("gun", "qiang", "gun_pao", 20, -6, 0, "gun_pao");
    rig.attach("blade", "qiang", "blade", 26, 8, 70, "blade");
    // Each weapon of the tables has its own shape, held like its family's pose weapon;
    // the game shows one by setting the slot's attachment to the weapon's icon name.
    for (const char* w : {"wuqi_201", "wuqi_203", "wuqi_204", "wuqi_14"}) rig.attach("gun", "qiang", w, 18, -4, 0, w);
    rig.attach("gun", "qiang", "wuqi_202", 16, -5, 0, "wuqi_202");
    for (const char* w : {"wuqi_301", "wuqi_302", "wuqi_303", "wuqi_304"}) rig.attach("gun", "qiang", w, 20, -6, 0, w);
    for (const char* w : {"wuqi_101", "wuqi_102"}) rig.attach("blade", "qiang", w, 26, 8, 70, w);
    rig.attach("blade", "qiang", "wuqi_103", 2, 0, 0, "wuqi_103");
    humanoidAnimations(rig, 1.f,
                       {{"", "gun_qiang"}, {"_qiang", "gun_qiang"}, {"_pen", "gun_pen"}, {"_pao", "gun_pao"}});
    // A gun's attack animation is its name plus the gun's pose suffix ("shoot_pen").
    for (auto [suffix, gun] : {std::pair{"", "gun_qiang"}, std::pair{"_qiang", "gun_qiang"},
                               std::pair{"_pen", "gun_pen"}, std::pair{"_pao", "gun_pao"}}) {
        const std::string a = std::string("shoot") + suffix;
        shotAnimation(rig, a, 0.2f, 0.02f);
        rig.show(a, "gun", 0, gun);
        rig.show(a, "blade", 0, nullptr);
    }
    // melee: the gun is put away and the blade swings from above the head to the front
    for (const char* a : {"attack_dao", "attack_quan"}) {
        bool blade = std::string(a) == "attack_dao";
        rig.show(a, "gun", 0, nullptr);
        rig.show(a, "blade", 0, blade ? "blade" : nullptr);
        rig.show(a, "gun", blade ? 0.45f : 0.4f, "gun_qiang");
        rig.show(a, "blade", blade ? 0.45f : 0.4f, nullptr);
        float hit = blade ? 0.2f : 0.18f;
        // The arm is laid out at -15 degrees, so 110 lifts it to 95, just past upright, and -40
        // brings it down to -55 at the moment of the hit. The wind-up takes the first half of the
        // time to `hit`.
        rig.rotate(a, "shangbi_zuo", {{0, 0}, {hit * 0.5f, 110}, {hit, -40}, {blade ? 0.45f : 0.4f, 0}});
        rig.rotate(a, "torso", {{0, 0}, {hit * 0.5f, 8}, {hit, -12}, {blade ? 0.45f : 0.4f, 0}});
        rig.translate(a, "hip", {{0, 0, 0}, {hit, 8, 0}, {blade ? 0.45f : 0.4f, 0, 0}});
        rig.event(a, "onfire", hit);
    }
    return rig.write(dir);
}

bool makeSoldier(const std::string& atlasDir, float density, const std::string& dir)
{
    // 60 x 110 body: the hero's rig at 0.85
    float s = 0.85f;
    Rig rig("guai_xiaobing");
    if (!rig.parts.load(atlasDir + "/guai_xiaobing.atlas", density)) return false;
    rigHumanoid(rig, s, "rifle");
    // These offsets are scaled by hand because attach takes plain units; rigHumanoid scales just
    // its own.
    rig.attach("gun", "qiang", "rifle", 18 * s, -4 * s, 0, "rifle");
    humanoidAnimations(rig, s, {{"", "rifle"}});
    shotAnimation(rig, "attack", 0.5f, 0.25f);
    return rig.write(dir);
}

bool makeBoss(const std::string& atlasDir, float density, const std::string& dir)
{
    // 160 x 220 body: a walking war machine
    float s = 1.7f;
    Rig rig("boss_jixie");
    if (!rig.parts.load(atlasDir + "/boss_jixie.atlas", density)) return false;
    rigHumanoid(rig, s, "cannon");
    rig.attach("gun", "qiang", "cannon", 18 * s, -5 * s, 0, "cannon");
    // Added before humanoidAnimations so that the death fades include the pod, and last in the
    // list so that it is drawn over the body.
    rig.slot("pod", "torso", "pod");
    rig.attach("pod", "torso", "pod", 26 * s, 16 * s, -90);
    humanoidAnimations(rig, s, {{"", "cannon"}});
    shotAnimation(rig, "attack", 0.6f, 0.3f);
    // missiles: the pod kicks; mortar: the cannon rears up
    rig.rotate("attack_2", "torso", {{0, 0}, {0.3f, 10}, {0.4f, -6}, {0.8f, 0}});
    rig.event("attack_2", "onfire", 0.35f);
    // The gun is raised to 45 degrees, then settles at 35 by 0.4, which is when the event comes,
    // so the shot leaves at that angle.
    rig.rotate("attack_3", "shangbi_zuo", {{0, 0}, {0.3f, 45}, {0.4f, 35}, {0.9f, 0}});
    rig.event("attack_3", "onfire", 0.4f);
    return rig.write(dir);
}

// The three-legged wall turret (90 x 90): a base, a head that carries the barrel.
bool makeTurret(const std::string& atlasDir, float density, const std::string& dir)
{
    Rig rig("guai_paotai");
    if (!rig.parts.load(atlasDir + "/guai_paotai.atlas", density)) return false;
    rig.addBone("hip", "root", 0, -45, 90, 20);
    rig.addBone("tou", "hip", 0, -10, 90, 30);
    rig.addBone("qiang", "tou", 10, 8, 0, 40);
    rig.addBone("shejidian", "qiang", 58, 8, 0, 0);
    rig.addBone("yingzi", "root", 0, -45, 90, 0);
    rig.slot("yingzi_slot", "yingzi", "shadow");
    // Ahead of the base and the dome in the list, so the barrel's inner end is hidden behind them.
    rig.slot("barrel", "qiang", "barrel");
    rig.slot("base", "hip", "base");
    rig.slot("dome", "tou", "dome");
    rig.attach("yingzi_slot", "yingzi", "shadow", 0, 0, -90);
    rig.attach("base", "hip", "base", 18, 0, -90);
    rig.attach("dome", "tou", "dome", 22, 0, -90);
    rig.attach("barrel", "qiang", "barrel", 24, -3);
    rig.rotate("idle", "tou", {{0, 0}, {0.5f, 3}, {1.f, 0}});
    rig.rotate("move", "tou", {{0, 0}, {0.3f, -3}, {0.6f, 0}});
    // The turret doesn't jump, yet these animations still exist under the names the other actors
    // use, each 0.25 long.
    for (const char* a : {"jumpup", "zhikong", "jumpdown"}) rig.hold(a, 0.25f);
    rig.rotate("fangun", "tou", {{0, 0}, {0.25f, -180}, {0.5f, -360}});
    rig.rotate("yingzhi", "tou", {{0, 0}, {0.05f, 10}, {0.15f, -8}, {0.3f, 0}});
    rig.rotate("death1", "tou", {{0, 0}, {0.4f, 40}, {0.8f, 50}});
    rig.translate("death1", "tou", {{0, 0, 0}, {0.4f, -10, -20}, {0.8f, -12, -24}});
    rig.fade("death1", 0.5f, 0.8f);
    rig.scale("death2", "tou", {{0, 1, 1}, {0.2f, 1.3f, 1.3f}, {0.8f, 0.2f, 0.2f}});
    rig.fade("death2", 0.3f, 0.8f);
    rig.translate("attack", "qiang", {{0, 0, 0}, {0.25f, 0, 0}, {0.3f, -8, 0}, {0.5f, 0, 0}});
    rig.event("attack", "onfire", 0.25f);
    return rig.write(dir);
}

// The hover drone (80 x 60): a body with two flapping rotors and a gun underneath.
bool makeDrone(const std::string& atlasDir, float density, const std::string& dir)
{
    Rig rig("guai_feiji");
    if (!rig.parts.load(atlasDir + "/guai_feiji.atlas", density)) return false;
    rig.addBone("hip", "root", 0, 0, 90, 10);
    rig.addBone("tou", "hip", 0, 0, 0, 20);
    rig.addBone("rotor_front", "hip", 18, 18, 0, 10);
    rig.addBone("rotor_back", "hip", -18, 18, 0, 10);
    rig.addBone("qiang", "hip", 0, -16, 0, 20);
    rig.addBone("shejidian", "qiang", 34, -16, 0, 0);
    rig.slot("rotor_back", "rotor_back", "rotor");
    rig.slot("blaster", "qiang", "blaster");
    rig.slot("hull", "tou", "hull");
    rig.slot("rotor_front", "rotor_front", "rotor");
    rig.attach("hull", "tou", "hull", 0, 0);
    rig.attach("rotor_front", "rotor_front", "rotor", 0, 0);
    rig.attach("rotor_back", "rotor_back", "rotor", 0, 0);
    rig.attach("blaster", "qiang", "blaster", 14, 0);
    auto hover = [&](const std::string& a, float len, float tilt) {
        // The two rotors run half a beat apart: one is at full width while the other is at 0.3.
        // Narrowing x alone makes a flat blade look as if it were spinning.
        rig.scale(a, "rotor_front",
                  {{0, 1, 1}, {len / 4, 0.3f, 1}, {len / 2, 1, 1}, {len * 0.75f, 0.3f, 1}, {len, 1, 1}});
        rig.scale(a, "rotor_back",
                  {{0, 0.3f, 1}, {len / 4, 1, 1}, {len / 2, 0.3f, 1}, {len * 0.75f, 1, 1}, {len, 0.3f, 1}});
        rig.translate(a, "hip", {{0, 0, 0}, {len / 2, 0, 4}, {len, 0, 0}});
        rig.rotate(a, "hip", {{0, tilt}, {len, tilt}});
    };
    hover("idle", 0.4f, 0);
    hover("move", 0.4f, -8);
    hover("jumpup", 0.25f, 0);
    hover("zhikong", 0.4f, 0);
    hover("jumpdown", 0.25f, 0);
    rig.rotate("fangun", "hip", {{0, 0}, {0.25f, -180}, {0.5f, -360}});
    rig.rotate("yingzhi", "hip", {{0, 0}, {0.06f, 15}, {0.3f, 0}});
    rig.rotate("death1", "hip", {{0, 0}, {0.8f, 120}});
    rig.translate("death1", "hip", {{0, 0, 0}, {0.8f, -20, -60}});
    rig.fade("death1", 0.4f, 0.8f);
    rig.scale("death2", "hip", {{0, 1, 1}, {0.2f, 1.4f, 1.4f}, {0.8f, 0.1f, 0.1f}});
    rig.fade("death2", 0.2f, 0.8f);
    hover("attack", 0.5f, 0);
    rig.translate("attack", "qiang", {{0, 0, 0}, {0.25f, 0, 0}, {0.3f, -6, 0}, {0.5f, 0, 0}});
    rig.event("attack", "onfire", 0.25f);
    return rig.write(dir);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: quorel-gen-skeletons ATLASDIR DENSITY OUTDIR\n");
        return 2;
    }
    std::string atlasDir = argv[1], dir = argv[3];
    char* end = nullptr;
    float density = std::strtof(argv[2], &end);
    // Trailing text leaves `*end` non-zero. Empty text parses as 0, and the negated comparison
    // turns that away along with NaN.
    if (*end || !(density > 0.f)) {
        std::fprintf(stderr, "gen: density '%s' is not a positive number\n", argv[2]);
        return 2;
    }
    // Stops at the first maker that returns false; files written before that stay in place.
    bool ok = makeHero(atlasDir, density, dir) && makeSoldier(atlasDir, density, dir) &&
              makeTurret(atlasDir, density, dir) && makeDrone(atlasDir, density, dir) &&
              makeBoss(atlasDir, density, dir);
    if (!ok) {
        std::fprintf(stderr, "gen: cannot write the skeletons into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
