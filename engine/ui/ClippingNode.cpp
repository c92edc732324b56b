#include "engine/ui/ClippingNode.h"

#include "engine/scene/Renderer.h"

namespace qe {

ClippingNode* ClippingNode::create()
{
    return makeAutoreleased<ClippingNode>();
}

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

ClippingNode::~ClippingNode()
{
    if (stencil_) {
        stencil_->cleanup();
        stencil_->release();
    }
}

bool ClippingNode::init()
{
    return init(nullptr);
}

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
    const Size out = renderer->getOutputSize();
    const int w = int(out.width), h = int(out.height);

    bool any = false, all = true;
    if (stencil_ && stencil_->isVisible() && w > 0 && h > 0) {
        struct Pass {
            Node* stencil;
            Renderer* renderer;
            AffineTransform world;
        } pass{stencil_, renderer, parentTransform * getNodeToParentTransform()};
        // One captured pointer keeps the callback free of allocation. The stencil is a
        // shape, not a picture: this node's fading must not shrink it.
        if (!renderer->renderOffscreen(coverage_, w, h, renderer->getViewScaleX(), renderer->getViewScaleY(),
                                       renderer->getViewOffset(), {0, 0, 0, 0}, [p = &pass] {
                                           p->stencil->visit(p->renderer, p->world, 255, Color3B::white());
                                       }))
            return; // no coverage to be had: drawing unclipped would be wrong
        const uint8_t* p = coverage_.pixels.data();
        for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i, p += 4) {
            const bool c = covered(p);
            any = any || c;
            all = all && c;
        }
    } else {
        all = false;
    }
    // Whole screen in or out: no compositing needed.
    const bool allShown = inverted_ ? !any : all;
    const bool noneShown = inverted_ ? all : !any;
    if (noneShown) return;
    if (allShown) {
        Node::visit(renderer, parentTransform, parentOpacity, parentColor);
        return;
    }
    if (!renderer->readTargetPixels(before_)) return;
    Node::visit(renderer, parentTransform, parentOpacity, parentColor);
    if (!renderer->readTargetPixels(after_) || after_.width != coverage_.width ||
        after_.height != coverage_.height) {
        renderer->writeTargetPixels(before_);
        return;
    }
    const uint8_t* c = coverage_.pixels.data();
    const uint8_t* b = before_.pixels.data();
    uint8_t* a = after_.pixels.data();
    for (size_t i = 0, n = size_t(w) * size_t(h) * 4; i < n; i += 4) {
        if (covered(c + i) == inverted_) {
            a[i] = b[i];
            a[i + 1] = b[i + 1];
            a[i + 2] = b[i + 2];
            a[i + 3] = b[i + 3];
        }
    }
    renderer->writeTargetPixels(after_);
}

} // namespace qe
