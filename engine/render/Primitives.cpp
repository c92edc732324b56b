#include "engine/render/Primitives.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qe {
namespace {

// Positions come out of float transforms: allow for their rounding, more for far points.
float posTolerance(Vec2 a, Vec2 b)
{
    return 1e-3f + 1e-6f * std::max(std::fabs(a.x) + std::fabs(a.y), std::fabs(b.x) + std::fabs(b.y));
}
constexpr float kTexelTolerance = 2e-3f;

bool nearZero(Vec2 d, float tol) { return std::fabs(d.x) <= tol && std::fabs(d.y) <= tol; }

bool wholeTexel(float t, int& out)
{
    const float r = std::round(t);
    if (std::fabs(t - r) > kTexelTolerance) return false;
    out = int(r);
    return true;
}

bool isParallelogram(const Vec2 p[4], float tol) { return nearZero(p[0] + p[2] - p[1] - p[3], tol); }

} // namespace

bool quadFromTriangles(const int a[3], const int b[3], int corners[4])
{
    if (a[0] == a[1] || a[1] == a[2] || a[0] == a[2] || b[0] == b[1] || b[1] == b[2] || b[0] == b[2]) return false;
    int shared[2], nShared = 0, onlyA = -1, onlyB = -1;
    for (int i = 0; i < 3; ++i) {
        const bool inB = a[i] == b[0] || a[i] == b[1] || a[i] == b[2];
        if (inB) {
            if (nShared < 2) shared[nShared] = a[i];
            ++nShared;
        } else {
            onlyA = a[i];
        }
        if (!(b[i] == a[0] || b[i] == a[1] || b[i] == a[2])) onlyB = b[i];
    }
    if (nShared != 2) return false;
    // The shared edge is the diagonal; the other two corners lie across it.
    corners[0] = onlyA;
    corners[1] = shared[0];
    corners[2] = onlyB;
    corners[3] = shared[1];
    return true;
}

bool fitAxisRect(const Vec2 p[4], Rect& out)
{
    const float tol = posTolerance(p[0], p[2]);
    if (!isParallelogram(p, tol)) return false;
    const Vec2 e1 = p[0] - p[1], e2 = p[2] - p[1];
    const bool ok =
        (std::fabs(e1.y) <= tol && std::fabs(e2.x) <= tol) || (std::fabs(e1.x) <= tol && std::fabs(e2.y) <= tol);
    if (!ok) return false;
    const float x0 = std::min({p[0].x, p[1].x, p[2].x, p[3].x}), x1 = std::max({p[0].x, p[1].x, p[2].x, p[3].x});
    const float y0 = std::min({p[0].y, p[1].y, p[2].y, p[3].y}), y1 = std::max({p[0].y, p[1].y, p[2].y, p[3].y});
    if (!(x1 > x0) || !(y1 > y0) || !std::isfinite(x1 - x0) || !std::isfinite(y1 - y0)) return false;
    out = Rect(x0, y0, x1 - x0, y1 - y0);
    return true;
}

