#pragma once

#include "engine/base/Math.h"
#include "engine/render/Renderer.h"

#include <cstddef>
#include <vector>

namespace qe {

// How backends pick the cheapest exact primitive for a draw. Everything here works in
// output pixels (x right, y down) and texels, and knows nothing of SDL.

// The two triangles a, b as one quad: `corners` gets its four vertex indices in order
// around it. False unless they share exactly one edge and have two other corners.
bool quadFromTriangles(const int a[3], const int b[3], int corners[4]);

// A quad that is a rectangle of whole texels, drawn as a copy: the texels `src` scaled
// to the rectangle (x, y, w, h), flipped within it, then turned `angle` degrees clockwise
// about its centre.
struct RectCopy {
    PixelRect src;
    float x = 0.f, y = 0.f, w = 0.f, h = 0.f;
    double angle = 0.0; // in (-90, 90]; exactly 0 or 90 for those turns
    bool flipX = false, flipY = false;
};

// `pixels` and `texels` are the four corners in order around the quad. False when the
// quad is not a rectangle on the target, the texels are not a rectangle of whole texels
// inside a texture of texW x texH, or one maps onto the other with a shear.
bool fitRectCopy(const Vec2 pixels[4], const Vec2 texels[4], int texW, int texH, RectCopy& out);

// Cuts an unturned copy down to the whole texels that reach `view`, and its rectangle to
// match, so that a scaled copy far larger than the target costs only what shows. False
// when nothing of it reaches the view.
bool clipCopyToView(RectCopy& copy, const Rect& view);

// True when the four corners (in order around the quad) are a rectangle with edges along
// the axes; `out` is then its bounds.
bool fitAxisRect(const Vec2 pixels[4], Rect& out);

// One vertex of a triangle for a rasteriser: output pixels, texels, colour.
struct RasterVertex {
    double x = 0, y = 0;
    double u = 0, v = 0;
    Color4B color;
};

// SDL's software triangle filler keeps its sums in 32-bit integers: twice the pixel area
// times a texel coordinate of the last vertex must stay below 2^31, and coordinates must
// stay near the target. True when the triangle (as given) stays inside those sums.
bool fitsSoftwareRaster(const RasterVertex t[3]);

// Appends to `out` (three vertices a piece) the pieces of triangle t that may cover
// `view` (a part of `target`), each within fitsSoftwareRaster. Only a triangle reaching far
// beyond the target is clipped (to a band around it), and only pieces too large are
// halved along their longest edge: the filler keeps whole texels at corners, so every new
// corner can move the picture by up to half a texel. Texels, colours and positions are
// interpolated linearly. Each piece is turned so that its vertex with the smallest
// texels comes last.
void splitForSoftwareRaster(const RasterVertex t[3], const Rect& view, const Rect& target,
                            std::vector<RasterVertex>& out);

} // namespace qe
