/*
 * Collects filled shapes as plain triangles in node space and hands them to the renderer in one
 * call per draw. The shape methods append to a vertex list and an index list that stay until
 * clear, so a shape is built once and drawn every frame. Drawing transforms the vertices into a
 * scratch list and leaves the originals alone, which is why hit tests can use the same triangles
 * whatever the node's transform.
 */
#include "engine/ui/DrawNode.h"

#include "engine/render/Renderer.h"

#include <cmath>

namespace qe {

namespace {
Color4B toBytes(const Color4F& c)
{
    auto b = [](float v) { return uint8_t(std::lround(clampf(v, 0.f, 1.f) * 255.f)); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}
// Twice the signed area of the triangle o, a, b: positive when b lies to the left of the line from
// o to a, zero when the three are in line.
float cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }
} // namespace

DrawNode* DrawNode::create() { return makeAutoreleased<DrawNode>(); }

// Each triangle brings its own three vertices, so colors never mix between neighbors, and its
// indices start at the current vertex count.
void DrawNode::addTriangle(Vec2 a, Vec2 b, Vec2 c, Color4B color)
{
    const int base = int(local_.size());
    local_.push_back({a, {}, color});
    local_.push_back({b, {}, color});
    local_.push_back({c, {}, color});
    indices_.push_back(base);
    indices_.push_back(base + 1);
    indices_.push_back(base + 2);
}

void DrawNode::drawPolygon(const Vec2* points, size_t count, const Color4F& fill, float borderWidth,
                           const Color4F& borderColor)
{
    if (!points || count < 3) return;
    const Color4B f = toBytes(fill);
    // A fan from the first point: five points give the triangles 0-1-2, 0-2-3 and 0-3-4. This
    // fills correctly because the polygon is convex. A fill with zero alpha adds nothing, leaving
    // just the border.
    if (f.a > 0)
        for (size_t i = 1; i + 1 < count; ++i) addTriangle(points[0], points[i], points[i + 1], f);
    if (borderWidth <= 0.f) return;
    // Outward normals need the winding: positive area is counter-clockwise.
    float area = 0.f;
    for (size_t i = 0; i < count; ++i) area += cross({0, 0}, points[i], points[(i + 1) % count]);
    const float side = area >= 0.f ? 1.f : -1.f;
    const Color4B b = toBytes(borderColor);
    for (size_t i = 0; i < count; ++i) {
        Vec2 p0 = points[i], p1 = points[(i + 1) % count];
        Vec2 d = (p1 - p0).normalized();
        // Turning the edge direction clockwise points outward for counter-clockwise polygons, and
        // the sign flips it for clockwise ones. A bottom edge running along (1, 0) gets (0, -1),
        // which is down and away from the shape.
        Vec2 n = Vec2{d.y, -d.x} * (side * borderWidth);
        addTriangle(p0, p1, p1 + n, b);
        addTriangle(p0, p1 + n, p0 + n, b);
    }
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color)
{
    const Vec2 pts[4] = {origin, {destination.x, origin.y}, destination, {origin.x, destination.y}};
    drawPolygon(pts, 4, color, 0.f, color);
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, unsigned segments, const Color4F& color)
{
    if (segments < 3 || radius <= 0.f) return;
    const Color4B c = toBytes(color);
    for (unsigned i = 0; i < segments; ++i) {
        // Both angles come from the index instead of a running sum, so rounding errors do not add
        // up around the circle.
        float a0 = 2.f * kPi * float(i) / float(segments), a1 = 2.f * kPi * float(i + 1) / float(segments);
        addTriangle(center, center + Vec2{std::cos(a0), std::sin(a0)} * radius,
                    center + Vec2{std::cos(a1), std::sin(a1)} * radius, c);
    }
}

void DrawNode::clear()
{
    local_.clear();
    indices_.clear();
}

// A point is inside a triangle when it is not on the left of one edge and on the right of another.
// This works for either winding, and points exactly on an edge count as inside. Borders are
// triangles as well, so they are hit too.
bool DrawNode::containsPoint(const Vec2& p) const
{
    for (size_t i = 0; i + 2 < indices_.size(); i += 3) {
        Vec2 a = local_[size_t(indices_[i])].position, b = local_[size_t(indices_[i + 1])].position,
             c = local_[size_t(indices_[i + 2])].position;
        float d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
        bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
        if (!(neg && pos)) return true;
    }
    return false;
}

void DrawNode::draw(Renderer* renderer, const AffineTransform& world)
{
    if (!renderer || !renderer->drawsAnything() || indices_.empty()) return;
    world_.resize(local_.size());
    for (size_t i = 0; i < local_.size(); ++i) {
        Color4B c = local_[i].color;
        // The node's opacity scales the alpha at draw time, in integers: 200 at opacity 128 gives
        // 25600 / 255, cut to 100. The stored color stays as it was, so fading does not wear it
        // down.
        c.a = uint8_t(unsigned(c.a) * visitOpacity_ / 255);
        world_[i] = {world.apply(local_[i].position), {}, c};
    }
    renderer->drawTriangles(nullptr, world_.data(), world_.size(), indices_.data(), indices_.size(), blend_);
}

} // namespace qe