bool fitRectCopy(const Vec2 p[4], const Vec2 t[4], int texW, int texH, RectCopy& out)
{
    if (texW <= 0 || texH <= 0) return false;
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y) || !std::isfinite(t[i].x) || !std::isfinite(t[i].y))
            return false;
    if (!isParallelogram(p, posTolerance(p[0], p[2])) || !isParallelogram(t, kTexelTolerance)) return false;

    // The texel edges from corner 1 run along the axes; ex and ey are where one texel
    // step along x and along y lands on the target.
    const Vec2 t1 = t[0] - t[1], t2 = t[2] - t[1];
    const Vec2 e1 = p[0] - p[1], e2 = p[2] - p[1];
    Vec2 ex, ey;
    if (std::fabs(t1.y) <= kTexelTolerance && std::fabs(t2.x) <= kTexelTolerance && std::fabs(t1.x) >= 0.5f &&
        std::fabs(t2.y) >= 0.5f) {
        ex = e1 / t1.x;
        ey = e2 / t2.y;
    } else if (std::fabs(t1.x) <= kTexelTolerance && std::fabs(t2.y) <= kTexelTolerance && std::fabs(t2.x) >= 0.5f &&
               std::fabs(t1.y) >= 0.5f) {
        ex = e2 / t2.x;
        ey = e1 / t1.y;
    } else {
        return false;
    }

    int x0, y0, x1, y1;
    if (!wholeTexel(std::min({t[0].x, t[1].x, t[2].x, t[3].x}), x0) ||
        !wholeTexel(std::max({t[0].x, t[1].x, t[2].x, t[3].x}), x1) ||
        !wholeTexel(std::min({t[0].y, t[1].y, t[2].y, t[3].y}), y0) ||
        !wholeTexel(std::max({t[0].y, t[1].y, t[2].y, t[3].y}), y1))
        return false;
    if (x0 < 0 || y0 < 0 || x1 > texW || y1 > texH || x1 <= x0 || y1 <= y0) return false;

    const int sw = x1 - x0, sh = y1 - y0;
    const double cx = (double(p[0].x) + p[2].x) * 0.5, cy = (double(p[0].y) + p[2].y) * 0.5;
    auto finish = [&](double w, double h, double angle, bool fx, bool fy) {
        out.src = {x0, y0, sw, sh};
        out.w = float(w);
        out.h = float(h);
        out.x = float(cx - w * 0.5);
        out.y = float(cy - h * 0.5);
        out.angle = angle;
        out.flipX = fx;
        out.flipY = fy;
        return true;
    };
    // Upright and quarter turns, the common cases, without trigonometry.
    const float tol = 1e-6f * (std::fabs(ex.x) + std::fabs(ex.y) + std::fabs(ey.x) + std::fabs(ey.y));
    if (std::fabs(ex.y) <= tol && std::fabs(ey.x) <= tol && ex.x != 0.f && ey.y != 0.f)
        return finish(std::fabs(ex.x) * sw, std::fabs(ey.y) * sh, 0.0, ex.x < 0.f, ey.y < 0.f);
    if (std::fabs(ex.x) <= tol && std::fabs(ey.y) <= tol && ex.y != 0.f && ey.x != 0.f)
        return finish(std::fabs(ex.y) * sw, std::fabs(ey.x) * sh, 90.0, ex.y<0.f, ey.x> 0.f);

    const double sx = std::hypot(double(ex.x), double(ex.y)), sy = std::hypot(double(ey.x), double(ey.y));
    if (!(sx > 1e-6) || !(sy > 1e-6)) return false;
    // A shear (a rotated non-uniform scale) is no rectangle.
    if (std::fabs(double(ex.x) * ey.x + double(ex.y) * ey.y) > 1e-4 * sx * sy) return false;

    constexpr double kPiD = 3.14159265358979323846;
    double angle = std::atan2(double(ex.y), double(ex.x)) * 180.0 / kPiD;
    bool fx = false;
    bool fy = double(ex.x) * ey.y - double(ex.y) * ey.x < 0.0;
    // A half turn is both flips: keep the angle in (-90, 90].
    if (angle > 90.0 + 1e-6 || angle <= -90.0 + 1e-6) {
        angle += angle > 0.0 ? -180.0 : 180.0;
        fx = !fx;
        fy = !fy;
    }
    if (std::fabs(angle) < 1e-4) angle = 0.0;
    if (std::fabs(angle - 90.0) < 1e-4) angle = 90.0;

    return finish(sx * sw, sy * sh, angle, fx, fy);
}

