#pragma once

#include "engine/image/Image.h"
#include "engine/scene/Node.h"
#include "engine/render/Renderer.h"

#include <memory>

namespace qe {

// Draws its children only where the stencil node covers the screen, or only where it
// does not when inverted. The stencil is drawn in this node's space but never shown.
//
// There is no stencil buffer behind the renderer: the stencil is drawn offscreen for its
// coverage, the children are drawn onto the frame, and every pixel outside the coverage
// gets back what lay there before. Blending therefore works as without a clip. All of
// this is limited to the pixels the stencil and the children can reach, measured by a
// pass that only collects the bounds of their geometry. The backend that draws nothing
// skips all of it.
class ClippingNode : public Node {
public:
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);
    ClippingNode();
    ~ClippingNode() override;
    bool init() override;
    bool init(Node* stencil);
    const char* getTraceName() const override { return "ClippingNode"; }

    Node* getStencil() const { return stencil_; }
    // Retained; it takes part in enter and exit like a child, so its actions run.
    void setStencil(Node* stencil);

    // A stencil pixel counts when its alpha is above the threshold (0..1). At 1, the
    // default, any coverage counts: what a shape stencil wants.
    float getAlphaThreshold() const { return alphaThreshold_; }
    void setAlphaThreshold(float threshold) { alphaThreshold_ = threshold; }
    bool isInverted() const { return inverted_; }
    void setInverted(bool inverted) { inverted_ = inverted; }

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void onExit() override;
    void visit(Renderer* renderer, const AffineTransform& parentTransform, uint8_t parentOpacity,
               Color3B parentColor) override;

private:
    class BoundsProbe; // a renderer that only measures
    bool covered(const uint8_t* stencilPixel) const;
    // Restores what lay under the children wherever they may not show, inside `box`.
    void compose(const PixelRect& box, const PixelRect& stencilBox, const PixelRect& frameBox);

    Node* stencil_ = nullptr;
    float alphaThreshold_ = 1.f;
    bool inverted_ = false;
    // Reused from frame to frame.
    Image coverage_, before_, after_;
    std::unique_ptr<BoundsProbe> probe_;
};

} // namespace qe
