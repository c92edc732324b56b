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

    // Local pose (what animations write).
    float x = 0.f, y = 0.f, rotation = 0.f, scaleX = 1.f, scaleY = 1.f;

    // Kept across animations and added to the animated rotation whenever world
    // transforms are computed (aiming turns bones with it).
    float getRotationOffset() const { return rotationOffset_; }
    void setRotationOffset(float degrees) { rotationOffset_ = degrees; }

    // World values are in the skeleton's space (the node's space), y up. The world
    // rotation is the sum of the rotations down the chain, offsets included: a mirrored
    // ancestor (negative scale) does not turn its sense around.
    float getWorldX() const { return worldX_; }
    float getWorldY() const { return worldY_; }
    float getWorldRotation() const { return worldRotation_; }
    float getWorldScaleX() const;
    float getWorldScaleY() const;
    // x' = a*x + b*y + worldX, y' = c*x + d*y + worldY
    float a() const { return a_; }
    float b() const { return b_; }
    float c() const { return c_; }
    float d() const { return d_; }
    Vec2 localToWorld(Vec2 p) const { return {a_ * p.x + b_ * p.y + worldX_, c_ * p.x + d_ * p.y + worldY_}; }

    void updateWorldTransform();

private:
    friend class Skeleton;
    const BoneData* data_;
    Bone* parent_ = nullptr;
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
    std::vector<Bone>& getBones() { return bones_; }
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
    void updateWorldTransform();

private:
    SkeletonData* data_; // retained
    const Skin* skin_ = nullptr;
    std::vector<Bone> bones_;
    std::vector<Slot> slots_;
    std::vector<Slot*> drawOrder_;
};

} // namespace qe
