/*
 * Turns shapes in design units into indexed triangles and keeps the clip stack, leaving the actual
 * drawing to virtual calls a backend supplies. Rectangles and polygons are transformed into a
 * scratch buffer and leave through drawTriangles, while quads go there directly. Clips are
 * converted to output pixels when pushed, so the view transform has to be set before pushClip.
 * Each push or pop hands the resulting top clip, or none, to applyClip.
 */
#include "engine/render/Renderer.h"

#include "engine/platform/Platform.h"

#include <algorithm>
#include <cmath>

namespace qe {

// Rectangles that merely touch count as disjoint and give a zero size: x 0..10 against 10..20 has
// x0 = x1 = 10.
PixelRect PixelRect::intersect(const PixelRect& o) const
{
    const int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    const int x1 = std::min(x + w, o.x + o.w), y1 = std::min(y + h, o.y + o.h);
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

void Renderer::setViewTransform(float scaleX, float scaleY, Vec2 offset, Size outputPixels)
{
    scaleX_ = scaleX;
    scaleY_ = scaleY;
    offset_ = offset;
    output_ = outputPixels;
}

void Renderer::drawQuad(Texture2D* texture, const Vertex quad[4], BlendFunc blend)
{
    static const int kIndices[6] = {0, 1, 2, 2, 3, 0};
    drawTriangles(texture, quad, 4, kIndices, 6, blend);
}

void Renderer::drawSolidRect(const AffineTransform& t, const Rect& r, Color4B color, BlendFunc blend)
{
    const Vec2 pts[4] = {{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}};
    drawSolidPolygon(t, pts, 4, color, blend);
}

void Renderer::drawSolidPolygon(const AffineTransform& t, const Vec2* points, size_t count, Color4B color,
                                BlendFunc blend)
{
    if (count < 3) return;
    // Big polygons go in slices of the scratch buffer; each slice is a fan from point 0
    // and shares its last point with the next slice.
    const size_t maxPts = sizeof(scratch_) / sizeof(scratch_[0]);
    // With 64 scratch slots a slice takes point 0 and up to 63 others. For 100 points the first
    // covers 1..63 (62 triangles), the next starts again at 63 and covers 63..99 (36), giving the
    // 98 a fan needs.
    size_t start = 1;
    while (start + 1 < count) {
        const size_t n = std::min(count - start, maxPts - 1);
        scratch_[0] = {t.apply(points[0]), {0, 0}, color};
        for (size_t i = 0; i < n; ++i) scratch_[i + 1] = {t.apply(points[start + i]), {0, 0}, color};
        size_t k = 0;
        for (size_t i = 1; i < n; ++i) {
            scratchIndices_[k++] = 0;
            scratchIndices_[k++] = int(i);
            scratchIndices_[k++] = int(i + 1);
        }
        drawTriangles(nullptr, scratch_, n + 1, scratchIndices_, k, blend);
        start += n - 1;
    }
}

void Renderer::pushClip(const Rect& r)
{
    const Vec2 a = toPixels(r.origin);
    const Vec2 b = toPixels({r.maxX(), r.maxY()});
    // The y flip can put the design top at the smaller pixel y, so min and fabs rebuild a
    // rectangle without negative sizes.
    Rect px(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    if (!clips_.empty()) {
        const Rect& o = clips_.back();
        const float x0 = std::max(px.minX(), o.minX()), y0 = std::max(px.minY(), o.minY());
        const float x1 = std::min(px.maxX(), o.maxX()), y1 = std::min(px.maxY(), o.maxY());
        // Disjoint clips leave a zero size, which still goes on the stack so that pops match
        // pushes.
        px = Rect(x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0));
    }
    clips_.push_back(px);
    reapplyClip();
}

void Renderer::popClip()
{
    if (!clips_.empty()) clips_.pop_back();
    reapplyClip();
}

bool Renderer::getClipPixels(PixelRect& out) const
{
    if (clips_.empty()) return false;
    const Rect& r = clips_.back();
    // Edges are rounded, not the width, so clips sharing an edge meet without a gap: 10.4 to 15.6
    // becomes 10 to 16, 6 wide, where rounding 5.2 would give 5.
    const int x0 = int(std::lround(r.minX())), y0 = int(std::lround(r.minY()));
    const int x1 = int(std::lround(r.maxX())), y1 = int(std::lround(r.maxY()));
    out = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

void Renderer::reapplyClip()
{
    PixelRect r;
    if (!getClipPixels(r)) {
        applyClip(false, 0, 0, 0, 0);
        return;
    }
    applyClip(true, r.x, r.y, r.w, r.h);
}

bool Renderer::saveScreenshot(const std::string& path, std::string& error)
{
    Image image;
    if (!readPixels(image)) {
        error = path + ": the " + std::string(getName()) + " renderer has no pixels to save";
        return false;
    }
    Platform* p = platform();
    if (!p) {
        error = path + ": no image encoder (no backend installed)";
        return false;
    }
    std::string why;
    if (!p->savePng(image, path, why)) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

} // namespace qe
