#include "engine/ui/ClippingNode.h"

#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qe {

// Draws nothing; collects the output pixels that the geometry it is given could touch,
// under the same view transform and clips as the renderer it measures for.
class ClippingNode::BoundsProbe : public Renderer {
public:
    const char* getName() const override { return "bounds"; }
    void beginFrame(Color4B) override {}
    void endFrame() override {}
    bool renderToTexture(Texture2D*, Color4B, const std::function<void()>&) override { return false; }
    bool readPixels(Image&) override { return false; }

    void begin(const Renderer& real)
    {
        setViewTransform(real.getViewScaleX(), real.getViewScaleY(), real.getViewOffset(), real.getOutputSize());
        clips_.clear();
        clipOn_ = false;
        x0_ = y0_ = INFINITY;
        x1_ = y1_ = -INFINITY;
    }
    // Whole pixels around all that was drawn since begin; empty when nothing was.
    PixelRect end() const
    {
        if (!(x1_ > x0_) || !(y1_ > y0_)) return {};
        // Far outside any target: clamp before converting to int.
        constexpr float kFar = 1e7f;
        const int x0 = int(std::floor(std::clamp(x0_, -kFar, kFar)));
        const int y0 = int(std::floor(std::clamp(y0_, -kFar, kFar)));
        const int x1 = int(std::ceil(std::clamp(x1_, -kFar, kFar)));
        const int y1 = int(std::ceil(std::clamp(y1_, -kFar, kFar)));
        return {x0, y0, x1 - x0, y1 - y0};
    }

