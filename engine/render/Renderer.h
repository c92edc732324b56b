#pragma once

#include "engine/base/Math.h"
#include "engine/image/Image.h"
#include "engine/render/Types.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qe {

class Texture2D;

// A rectangle of whole pixels of a target, x right and y down from its top-left corner.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;

    bool empty() const { return w <= 0 || h <= 0; }
    PixelRect intersect(const PixelRect& o) const;
    bool operator==(const PixelRect&) const = default;
};

// What the scene graph draws with. Positions are design units with y up; the view
// transform (set by the director from the design resolution) maps them to the output's
// pixels. Backends: a window, a software image, or nothing at all.
class Renderer {
public:
    virtual ~Renderer() = default;

    virtual const char* getName() const = 0;
    // False for the backend that draws nothing; nodes may skip building geometry.
    virtual bool drawsAnything() const { return true; }

    // pixel = offset + design * scale, with y flipped against the output's height.
    void setViewTransform(float scaleX, float scaleY, Vec2 offset, Size outputPixels);
    float getViewScaleX() const { return scaleX_; }
    float getViewScaleY() const { return scaleY_; }
    Vec2 getViewOffset() const { return offset_; }
    Size getOutputSize() const { return output_; }

    virtual void beginFrame(Color4B clear) = 0;
    virtual void endFrame() = 0;

    // texture may be null: plain coloured triangles.
    virtual void drawTriangles(Texture2D* texture, const Vertex* vertices, size_t vertexCount, const int* indices,
                               size_t indexCount, BlendFunc blend) = 0;
    // quad: bottom-left, bottom-right, top-right, top-left.
    void drawQuad(Texture2D* texture, const Vertex quad[4], BlendFunc blend);
    // A rectangle in the space of `transform` (e.g. a node's world transform).
    void drawSolidRect(const AffineTransform& transform, const Rect& rect, Color4B color,
                       BlendFunc blend = BlendFunc::alphaNonPremultiplied());
    // A convex polygon, filled as a fan.
    void drawSolidPolygon(const AffineTransform& transform, const Vec2* points, size_t count, Color4B color,
                          BlendFunc blend = BlendFunc::alphaNonPremultiplied());

    // Clip rectangles in design units (world space); nested clips intersect.
    void pushClip(const Rect& designRect);
    void popClip();
    bool hasClip() const { return !clips_.empty(); }
    // The current clip in whole output pixels (y down); false when there is none.
    bool getClipPixels(PixelRect& out) const;

    // Draws whatever `draw` issues into `target` (1 design unit = 1 texel, y up from its
    // bottom-left) and stores the result in target's image. False when nothing was drawn.
    virtual bool renderToTexture(Texture2D* target, Color4B clear, const std::function<void()>& draw) = 0;
    // Draws whatever `draw` issues into an offscreen target of `pixelsWide` x `pixelsHigh`
    // cleared to `clear`, seen through the given view transform, and reads it into `out`
    // (rows from the top; colours as blended onto `clear`, so premultiplied over a
    // transparent one). Nests. False when the backend draws nothing or cannot.
    virtual bool renderOffscreen(Image& out, int pixelsWide, int pixelsHigh, float viewScaleX, float viewScaleY,
                                 Vec2 viewOffset, Color4B clear, const std::function<void()>& draw)
    {
        (void)out, (void)pixelsWide, (void)pixelsHigh, (void)viewScaleX, (void)viewScaleY, (void)viewOffset;
        (void)clear, (void)draw;
        return false;
    }
    // The pixels drawn so far into the current target (the frame, or an offscreen target
    // while one is drawn), at getOutputSize().
    virtual bool readTargetPixels(Image& out)
    {
        (void)out;
        return false;
    }
    // Replaces every pixel of the current target with `in` (of the output size), without
    // blending and regardless of clips.
    virtual bool writeTargetPixels(const Image& in)
    {
        (void)in;
        return false;
    }
    // The same for `area` only (inside the current target; `out` and `in` are of its
    // size). False where the backend has no such form: callers use the whole target.
    virtual bool readTargetPixels(const PixelRect& area, Image& out)
    {
        (void)area, (void)out;
        return false;
    }
    virtual bool writeTargetPixels(const PixelRect& area, const Image& in)
    {
        (void)area, (void)in;
        return false;
    }

    // The last finished frame. A window keeps one only when asked before the frame.
    virtual bool readPixels(Image& out) = 0;
    virtual void requestCapture() {}
    bool saveScreenshot(const std::string& path, std::string& error);

    // Calls made to the backend's drawing (copies, fills, geometry batches) since the
    // frame began.
    size_t getDrawCallCount() const { return drawCalls_; }
    // True when showing a frame waits for the display (vsync), so the host need not.
    virtual bool presentWaitsForDisplay() const { return false; }

protected:
    // Applied by backends: the current clip in output pixels (y down), or none.
    virtual void applyClip(bool enabled, int x, int y, int w, int h) = 0;
    Vec2 toPixels(Vec2 design) const
    {
        return {offset_.x + design.x * scaleX_, output_.height - (offset_.y + design.y * scaleY_)};
    }
    void reapplyClip();

    float scaleX_ = 1.f, scaleY_ = 1.f;
    Vec2 offset_;
    Size output_{960.f, 640.f};
    size_t drawCalls_ = 0;
    std::vector<Rect> clips_; // in output pixels
    Vertex scratch_[64];
    int scratchIndices_[192];
};

} // namespace qe
