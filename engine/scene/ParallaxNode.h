#pragma once

#include "engine/scene/Node.h"

#include <vector>

namespace qe {

// Scrolls each child by its own ratio of the node's movement on screen: when the node
// (with its parents) moves by d, a child of ratio r moves by d * r, so a far backdrop
// (r < 1) drifts slower than the layer the actors walk in (r = 1). The child's position
// is its offset plus the node's absolute position times (r - 1); the absolute position
// is the sum of the positions of the node and its parents (their scale is not applied).
class ParallaxNode : public Node {
public:
    static ParallaxNode* create();
    const char* getTraceName() const override { return "ParallaxNode"; }

    void addChild(Node* child, int localZOrder, const Vec2& ratio, const Vec2& offset);
    // A child added without a ratio scrolls with the node (ratio 1) from where it stands.
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    using Node::addChild;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // False when `child` is not one of ours.
    bool getRatio(const Node* child, Vec2& ratio, Vec2& offset) const;
    // Places every child for the node's current absolute position. Drawing does it too;
    // call it to read the children's positions between frames.
    void updatePositions();
    Vec2 getAbsolutePosition() const;

    void visit(Renderer* renderer, const AffineTransform& parentTransform, uint8_t parentOpacity,
               Color3B parentColor) override;

private:
    struct Entry {
        Node* child;
        Vec2 ratio;
        Vec2 offset;
    };
    void place(const Entry& entry, const Vec2& absolute);

    std::vector<Entry> entries_;
    Vec2 lastAbsolute_;
    bool placed_ = false;
};

} // namespace qe