namespace {

// One axis of clipCopyToView: texels [s, s + n) drawn over [x, x + w), reversed when flipped.
bool clipAxis(int& s, int& n, float& x, float& w, bool flip, float v0, float v1)
{
    const double scale = double(w) / n;
    if (!(scale > 0.0) || v1 <= x || v0 >= x + w) return false;
    // Texel boundaries k (counted from the drawn rectangle's start) that cover [v0, v1].
    int k0 = int(std::floor((double(v0) - x) / scale)), k1 = int(std::ceil((double(v1) - x) / scale));
    k0 = std::clamp(k0, 0, n);
    k1 = std::clamp(k1, 0, n);
    if (k1 <= k0) return false;
    const double nx = x + k0 * scale;
    w = float((k1 - k0) * scale);
    x = float(nx);
    s = flip ? s + (n - k1) : s + k0;
    n = k1 - k0;
    return true;
}

} // namespace

bool clipCopyToView(RectCopy& c, const Rect& view)
{
    if (c.angle != 0.0 || c.src.w <= 0 || c.src.h <= 0) return false;
    return clipAxis(c.src.x, c.src.w, c.x, c.w, c.flipX, view.minX(), view.maxX()) &&
           clipAxis(c.src.y, c.src.h, c.y, c.h, c.flipY, view.minY(), view.maxY());
}

namespace {

struct Bounds {
    double x0, y0, x1, y1;
};

Bounds boundsOf(const RasterVertex t[3])
{
    return {std::min({t[0].x, t[1].x, t[2].x}), std::min({t[0].y, t[1].y, t[2].y}), std::max({t[0].x, t[1].x, t[2].x}),
            std::max({t[0].y, t[1].y, t[2].y})};
}

bool overlaps(const Bounds& a, const Bounds& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

double texelReach(const RasterVertex& v) { return std::max(std::fabs(v.u), std::fabs(v.v)); }

RasterVertex lerp(const RasterVertex& a, const RasterVertex& b, double s)
{
    auto mix = [s](uint8_t p, uint8_t q) { return uint8_t(std::lround(p + (double(q) - p) * s)); };
    RasterVertex r;
    r.x = a.x + (b.x - a.x) * s;
    r.y = a.y + (b.y - a.y) * s;
    r.u = a.u + (b.u - a.u) * s;
    r.v = a.v + (b.v - a.v) * s;
    r.color = {mix(a.color.r, b.color.r), mix(a.color.g, b.color.g), mix(a.color.b, b.color.b),
               mix(a.color.a, b.color.a)};
    return r;
}

// Keeps the winding: the vertex with the smallest texels goes last.
void turnSmallestTexelsLast(std::array<RasterVertex, 3>& t)
{
    int k = 0;
    for (int i = 1; i < 3; ++i)
        if (texelReach(t[size_t(i)]) < texelReach(t[size_t(k)])) k = i;
    if (k == 0) std::rotate(t.begin(), t.begin() + 1, t.end());
    if (k == 1) std::rotate(t.begin(), t.begin() + 2, t.end());
}

// One side of the guard band: keeps the part of `in` where side(v) >= 0.
template <class Side>
size_t clipPolygon(const RasterVertex* in, size_t n, RasterVertex* out, Side side)
{
    size_t m = 0;
    for (size_t i = 0; i < n; ++i) {
        const RasterVertex& a = in[i];
        const RasterVertex& b = in[(i + 1) % n];
        const double da = side(a), db = side(b);
        if (da >= 0) out[m++] = a;
        if ((da >= 0) != (db >= 0)) out[m++] = lerp(a, b, da / (da - db));
    }
    return m;
}

} // namespace

bool fitsSoftwareRaster(const RasterVertex t[3])
{
    constexpr double kCoordLimit = double(1 << 24);
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(t[i].x) < kCoordLimit) || !(std::fabs(t[i].y) < kCoordLimit)) return false;
    const Bounds b = boundsOf(t);
    // Positions are rounded to whole pixels and doubled. The filler's edge sums reach
    // 8 * w * h of the bounds, and the last vertex's texels are multiplied by the doubled
    // area (8 times the area in pixels).
    const double w = std::floor(b.x1 + 0.5) - std::floor(b.x0 + 0.5) + 1.0;
    const double h = std::floor(b.y1 + 0.5) - std::floor(b.y0 + 0.5) + 1.0;
    const double area = std::fabs((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y)) / 2 +
                        w + h; // what rounding can add
    const double reach = std::floor(texelReach(t[2]) + 0.5) + 1.0;
    constexpr double kLimit = 2147483648.0 * 0.9;
    return 8.0 * w * h < kLimit && 8.0 * area * reach < kLimit;
}

