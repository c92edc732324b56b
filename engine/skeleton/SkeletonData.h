#pragma once

#include "engine/base/Math.h"
#include "engine/base/Ref.h"
#include "engine/skeleton/Atlas.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Json {
class Value;
}

namespace qe {

class Skeleton;
struct SkeletonJsonReader;

struct BoneData {
    std::string name;
    int index = 0;
    int parent = -1;
    float length = 0.f;
    float x = 0.f, y = 0.f;
    float rotation = 0.f; // degrees, counter-clockwise, y up
    float scaleX = 1.f, scaleY = 1.f;
    bool inheritRotation = true;
    bool inheritScale = true;
};

enum class SkeletonBlend { Normal, Additive, Multiply, Screen };

struct SlotData {
    std::string name;
    int index = 0;
    int bone = 0;
    Color4F color;
    std::string attachmentName; // "" = none in the setup pose
    SkeletonBlend blend = SkeletonBlend::Normal;
};

// A textured rectangle placed in its bone's space.
struct RegionAttachment {
    std::string name;
    std::string path; // atlas region name
    float x = 0.f, y = 0.f, rotation = 0.f;
    float scaleX = 1.f, scaleY = 1.f;
    float width = 0.f, height = 0.f;
    Color4F color;
    const AtlasRegion* region = nullptr;
    Texture2D* texture = nullptr;
    // The quad's corners in bone space (bottom-left, bottom-right, top-right, top-left),
    // trimmed to the packed part of the region.
    Vec2 corners[4];
};

struct Skin {
    std::string name;
    std::map<std::pair<int, std::string>, RegionAttachment> attachments; // (slot, name)
    const RegionAttachment* find(int slot, const std::string& attachment) const;
};

struct EventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0.f;
    std::string stringValue;
};

// One event key of an animation, as listeners receive it.
struct AnimationEvent {
    const EventData* data = nullptr;
    float time = 0.f;
    int intValue = 0;
    float floatValue = 0.f;
    std::string stringValue;
    const std::string& name() const { return data->name; }
};

struct Curve {
    enum class Type { Linear, Stepped, Bezier } type = Type::Linear;
    float cx1 = 0.f, cy1 = 0.f, cx2 = 1.f, cy2 = 1.f;
    // Maps the linear fraction between two keys to the eased one.
    float apply(float t) const;
};

struct BoneTimeline {
    enum class Kind { Rotate, Translate, Scale } kind = Kind::Rotate;
    int bone = 0;
    struct Key {
        float time = 0.f;
        float a = 0.f, b = 0.f; // angle, or x and y
        Curve curve;
    };
    std::vector<Key> keys;
};

struct AttachmentTimeline {
    int slot = 0;
    struct Key {
        float time = 0.f;
        std::string name;                                // "" hides the slot
        const RegionAttachment* inDefaultSkin = nullptr; // found once: keys apply every frame
    };
    std::vector<Key> keys;
};

struct ColorTimeline {
    int slot = 0;
    struct Key {
        float time = 0.f;
        Color4F color;
        Curve curve;
    };
    std::vector<Key> keys;
};

struct Animation {
    std::string name;
    float duration = 0.f;
    std::vector<BoneTimeline> bones;
    std::vector<AttachmentTimeline> attachments;
    std::vector<ColorTimeline> colors;
    std::vector<AnimationEvent> events; // sorted by time

    // Poses the skeleton at `time` (seconds, already wrapped or clamped), on top of
    // whatever the bones hold: rotations and translations add to the setup pose, scales
    // multiply it.
    void apply(Skeleton& skeleton, float time) const;
    // The same in two halves that touch nothing of each other's: the bones, and the
    // slots' attachments and colours.
    void applyBones(Skeleton& skeleton, float time) const;
    void applySlots(Skeleton& skeleton, float time) const;
};

// A skeleton as exported by the common 2D skeletal animation tools (JSON), with its
// atlas. Loaded once at a scale and shared by every node that shows it.
class SkeletonData : public Ref {
public:
    // Reads the JSON and the atlas (with its page images) through FileUtils.
    static SkeletonData* createFromFiles(const std::string& jsonPath, const std::string& atlasPath, float scale,
                                         std::string& error);
    // From text with an already loaded atlas; `path` names the text in messages.
    static SkeletonData* createFromJson(const std::string& json, Atlas* atlas, float scale, const std::string& path,
                                        std::string& error);
    ~SkeletonData() override;

    bool parse(const std::string& json, Atlas* atlas, float scale, const std::string& path, std::string& error);

    float getScale() const { return scale_; }
    const std::vector<BoneData>& getBones() const { return bones_; }
    const std::vector<SlotData>& getSlots() const { return slots_; }
    const std::vector<Skin>& getSkins() const { return skins_; }
    const std::vector<EventData>& getEvents() const { return events_; }
    const std::vector<Animation>& getAnimations() const { return animations_; }
    const Skin* getDefaultSkin() const { return skins_.empty() ? nullptr : &skins_[0]; }
    Atlas* getAtlas() const { return atlas_; }

    int findBoneIndex(const std::string& name) const;
    int findSlotIndex(const std::string& name) const;
    const Animation* findAnimation(const std::string& name) const;
    const EventData* findEvent(const std::string& name) const;
    const Skin* findSkin(const std::string& name) const;

private:
    void clear();
    // The parts of the JSON, in the order they may refer to each other; false with the
    // reader's error set.
    bool parseBones(const Json::Value& bones, SkeletonJsonReader& rd);
    bool parseSlots(const Json::Value& slots, SkeletonJsonReader& rd);
    bool parseSkins(const Json::Value& skins, const Atlas& atlas, SkeletonJsonReader& rd);
    bool checkSetupAttachments(SkeletonJsonReader& rd);
    bool parseEvents(const Json::Value& events, SkeletonJsonReader& rd);
    bool parseAnimations(const Json::Value& anims, SkeletonJsonReader& rd);
    bool parseBoneTimelines(const Json::Value& boneMap, const std::string& awhere, SkeletonJsonReader& rd,
                            Animation& anim, float& duration);
    bool parseSlotTimelines(const Json::Value& slotMap, const std::string& awhere, SkeletonJsonReader& rd,
                            Animation& anim, float& duration);
    bool parseEventKeys(const Json::Value& events, const std::string& awhere, SkeletonJsonReader& rd, Animation& anim,
                        float& duration);

    float scale_ = 1.f;
    std::vector<BoneData> bones_;
    std::vector<SlotData> slots_;
    std::vector<Skin> skins_;
    std::vector<EventData> events_;
    std::vector<Animation> animations_;
    Atlas* atlas_ = nullptr; // retained
};

} // namespace qe
