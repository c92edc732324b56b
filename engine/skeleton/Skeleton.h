#pragma once

#include "engine/skeleton/SkeletonData.h"

#include <string>
#include <vector>

namespace qe {

class Bone {
public:
    explicit Bone(const BoneData& data) : data_(&data) { setToSetupPose(); }

    const BoneData& getData() const { return *data_; }
    Bone* getParent() const { return parent_; }
    void setToSetupPose();

    // Local pose (what animations write). A skeleton whose pose waits (see
    // Skeleton::deferPose) holds the last computed one here until it is settled.
    float x = 0.f, y = 0.f, rotation = 0.f, scaleX = 1.f, scaleY = 1.f;

    // Kept across animations and added to the animated rotation whenever world
    // transforms are computed (aiming turns bones with it).
    float getRotationOffset() const { return rotationOffset_; }
    void setRotationOffset(float degrees)
    {
        settle(); // the waiting pose was due with the offset it had
        rotationOffset_ = degrees;
    }

    // World values are in the skeleton's space (the node's space), y up. The world
    // rotation is the sum of the rotations down the chain, offsets included: a mirrored
    // ancestor (negative scale) does not turn its sense around. Reading one settles a
    // waiting pose.
    float getWorldX() const { return settle(), worldX_; }
    float getWorldY() const { return settle(), worldY_; }
    float getWorldRotation() const { return settle(), worldRotation_; }
    float getWorldScaleX() const;
    float getWorldScaleY() const;
    // x' = a*x + b*y + worldX, y' = c*x + d*y + worldY
    float a() const { return settle(), a_; }
    float b() const { return settle(), b_; }
    float c() const { return settle(), c_; }
    float d() const { return settle(), d_; }
    Vec2 localToWorld(Vec2 p) const
    {
        settle();
        return {a_ * p.x + b_ * p.y + worldX_, c_ * p.x + d_ * p.y + worldY_};
    }

    void updateWorldTransform();

private:
    friend class Skeleton;
    inline void settle() const;
    const BoneData* data_;
    Bone* parent_ = nullptr;
    Skeleton* owner_ = nullptr; // null for a bone on its own
    float rotationOffset_ = 0.f;
    float a_ = 1.f, b_ = 0.f, c_ = 0.f, d_ = 1.f, worldX_ = 0.f, worldY_ = 0.f, worldRotation_ = 0.f;
};

class Slot {
public:
    Slot(const SlotData& data, Bone& bone) : color(data.color), data_(&data), bone_(&bone) {}
    const SlotData& getData() const { return *data_; }
    Bone& getBone() const { return *bone_; }
    const RegionAttachment* getAttachment() const { return attachment_; }
    void setAttachment(const RegionAttachment* a) { attachment_ = a; }

    // Multiplies the attachment's colour; alpha 0 hides the slot.
    Color4F color;

private:
    const SlotData* data_;
    Bone* bone_;
    const RegionAttachment* attachment_ = nullptr;
};

// One posable instance of shared skeleton data.
class Skeleton {
public:
    explicit Skeleton(SkeletonData* data);
    ~Skeleton();
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    SkeletonData* getData() const { return data_; }
    // The bones with their pose settled.
    std::vector<Bone>& getBones()
    {
        settle();
        return bones_;
    }
    std::vector<Slot>& getSlots() { return slots_; }
    const std::vector<Slot*>& getDrawOrder() const { return drawOrder_; }

    Bone* findBone(const std::string& name);
    Slot* findSlot(const std::string& name);
    // Looks the attachment up in the skin (then the default skin). False when missing.
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);
    const RegionAttachment* getAttachment(int slotIndex, const std::string& name) const;
    bool setSkin(const std::string& name);

    void setToSetupPose();
    // Bone transforms only; rotation offsets stay.
    void setBonesToSetupPose();
    // Slot colours and attachments.
    void setSlotsToSetupPose();
    void setSlotAttachmentsToSetupPose();
    // Settles a waiting pose, then computes every bone's world values from its local pose.
    void updateWorldTransform();

    // The bones' pose of these animations at these times (in track order, on the setup
    // pose), with world values, is computed only once something reads a bone (a world
    // value, getBones, a rotation offset set, a draw) or calls a method that changes bones:
    // a skeleton that nobody looks at costs nothing for its pose. Replaces a pose that
    // was still waiting.
    void deferPose(const std::pair<const Animation*, float>* tracks, size_t count);
    bool isPoseWaiting() const { return poseWaiting_; }
    // Computes a waiting pose now (nothing when none waits).
    void settle()
    {
        if (poseWaiting_) computeWaitingPose();
    }

private:
    friend struct Animation;
    void computeWaitingPose();
    void bonesToSetupPose();
    void worldTransforms();

    SkeletonData* data_; // retained
    const Skin* skin_ = nullptr;
    std::vector<Bone> bones_;
    std::vector<Slot> slots_;
    std::vector<Slot*> drawOrder_;
    std::vector<std::pair<const Animation*, float>> waiting_; // kept for reuse
    bool poseWaiting_ = false;
};

inline void Bone::settle() const
{
    if (owner_) owner_->settle();
}

} // namespace qe
