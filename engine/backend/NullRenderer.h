/*
 * Satisfies the renderer interface with empty frames and clipping, and returns false from the
 * calls that would have to produce pixels.
 */
#pragma once

#include "engine/render/Renderer.h"

namespace qe {

// Draws nothing: headless runs that only need the logic.
class NullRenderer : public Renderer {
public:
    const char* getName() const override { return "none"; }
    bool drawsAnything() const override { return false; }
    void beginFrame(Color4B) override {}
    void endFrame() override {}
    // The one override that changes state: the draw count rises although nothing is drawn.
    void drawTriangles(Texture2D*, const Vertex*, size_t, const int*, size_t, BlendFunc) override { ++drawCalls_; }
    bool renderToTexture(Texture2D*, Color4B, const std::function<void()>&) override { return false; }
    bool readPixels(Image&) override { return false; }

protected:
    void applyClip(bool, int, int, int, int) override {}
};

} // namespace qe
