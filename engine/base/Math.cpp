/*
 * Joins rectangles and composes, inverts and applies affine transforms, returning new values and
 * leaving the operands unchanged.
 */
#include "engine/base/Math.h"

#include <algorithm>

namespace qe {

Rect Rect::unionWith(const Rect& r) const
{
    float x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
    float x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

AffineTransform AffineTransform::operator*(const AffineTransform& f) const
{
    AffineTransform t;
    // A scale by 2 times a move of (3, 0) gives tx = 2 * 3 = 6, so x = 1 maps to 8.
    t.a = a * f.a + c * f.b;
    t.b = b * f.a + d * f.b;
    t.c = a * f.c + c * f.d;
    t.d = b * f.c + d * f.d;
    t.tx = a * f.tx + c * f.ty + tx;
    t.ty = b * f.tx + d * f.ty + ty;
    return t;
}

AffineTransform AffineTransform::inverted() const
{
    float det = a * d - b * c;
    // A zero scale flattens the plane and cannot be undone; the identity stands in for the missing
    // inverse.
    if (det == 0.f) return identity();
    float inv = 1.f / det;
    AffineTransform t;
    t.a = d * inv;
    t.b = -b * inv;
    t.c = -c * inv;
    t.d = a * inv;
    t.tx = (c * ty - d * tx) * inv;
    t.ty = (b * tx - a * ty) * inv;
    return t;
}

Rect AffineTransform::applyToRect(const Rect& r) const
{
    // Rotation can change which corner is leftmost, so all four are mapped and boxed.
    Vec2 p[4] = {apply({r.minX(), r.minY()}), apply({r.maxX(), r.minY()}), apply({r.minX(), r.maxY()}),
                 apply({r.maxX(), r.maxY()})};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Vec2& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace qe
