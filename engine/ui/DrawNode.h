#pragma once

#include "engine/scene/Node.h"
#include "engine/render/Types.h"

#include <vector>

namespace qe {

// Filled shapes kept as triangles in the node's space and drawn in one call.
class DrawNode : public Node {
public:
    static DrawNode* create();
    const char* getTraceName() const override { return "DrawNode"; }

    // A convex polygon, with an optional border of `borderWidth` outside its edges.
    void drawPolygon(const Vec2* points, size_t count, const Color4F& fill, float borderWidth,
                     const Color4F& borderColor);
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawSolidCircle(const Vec2& center, float radius, unsigned segments, const Color4F& color);
    void drawDot(const Vec2& center, float radius, const Color4F& color) { drawSolidCircle(center, radius, 24, color); }
    void clear();

    const BlendFunc& getBlendFunc() const { return blend_; }
    void setBlendFunc(const BlendFunc& b) { blend_ = b; }
    size_t getTriangleCount() const { return indices_.size() / 3; }
    // Whether a point (node space) lies in any drawn triangle.
    bool containsPoint(const Vec2& p) const;

    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;

private:
    void addTriangle(Vec2 a, Vec2 b, Vec2 c, Color4B color);
    std::vector<Vertex> local_;
    std::vector<Vertex> world_;
    std::vector<int> indices_;
    BlendFunc blend_ = BlendFunc::alphaNonPremultiplied();
};

} // namespace qe
