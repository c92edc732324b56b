/*
 * A group node the size of the window, and a variant that fills its content area with one colour.
 * Colour and opacity live in the node itself, so the blend function is the one piece of state
 * added here. Resizing goes through setContentSize, which also marks the transform for
 * recalculation.
 */
#pragma once

#include "engine/scene/Node.h"
#include "engine/render/Types.h"

namespace qe {

// A screen-sized group; its position is its lower-left corner.
class Layer : public Node {
public:
    static Layer* create();
    bool init() override;
    const char* getTraceName() const override { return "Layer"; }
};

// A layer filled with one colour.
class LayerColor : public Layer {
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init() override;
    bool initWithColor(const Color4B& color);
    bool initWithColor(const Color4B& color, float width, float height);
    const char* getTraceName() const override { return "LayerColor"; }

    // The other side keeps its present length.
    void changeWidth(float w) { setContentSize({w, contentSize_.height}); }
    void changeHeight(float h) { setContentSize({contentSize_.width, h}); }
    void changeWidthAndHeight(float w, float h) { setContentSize({w, h}); }
    const BlendFunc& getBlendFunc() const { return blend_; }
    void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }

    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;

private:
    // Fits the colour that draw passes on, which is not multiplied by its alpha.
    BlendFunc blend_ = BlendFunc::alphaNonPremultiplied();
};

} // namespace qe