    void drawTriangles(Texture2D*, const Vertex* vertices, size_t vertexCount, const int*, size_t indexCount,
                       BlendFunc) override
    {
        if (!vertexCount || !indexCount) return;
        float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (size_t i = 0; i < vertexCount; ++i) {
            const Vec2 p = toPixels(vertices[i].position);
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        if (clipOn_) {
            x0 = std::max(x0, float(clip_.x));
            y0 = std::max(y0, float(clip_.y));
            x1 = std::min(x1, float(clip_.x + clip_.w));
            y1 = std::min(y1, float(clip_.y + clip_.h));
            if (x1 <= x0 || y1 <= y0) return;
        }
        x0_ = std::min(x0_, x0);
        y0_ = std::min(y0_, y0);
        x1_ = std::max(x1_, x1);
        y1_ = std::max(y1_, y1);
    }

protected:
    void applyClip(bool enabled, int x, int y, int w, int h) override
    {
        clipOn_ = enabled;
        clip_ = {x, y, w, h};
    }

private:
    bool clipOn_ = false;
    PixelRect clip_;
    float x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
};

ClippingNode* ClippingNode::create() { return makeAutoreleased<ClippingNode>(); }

ClippingNode* ClippingNode::create(Node* stencil)
{
    auto* n = new ClippingNode();
    if (!n->init(stencil)) {
        delete n;
        return nullptr;
    }
    n->autorelease();
    return n;
}

ClippingNode::ClippingNode() = default;

ClippingNode::~ClippingNode()
{
    if (stencil_) {
        stencil_->cleanup();
        stencil_->release();
    }
}

bool ClippingNode::init() { return init(nullptr); }

bool ClippingNode::init(Node* stencil)
{
    if (!Node::init()) return false;
    setStencil(stencil);
    return true;
}

void ClippingNode::setStencil(Node* stencil)
{
    if (stencil == stencil_) return;
    if (stencil) stencil->retain();
    if (stencil_) {
        if (running_) stencil_->onExit();
        stencil_->release();
    }
    stencil_ = stencil;
    if (stencil_ && running_) stencil_->onEnter();
}

void ClippingNode::onEnter()
{
    Node::onEnter();
    if (stencil_) stencil_->onEnter();
}

void ClippingNode::onEnterTransitionDidFinish()
{
    Node::onEnterTransitionDidFinish();
    if (stencil_) stencil_->onEnterTransitionDidFinish();
}

void ClippingNode::onExitTransitionDidStart()
{
    if (stencil_) stencil_->onExitTransitionDidStart();
    Node::onExitTransitionDidStart();
}

void ClippingNode::onExit()
{
    if (stencil_) stencil_->onExit();
    Node::onExit();
}

bool ClippingNode::covered(const uint8_t* p) const
{
    if (alphaThreshold_ >= 1.f) return p[3] > 0;
    return float(p[3]) > alphaThreshold_ * 255.f;
}

void ClippingNode::visit(Renderer* renderer, const AffineTransform& parentTransform, uint8_t parentOpacity,
                         Color3B parentColor)
{
    if (!visible_ || !renderer || !renderer->drawsAnything()) return;
    if (dynamic_cast<BoundsProbe*>(renderer)) {
        // An outer clipping node measuring: what the children reach bounds what shows.
        Node::visit(renderer, parentTransform, parentOpacity, parentColor);
        return;
    }
    const Size out = renderer->getOutputSize();
    const PixelRect frame{0, 0, int(out.width), int(out.height)};
    const float sx = renderer->getViewScaleX(), sy = renderer->getViewScaleY();
    if (frame.empty() || sx == 0.f || sy == 0.f) return;
    // Nothing can be drawn outside the current clip, so nothing there needs work.
    PixelRect limit = frame, clip;
    if (renderer->getClipPixels(clip)) limit = limit.intersect(clip);
    if (!probe_) probe_ = std::make_unique<BoundsProbe>();

    const AffineTransform world = parentTransform * getNodeToParentTransform();
    PixelRect stencilBox;
    if (stencil_ && stencil_->isVisible() && !limit.empty()) {
        probe_->begin(*renderer);
        stencil_->visit(probe_.get(), world, 255, Color3B::white());
        stencilBox = probe_->end().intersect(limit);
    }
    bool any = false, all = false;
    if (!stencilBox.empty()) {
        struct Pass {
            Node* stencil;
            Renderer* renderer;
            AffineTransform world;
        } pass{stencil_, renderer, world};
        // The stencil's box only, seen as the frame would see it there.
        const Vec2 off = renderer->getViewOffset();
        const Vec2 boxOffset{off.x - float(stencilBox.x), off.y + float(stencilBox.y + stencilBox.h) - out.height};
        // One captured pointer keeps the callback free of allocation. The stencil is a
        // shape, not a picture: this node's fading must not shrink it.
        if (!renderer->renderOffscreen(
                coverage_, stencilBox.w, stencilBox.h, sx, sy, boxOffset, {0, 0, 0, 0},
                [p = &pass] { p->stencil->visit(p->renderer, p->world, 255, Color3B::white()); }))
            return; // no coverage to be had: drawing unclipped would be wrong
        bool every = true;
        const uint8_t* p = coverage_.pixels.data();
        for (size_t i = 0, n = size_t(stencilBox.w) * size_t(stencilBox.h); i < n; ++i, p += 4) {
            const bool c = covered(p);
            any = any || c;
            every = every && c;
        }
        all = every && stencilBox == limit;
    }
    // Everything reachable in or out: no compositing needed.
    const bool allShown = inverted_ ? !any : all;
    const bool noneShown = inverted_ ? all : !any;
    if (noneShown) return;
    if (allShown) {
        Node::visit(renderer, parentTransform, parentOpacity, parentColor);
        return;
    }
    // Inside: the children may show only within the stencil's box, so they are clipped
    // to it. Inverted: outside the box they show as drawn. Either way only the box's
    // part that the children reach needs its pixels sorted.
    probe_->begin(*renderer);
    Node::visit(probe_.get(), parentTransform, parentOpacity, parentColor);
    const PixelRect box = probe_->end().intersect(stencilBox);
    if (box.empty()) {
        if (inverted_) Node::visit(renderer, parentTransform, parentOpacity, parentColor);
        return;
    }
    // Backends without the area forms read and write the whole frame.
    const bool byArea = renderer->readTargetPixels(box, before_);
    if (!byArea && !renderer->readTargetPixels(before_)) return;
    const PixelRect readBox = byArea ? box : frame;
    if (!inverted_) {
        const Vec2 off = renderer->getViewOffset();
        const float left = (float(stencilBox.x) - off.x) / sx,
                    right = (float(stencilBox.x + stencilBox.w) - off.x) / sx;
        const float bottom = (out.height - float(stencilBox.y + stencilBox.h) - off.y) / sy;
        const float top = (out.height - float(stencilBox.y) - off.y) / sy;
        renderer->pushClip(
            Rect(std::min(left, right), std::min(bottom, top), std::fabs(right - left), std::fabs(top - bottom)));
    }
    Node::visit(renderer, parentTransform, parentOpacity, parentColor);
    if (!inverted_) renderer->popClip();
    const bool read = byArea ? renderer->readTargetPixels(box, after_) : renderer->readTargetPixels(after_);
    if (!read || after_.width != before_.width || after_.height != before_.height) {
        if (byArea) {
            renderer->writeTargetPixels(box, before_);
        } else {
            renderer->writeTargetPixels(before_);
        }
        return;
    }
    compose(box, stencilBox, readBox);
    if (byArea) {
        renderer->writeTargetPixels(box, after_);
    } else {
        renderer->writeTargetPixels(after_);
    }
}

void ClippingNode::compose(const PixelRect& box, const PixelRect& stencilBox, const PixelRect& readBox)
{
    // box lies inside both the stencil's box (coverage_) and the read area (before_, after_).
    for (int y = box.y; y < box.y + box.h; ++y) {
        const uint8_t* c =
            &coverage_.pixels[(size_t(y - stencilBox.y) * size_t(stencilBox.w) + size_t(box.x - stencilBox.x)) * 4];
        const size_t row = (size_t(y - readBox.y) * size_t(readBox.w) + size_t(box.x - readBox.x)) * 4;
        const uint8_t* b = &before_.pixels[row];
        uint8_t* a = &after_.pixels[row];
        for (int x = 0; x < box.w; ++x, c += 4, b += 4, a += 4)
            if (covered(c) == inverted_) std::memcpy(a, b, 4);
    }
}

} // namespace qe
