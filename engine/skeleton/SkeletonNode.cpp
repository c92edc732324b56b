/*
 * Plays one skeleton and turns its region attachments into batches of textured quads. update()
 * feeds scaled time to the AnimationState and passes the result to the Skeleton through
 * applyDeferred(); draw() later settles the pose and walks the draw order, adding four vertices
 * and six indices for each visible slot. flush() sends what has gathered whenever the texture or
 * blend mode changes, so batchTexture_ and batchBlend_ must describe what the buffers hold at that
 * moment. initWithData() has to succeed before the node is used, because the other methods follow
 * skeleton_ and state_ without checking them.
 */
#include "engine/skeleton/SkeletonNode.h"

#include "engine/base/Log.h"
#include "engine/render/Renderer.h"

#include <algorithm>

namespace qe {

namespace {

// Premultiplied colours already carry their alpha, so their source factor is one; straight colours
// are scaled by source alpha in the blend. Multiply and Screen use the same factors for both kinds
// of page.
BlendFunc blendFor(SkeletonBlend b, bool pma)
{
    uint32_t src = pma ? blend::kOne : blend::kSrcAlpha;
    switch (b) {
    case SkeletonBlend::Normal: return {src, blend::kOneMinusSrcAlpha};
    case SkeletonBlend::Additive: return {src, blend::kOne};
    case SkeletonBlend::Multiply: return {blend::kDstColor, blend::kOneMinusSrcAlpha};
    case SkeletonBlend::Screen: return {blend::kOne, blend::kOneMinusSrcColor};
    }
    // Reached only by a value outside the enum, which then blends like Normal.
    return {src, blend::kOneMinusSrcAlpha};
}

// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. The clamp comes first, so 1 ends as 255
// and nothing wraps round in the cast.
uint8_t toByte(float f)
{
    f = clampf(f, 0.f, 1.f);
    return uint8_t(f * 255.f + 0.5f);
}

} // namespace

SkeletonNode* SkeletonNode::createWithData(SkeletonData* data)
{
    auto* node = new SkeletonNode();
    if (!node->initWithData(data)) {
        // Deleted directly because the node has not been handed to autorelease() yet. The
        // destructor copes with a half-built node: its pointers are still null.
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

SkeletonNode* SkeletonNode::createWithFile(const std::string& jsonPath, const std::string& atlasPath, float scale)
{
    std::string error;
    SkeletonData* data = SkeletonData::createFromFiles(jsonPath, atlasPath, scale, error);
    if (!data) {
        log("skeleton: %s", error.c_str());
        return nullptr;
    }
    return createWithData(data);
}

SkeletonNode::~SkeletonNode()
{
    // Both were built from data_, so they go before the release that may free it.
    delete state_;
    delete skeleton_;
    if (data_) data_->release();
}

bool SkeletonNode::initWithData(SkeletonData* data)
{
    if (!data || !Node::init()) return false;
    // Retained only once nothing can fail any more, so a false return leaves no reference behind
    // for the destructor to drop.
    data->retain();
    data_ = data;
    skeleton_ = new Skeleton(data);
    state_ = new AnimationState(data);
    // Room for one quad per slot: 20 slots reserve 80 vertices and 120 indices. clear() keeps this
    // capacity from frame to frame.
    size_t slots = data->getSlots().size();
    vertices_.reserve(slots * 4);
    indices_.reserve(slots * 6);
    scheduleUpdate();
    return true;
}

TrackEntry* SkeletonNode::setAnimation(int track, const std::string& name, bool loop)
{
    TrackEntry* e = state_->setAnimation(track, name, loop);
    // An unknown animation leaves the skeleton as it is, since nothing has been applied yet.
    if (!e) return nullptr;
    // Attachments stay as the last keys left them (an animation keys what it shows);
    // bones start from the setup pose every frame.
    state_->applyDeferred(*skeleton_);
    return e;
}

void SkeletonNode::clearTracks() { state_->clearTracks(); }

void SkeletonNode::clearTrack(int track) { state_->clearTrack(track); }

Bone* SkeletonNode::findBone(const std::string& name) const { return skeleton_->findBone(name); }
Slot* SkeletonNode::findSlot(const std::string& name) const { return skeleton_->findSlot(name); }

bool SkeletonNode::setBoneRotationOffset(const std::string& name, float degrees)
{
    Bone* b = skeleton_->findBone(name);
    if (!b) return false;
    b->setRotationOffset(degrees);
    // Recomputed at once, so a bone read straight after the call already includes the offset.
    skeleton_->updateWorldTransform();
    return true;
}

bool SkeletonNode::setAttachment(const std::string& slot, const std::string& attachment)
{
    return skeleton_->setAttachment(slot, attachment);
}

void SkeletonNode::updateWorldTransform() { skeleton_->updateWorldTransform(); }

// Leaves state_ alone, so tracks that still play pose the skeleton again at the next update().
void SkeletonNode::setToSetupPose()
{
    skeleton_->setToSetupPose();
    skeleton_->updateWorldTransform();
}

void SkeletonNode::update(float dt)
{
    // A listener may remove this node from its parent and drop the last reference.
    retain();
    state_->update(dt * timeScale_);
    // The bones' pose is computed when the node is drawn or a bone is read.
    state_->applyDeferred(*skeleton_);
    // Must stay the last statement: this may be the final reference, and no member can be touched
    // after it.
    release();
}

// The indices count from the start of the vertex buffer, so both buffers are emptied together.
// Callers must flush before they change batchTexture_ or batchBlend_, or the gathered quads would
// be drawn with the next slot's settings.
void SkeletonNode::flush(Renderer* renderer)
{
    if (!indices_.empty())
        renderer->drawTriangles(batchTexture_, vertices_.data(), vertices_.size(), indices_.data(), indices_.size(),
                                batchBlend_);
    vertices_.clear();
    indices_.clear();
}

void SkeletonNode::draw(Renderer* renderer, const AffineTransform& world)
{
    if (!renderer || !renderer->drawsAnything() || visitOpacity_ == 0) return;
    // The pose a bone read finds, no more: recomputing here would show offsets set since the
    // last update that reads do not see yet, and a drawn run would play unlike an undrawn one.
    skeleton_->settle();
    vertices_.clear();
    indices_.clear();
    batchTexture_ = nullptr;
    float nodeR = visitColor_.r / 255.f, nodeG = visitColor_.g / 255.f, nodeB = visitColor_.b / 255.f;
    float nodeA = visitOpacity_ / 255.f;
    for (Slot* slot : skeleton_->getDrawOrder()) {
        const RegionAttachment* a = slot->getAttachment();
        if (!a || !a->texture) continue;
        // The three opacities multiply: a slot at 0.5 with an opaque attachment in a node at
        // opacity 51 (0.2) gives 0.1.
        float alpha = slot->color.a * a->color.a * nodeA;
        if (alpha <= 0.f) continue;
        const AtlasPage& page = data_->getAtlas()->getPages()[size_t(a->region->page)];
        BlendFunc bf = blendFor(slot->getData().blend, page.premultipliedAlpha);
        if (!indices_.empty() && (a->texture != batchTexture_ || !(bf == batchBlend_))) flush(renderer);
        batchTexture_ = a->texture;
        batchBlend_ = bf;
        // Premultiplied pages need the tint scaled by alpha too. At alpha 0.5 a full red becomes
        // 128 there and stays 255 on a straight page.
        float k = page.premultipliedAlpha ? alpha : 1.f;
        Color4B color{toByte(slot->color.r * a->color.r * nodeR * k), toByte(slot->color.g * a->color.g * nodeG * k),
                      toByte(slot->color.b * a->color.b * nodeB * k), toByte(alpha)};
        const Bone& bone = slot->getBone();
        // Taken after a possible flush, so a new batch starts at 0. The second quad of a batch has
        // base 4 and the indices 4, 5, 6, 4, 6, 7.
        int base = int(vertices_.size());
        for (int i = 0; i < 4; ++i) {
            Vertex v;
            v.position = world.apply(bone.localToWorld(a->corners[i]));
            v.texCoord = a->region->uv[i];
            v.color = color;
            vertices_.push_back(v);
        }
        const int quad[6] = {0, 1, 2, 0, 2, 3};
        for (int q : quad) indices_.push_back(base + q);
    }
    flush(renderer);
    // Drawn after the last batch, so the white lies over the finished skeleton.
    if (flash_ > 0.f) drawFlash(renderer, world, nodeA);
}

// Repeats the quads of draw() with white textures and an alpha scaled by flash_. An opaque slot at
// flash 0.25 is covered by a quarter of white.
void SkeletonNode::drawFlash(Renderer* renderer, const AffineTransform& world, float nodeAlpha)
{
    Atlas* atlas = data_->getAtlas();
    if (!atlas) return;
    batchTexture_ = nullptr;
    for (Slot* slot : skeleton_->getDrawOrder()) {
        const RegionAttachment* a = slot->getAttachment();
        if (!a || !a->texture) continue;
        float alpha = slot->color.a * a->color.a * nodeAlpha * flash_;
        if (alpha <= 0.f) continue;
        // Sampled with the region's own texture coordinates below, which keeps the attachment's
        // outline.
        Texture2D* white = atlas->getWhiteTexture(*a->region);
        if (!white) return;
        const bool pma = atlas->getPages()[size_t(a->region->page)].premultipliedAlpha;
        // Always Normal, whatever the slot's own blend, because the white has to cover what lies
        // under it.
        BlendFunc bf = blendFor(SkeletonBlend::Normal, pma);
        if (!indices_.empty() && (white != batchTexture_ || !(bf == batchBlend_))) flush(renderer);
        batchTexture_ = white;
        batchBlend_ = bf;
        // Premultiplied white equals its alpha: 0.25 gives 64 in all four channels.
        const uint8_t rgb = pma ? toByte(alpha) : 255;
        const Color4B color{rgb, rgb, rgb, toByte(alpha)};
        const Bone& bone = slot->getBone();
        int base = int(vertices_.size());
        for (int i = 0; i < 4; ++i) {
            Vertex v;
            v.position = world.apply(bone.localToWorld(a->corners[i]));
            v.texCoord = a->region->uv[i];
            v.color = color;
            vertices_.push_back(v);
        }
        const int quad[6] = {0, 1, 2, 0, 2, 3};
        for (int q : quad) indices_.push_back(base + q);
    }
    flush(renderer);
}

// Unlike draw(), this looks only at the slot's alpha, not at the texture or the node's opacity.
// With no attachment to measure it returns an empty Rect().
Rect SkeletonNode::getSkeletonBounds() const
{
    AffineTransform world = getNodeToWorldTransform();
    bool any = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (Slot* slot : skeleton_->getDrawOrder()) {
        const RegionAttachment* a = slot->getAttachment();
        if (!a || slot->color.a <= 0.f) continue;
        for (const Vec2& c : a->corners) {
            Vec2 p = world.apply(slot->getBone().localToWorld(c));
            // The first corner starts the box; growing it from zeros would always take in the
            // world's origin.
            if (!any) {
                minX = maxX = p.x;
                minY = maxY = p.y;
                any = true;
            }
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    return any ? Rect(minX, minY, maxX - minX, maxY - minY) : Rect();
}

} // namespace qe
