#pragma once

// An actor's rig as its file describes it (docs/formats.md, Rigs): bones, slots,
// attachments and animations laid out as the actor looks facing right, y up, origin at
// the body's centre. Reading merges the rig's base (scaled, its parameters set) and
// resolves copied animations, so what is left is the whole rig in one frame.
#include <map>
#include <string>
#include <vector>

namespace rig {

struct BoneDesc {
    std::string name, parent;
    float x = 0, y = 0; // the joint, as seen
    float dir = 0;      // degrees, counter-clockwise
    float length = 0;
    std::string where; // file and place, for messages
};

struct SlotDesc {
    std::string name, bone;
    bool shows = false; // has a setup attachment
    std::string attachment;
    std::string where;
};

struct AttachmentDesc {
    std::string slot, image, name;
    float along = 0, across = 0, turn = 0;
    std::string where;
};

// A key: a time and up to two numbers (angle; x, y) or a name (attachment, event).
struct Key {
    float time = 0;
    float a = 0, b = 0;
    bool hasName = false; // false for a hidden attachment
    std::string name;
};

struct AnimationDesc {
    std::map<std::string, std::vector<Key>> rotate, translate, scale, show;
    bool fades = false;
    float fadeFrom = 0, fadeTo = 0;
    std::vector<Key> events;
};

struct RigDesc {
    std::vector<BoneDesc> bones; // parents first; the mirrored root is implicit
    std::vector<SlotDesc> slots; // in drawing order
    std::vector<AttachmentDesc> attachments;
    std::map<std::string, AnimationDesc> animations;
};

// False with `error` naming the file (the rig's or its base's), the place and the fault.
bool readRig(const std::string& path, RigDesc& out, std::string& error);

} // namespace rig
