#pragma once

#include "engine/scene/Node.h"
#include "engine/render/Types.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Skeleton.h"

#include <string>
#include <vector>

namespace qe {

// Shows and plays one skeleton. Many nodes may share one SkeletonData. The node advances
// its animations with the scheduler (so it pauses with the node) and draws the region
// attachments with its bones' transforms. Animation time, events, attachments and slot
// colours advance every update; the bones' pose is computed only when the node is drawn
// or a bone's world values are read (they are then what they would have been); a draw
// shows what a read finds, so drawing changes nothing the game reads.
class SkeletonNode : public Node {
public:
    static SkeletonNode* createWithData(SkeletonData* data);
    // Loads the data on the spot (unshared); nullptr and a log line naming the file on failure.
    static SkeletonNode* createWithFile(const std::string& jsonPath, const std::string& atlasPath, float scale = 1.f);
    ~SkeletonNode() override;

    bool initWithData(SkeletonData* data);
    const char* getTraceName() const override { return "SkeletonNode"; }

    // Replaces what plays on the track at once (the replaced animation fires nothing
    // more). nullptr when the animation does not exist; the track then keeps playing.
    TrackEntry* setAnimation(int track, const std::string& name, bool loop);
    TrackEntry* getCurrent(int track = 0) const { return state_->getCurrent(track); }
    void clearTracks();
    void clearTrack(int track);

    // Scales the time of every track; 1 is normal speed.
    float getTimeScale() const { return timeScale_; }
    void setTimeScale(float s) { timeScale_ = s; }

    // Lights the whole skeleton white: 0 draws it as it is, 1 as a white silhouette (its
    // shape and transparency kept), between them a mix.
    float getFlash() const { return flash_; }
    void setFlash(float amount) { flash_ = clampf(amount, 0.f, 1.f); }

    // Bone world values are in this node's space (convertToWorldSpace for the scene's).
    Bone* findBone(const std::string& name) const;
    Slot* findSlot(const std::string& name) const;
    bool setBoneRotationOffset(const std::string& bone, float degrees);
    bool setAttachment(const std::string& slot, const std::string& attachment);
    // Bone and slot positions follow the current pose right away.
    void updateWorldTransform();
    void setToSetupPose();

    SkeletonData* getSkeletonData() const { return data_; }
    Skeleton& getSkeleton() const { return *skeleton_; }
    AnimationState& getState() const { return *state_; }

    void update(float dt) override;
    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;
    // The world-space bounds of the attachments as drawn in the current pose.
    Rect getSkeletonBounds() const;

private:
    void flush(Renderer* renderer);
    // The white pass over what draw() drew.
    void drawFlash(Renderer* renderer, const AffineTransform& world, float nodeAlpha);

    SkeletonData* data_ = nullptr; // retained
    Skeleton* skeleton_ = nullptr;
    AnimationState* state_ = nullptr;
    float timeScale_ = 1.f;
    float flash_ = 0.f;
    // Draw batch, reused frame to frame.
    std::vector<Vertex> vertices_;
    std::vector<int> indices_;
    Texture2D* batchTexture_ = nullptr;
    BlendFunc batchBlend_;
};

} // namespace qe
