/*
 * Poses a skeleton from its setup data and animation keys and works out the bones' world
 * transforms. Bone keys build on the pose they find, so the bones return to the setup pose first,
 * then the tracks are applied, then worldTransforms() runs from parents to children. deferPose()
 * stores the tracks instead, and computeWaitingPose() later goes through the same three steps.
 * Code such as getWorldScaleX() and applyBones() calls settle() first, so that a pose still due is
 * dealt with before the bones are read or changed.
 */
#include "engine/skeleton/Skeleton.h"

#include <cmath>

namespace qe {

namespace {

// Shortest turn from a to b, in -180..180.
float wrapDegrees(float d)
{
    // fmod keeps the sign: 350 becomes -10 and -190 becomes 170, while 180 and -180 stay as they
    // are.
    d = std::fmod(d, 360.f);
    if (d > 180.f)
        d -= 360.f;
    else if (d < -180.f)
        d += 360.f;
    return d;
}

// Index of the last key at or before `time` (keys sorted; time >= first key's time).
template <class Keys>
size_t keyBefore(const Keys& keys, float time)
{
    // Needs at least one key. Throughout, keys[lo] is not later than time, and keys[hi], if it
    // exists, is. For key times 0, 1, 2 and time 1.5 the range goes from 0..3 to 1..3 to 1..2,
    // giving 1. Of keys at the same time the last one wins.
    size_t lo = 0, hi = keys.size();
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (keys[mid].time <= time)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

template <class Key>
float fraction(const Key& k0, const Key& k1, float time)
{
    float span = k1.time - k0.time;
    // Two keys at the same time give 1, which avoids a division by zero.
    float t = span > 0.f ? (time - k0.time) / span : 1.f;
    return k0.curve.apply(t < 0.f ? 0.f : (t > 1.f ? 1.f : t));
}

} // namespace

void Bone::setToSetupPose()
{
    x = data_->x;
    y = data_->y;
    rotation = data_->rotation;
    scaleX = data_->scaleX;
    scaleY = data_->scaleY;
}

float Bone::getWorldScaleX() const
{
    settle();
    // The length of the matrix's first column, so a mirrored bone with scale -2 reports 2.
    return std::sqrt(a_ * a_ + c_ * c_);
}

float Bone::getWorldScaleY() const
{
    settle();
    return std::sqrt(b_ * b_ + d_ * d_);
}

// Reads the parent's world values directly, so the parent must have been updated before.
void Bone::updateWorldTransform()
{
    float rot = rotation + rotationOffset_;
    float rad = degToRad(rot);
    float cs = std::cos(rad), sn = std::sin(rad);
    // local linear part: R(rot) * S(scaleX, scaleY)
    float la = cs * scaleX, lb = -sn * scaleY, lc = sn * scaleX, ld = cs * scaleY;
    if (!parent_) {
        a_ = la;
        b_ = lb;
        c_ = lc;
        d_ = ld;
        worldX_ = x;
        worldY_ = y;
        worldRotation_ = rot;
        return;
    }
    const Bone& p = *parent_;
    // The position goes through the parent's full matrix, whatever the bone's inherit flags say.
    worldX_ = p.a_ * x + p.b_ * y + p.worldX_;
    worldY_ = p.c_ * x + p.d_ * y + p.worldY_;
    const BoneData& bd = *data_;
    if (bd.inheritRotation && bd.inheritScale) {
        a_ = p.a_ * la + p.b_ * lc;
        b_ = p.a_ * lb + p.b_ * ld;
        c_ = p.c_ * la + p.d_ * lc;
        d_ = p.c_ * lb + p.d_ * ld;
        worldRotation_ = p.worldRotation_ + rot;
        return;
    }
    // With a flag off, the matrix is rebuilt from one angle and two scales, the parent's scales
    // being column lengths and so not negative. For a parent at 90 and a bone at 30 degrees the
    // angle is 120, or 30 without inherited rotation.
    float sx = scaleX, sy = scaleY;
    if (bd.inheritScale) {
        sx *= std::sqrt(p.a_ * p.a_ + p.c_ * p.c_);
        sy *= std::sqrt(p.b_ * p.b_ + p.d_ * p.d_);
    }
    float wr = bd.inheritRotation ? p.worldRotation_ + rot : rot;
    float wrad = degToRad(wr);
    float wc = std::cos(wrad), ws = std::sin(wrad);
    a_ = wc * sx;
    b_ = -ws * sy;
    c_ = ws * sx;
    d_ = wc * sy;
    worldRotation_ = wr;
}

Skeleton::Skeleton(SkeletonData* data) : data_(data)
{
    data_->retain();
    skin_ = data_->getDefaultSkin();
    const auto& bones = data_->getBones();
    bones_.reserve(bones.size());
    // The bones are all in place before addresses are taken. parent_ and drawOrder_ point at
    // elements, so bones_ and slots_ must not grow or be reordered later.
    for (const auto& bd : bones) bones_.emplace_back(bd);
    for (size_t i = 0; i < bones.size(); ++i) {
        bones_[i].owner_ = this;
        if (bones[i].parent >= 0) bones_[i].parent_ = &bones_[size_t(bones[i].parent)];
    }
    waiting_.reserve(4);
    const auto& slots = data_->getSlots();
    slots_.reserve(slots.size());
    for (const auto& sd : slots) slots_.emplace_back(sd, bones_[size_t(sd.bone)]);
    drawOrder_.reserve(slots_.size());
    for (auto& s : slots_) drawOrder_.push_back(&s);
    setToSetupPose();
    updateWorldTransform();
}

Skeleton::~Skeleton() { data_->release(); }

Bone* Skeleton::findBone(const std::string& name)
{
    for (auto& b : bones_)
        if (b.getData().name == name) return &b;
    return nullptr;
}

Slot* Skeleton::findSlot(const std::string& name)
{
    for (auto& s : slots_)
        if (s.getData().name == name) return &s;
    return nullptr;
}

const RegionAttachment* Skeleton::getAttachment(int slotIndex, const std::string& name) const
{
    if (skin_)
        if (const RegionAttachment* a = skin_->find(slotIndex, name)) return a;
    const Skin* def = data_->getDefaultSkin();
    return def && def != skin_ ? def->find(slotIndex, name) : nullptr;
}

bool Skeleton::setAttachment(const std::string& slotName, const std::string& attachmentName)
{
    Slot* slot = findSlot(slotName);
    if (!slot) return false;
    if (attachmentName.empty()) {
        slot->setAttachment(nullptr);
        return true;
    }
    const RegionAttachment* a = getAttachment(slot->getData().index, attachmentName);
    if (!a) return false;
    slot->setAttachment(a);
    return true;
}

bool Skeleton::setSkin(const std::string& name)
{
    const Skin* s = data_->findSkin(name);
    if (!s) return false;
    skin_ = s;
    // Slots may still show attachments of the old skin, so they are looked up again; what an
    // animation had put there gives way to the setup attachment.
    setSlotAttachmentsToSetupPose();
    return true;
}

void Skeleton::setToSetupPose()
{
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

void Skeleton::setBonesToSetupPose()
{
    settle(); // world values stay those of the pose that was due
    bonesToSetupPose();
}

void Skeleton::bonesToSetupPose()
{
    for (auto& b : bones_) b.setToSetupPose();
}

void Skeleton::setSlotsToSetupPose()
{
    for (auto& s : slots_) s.color = s.getData().color;
    setSlotAttachmentsToSetupPose();
}

void Skeleton::setSlotAttachmentsToSetupPose()
{
    for (auto& s : slots_) {
        const std::string& name = s.getData().attachmentName;
        s.setAttachment(name.empty() ? nullptr : getAttachment(s.getData().index, name));
    }
}

void Skeleton::updateWorldTransform()
{
    if (poseWaiting_)
        computeWaitingPose();
    else
        worldTransforms();
}

void Skeleton::worldTransforms()
{
    // Parents come before their children in the data.
    for (auto& b : bones_) b.updateWorldTransform();
}

// Replaces a pose still waiting. The animations are kept as pointers and have to stay alive until
// the pose is computed.
void Skeleton::deferPose(const std::pair<const Animation*, float>* tracks, size_t count)
{
    waiting_.assign(tracks, tracks + count);
    poseWaiting_ = true;
}

void Skeleton::computeWaitingPose()
{
    // Cleared first, because applyBones() below calls settle() on this same skeleton and must find
    // nothing waiting.
    poseWaiting_ = false;
    bonesToSetupPose();
    for (const auto& [animation, time] : waiting_) animation->applyBones(*this, time);
    worldTransforms();
}

void Animation::apply(Skeleton& skeleton, float time) const
{
    applyBones(skeleton, time);
    applySlots(skeleton, time);
}

// Builds on the pose it finds: applied twice without a return to the setup pose, a rotation key
// counts double.
void Animation::applyBones(Skeleton& skeleton, float time) const
{
    skeleton.settle(); // on top of the pose that was due
    auto& skeletonBones = skeleton.bones_;
    for (const BoneTimeline& tl : bones) {
        const auto& keys = tl.keys;
        if (time < keys.front().time) continue; // not keyed yet: the setup pose holds
        Bone& bone = skeletonBones[size_t(tl.bone)];
        size_t i = keyBefore(keys, time);
        float a = keys[i].a, b = keys[i].b;
        if (i + 1 < keys.size()) {
            float t = fraction(keys[i], keys[i + 1], time);
            if (tl.kind == BoneTimeline::Kind::Rotate) {
                // From 350 to 10 degrees the difference of -340 wraps to 20, so halfway gives 360
                // and not 180.
                a += wrapDegrees(keys[i + 1].a - keys[i].a) * t;
            } else {
                a += (keys[i + 1].a - a) * t;
                b += (keys[i + 1].b - b) * t;
            }
        }
        // Rotation and translation keys are offsets, scale keys are factors: a setup scale of 2
        // with a key of 1.5 gives 3.
        switch (tl.kind) {
        case BoneTimeline::Kind::Rotate: bone.rotation += a; break;
        case BoneTimeline::Kind::Translate:
            bone.x += a;
            bone.y += b;
            break;
        case BoneTimeline::Kind::Scale:
            bone.scaleX *= a;
            bone.scaleY *= b;
            break;
        }
    }
}

void Animation::applySlots(Skeleton& skeleton, float time) const
{
    auto& slots = skeleton.getSlots();
    for (const AttachmentTimeline& tl : attachments) {
        if (time < tl.keys.front().time) continue;
        const auto& key = tl.keys[keyBefore(tl.keys, time)];
        Slot& slot = slots[size_t(tl.slot)];
        // With the default skin the attachment stored in the key saves a lookup by name; another
        // skin may have its own under that name. An empty name clears the slot.
        const bool defaultSkin = skeleton.skin_ == skeleton.data_->getDefaultSkin();
        slot.setAttachment(key.name.empty() ? nullptr
                           : defaultSkin    ? key.inDefaultSkin
                                            : skeleton.getAttachment(tl.slot, key.name));
    }
    for (const ColorTimeline& tl : colors) {
        if (time < tl.keys.front().time) continue;
        size_t i = keyBefore(tl.keys, time);
        Color4F c = tl.keys[i].color;
        if (i + 1 < tl.keys.size()) {
            float t = fraction(tl.keys[i], tl.keys[i + 1], time);
            const Color4F& n = tl.keys[i + 1].color;
            c = {c.r + (n.r - c.r) * t, c.g + (n.g - c.g) * t, c.b + (n.b - c.b) * t, c.a + (n.a - c.a) * t};
        }
        // Unlike bone keys, a colour key replaces the slot's value instead of building on it.
        slots[size_t(tl.slot)].color = c;
    }
}

} // namespace qe