void splitForSoftwareRaster(const RasterVertex t[3], const Rect& bounds, const Rect& target,
                            std::vector<RasterVertex>& out)
{
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(t[i].x) || !std::isfinite(t[i].y) || !std::isfinite(t[i].u) || !std::isfinite(t[i].v))
            return;
    const Bounds view{bounds.minX() - 1.0, bounds.minY() - 1.0, bounds.maxX() + 1.0, bounds.maxY() + 1.0};
    Bounds tb = boundsOf(t);
    if (!overlaps(tb, view)) return;

    // Most triangles fit as they are.
    if (tb.x0 >= target.minX() - 1024.0 && tb.y0 >= target.minY() - 1024.0 && tb.x1 <= target.maxX() + 1024.0 &&
        tb.y1 <= target.maxY() + 1024.0) {
        std::array<RasterVertex, 3> tri{t[0], t[1], t[2]};
        turnSmallestTexelsLast(tri);
        if (fitsSoftwareRaster(tri.data())) {
            out.insert(out.end(), tri.begin(), tri.end());
            return;
        }
    }

    // Far corners are clipped to a band around the target first; the rest is halving.
    constexpr double kGuard = 1024.0; // as above
    const Bounds guard{target.minX() - kGuard, target.minY() - kGuard, target.maxX() + kGuard, target.maxY() + kGuard};
    RasterVertex poly[2][16];
    size_t n = 3;
    std::copy(t, t + 3, poly[0]);
    if (tb.x0 < guard.x0 || tb.y0 < guard.y0 || tb.x1 > guard.x1 || tb.y1 > guard.y1) {
        n = clipPolygon(poly[0], n, poly[1], [&](const RasterVertex& v) { return v.x - guard.x0; });
        n = clipPolygon(poly[1], n, poly[0], [&](const RasterVertex& v) { return guard.x1 - v.x; });
        n = clipPolygon(poly[0], n, poly[1], [&](const RasterVertex& v) { return v.y - guard.y0; });
        n = clipPolygon(poly[1], n, poly[0], [&](const RasterVertex& v) { return guard.y1 - v.y; });
        if (n < 3) return;
    }

    // Depth first with a fixed stack: each halving pushes two, so this covers more
    // halvings than any target of 2^14 pixels needs.
    constexpr size_t kStack = 256;
    std::array<RasterVertex, 3> stack[kStack];
    for (size_t f = 1; f + 1 < n; ++f) {
        size_t top = 0;
        stack[top++] = {poly[0][0], poly[0][f], poly[0][f + 1]};
        while (top > 0) {
            std::array<RasterVertex, 3> tri = stack[--top];
            if (!overlaps(boundsOf(tri.data()), view)) continue;
            turnSmallestTexelsLast(tri);
            if (fitsSoftwareRaster(tri.data())) {
                out.insert(out.end(), tri.begin(), tri.end());
                continue;
            }
            if (top + 2 > kStack) continue; // unreachable for finite input inside the band
            // Halve the longest edge, keeping the winding.
            int e = 0;
            double best = -1.0;
            for (int i = 0; i < 3; ++i) {
                const RasterVertex& a = tri[size_t(i)];
                const RasterVertex& b = tri[size_t((i + 1) % 3)];
                const double len = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
                if (len > best) best = len, e = i;
            }
            const RasterVertex& a = tri[size_t(e)];
            const RasterVertex& b = tri[size_t((e + 1) % 3)];
            const RasterVertex& c = tri[size_t((e + 2) % 3)];
            const RasterVertex m = lerp(a, b, 0.5);
            stack[top++] = {a, m, c};
            stack[top++] = {m, b, c};
        }
    }
}

} // namespace qe
