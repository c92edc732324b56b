/*
 * Keeps one entry per child and works out the child's position from it. The other addChild
 * overloads shown end in the one that takes a ratio, which records the entry and places the child
 * at once. Each visit then calls updatePositions before the base class goes on, and that rewrites
 * positions only if the node's absolute position has changed. A position set on a child by hand
 * therefore lasts only until the next such change.
 */
#include "engine/scene/ParallaxNode.h"

#include <algorithm>

namespace qe {

ParallaxNode* ParallaxNode::create() { return makeAutoreleased<ParallaxNode>(); }

void ParallaxNode::addChild(Node* child, int localZOrder, const Vec2& ratio, const Vec2& offset)
{
    if (!child || child->getParent()) {
        Node::addChild(child, localZOrder, child ? child->getTag() : kInvalidTag); // logs the refusal
        return;
    }
    Node::addChild(child, localZOrder, child->getTag());
    entries_.push_back({child, ratio, offset});
    // Placed directly, as updatePositions would return early while the node stands still.
    place(entries_.back(), getAbsolutePosition());
}

void ParallaxNode::addChild(Node* child, int localZOrder, int tag)
{
    if (!child || child->getParent()) {
        Node::addChild(child, localZOrder, tag);
        return;
    }
    child->setTag(tag);
    // The current position becomes the offset. With ratio 1 the factor (r - 1) is 0, so the child
    // stays put.
    addChild(child, localZOrder, Vec2{1.f, 1.f}, child->getPosition());
}

void ParallaxNode::addChild(Node* child, int localZOrder, const std::string& name)
{
    if (!child || child->getParent()) {
        Node::addChild(child, localZOrder, name);
        return;
    }
    child->setName(name);
    addChild(child, localZOrder, Vec2{1.f, 1.f}, child->getPosition());
}

void ParallaxNode::removeChild(Node* child, bool cleanup)
{
    // Entries hold plain pointers, so the entry goes before the base class lets go of the child.
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [child](const Entry& e) { return e.child == child; }),
        entries_.end());
    Node::removeChild(child, cleanup);
}

void ParallaxNode::removeAllChildrenWithCleanup(bool cleanup)
{
    entries_.clear();
    Node::removeAllChildrenWithCleanup(cleanup);
}

bool ParallaxNode::getRatio(const Node* child, Vec2& ratio, Vec2& offset) const
{
    for (const Entry& e : entries_) {
        if (e.child == child) {
            ratio = e.ratio;
            offset = e.offset;
            return true;
        }
    }
    return false;
}

Vec2 ParallaxNode::getAbsolutePosition() const
{
    Vec2 absolute = getPosition();
    for (const Node* p = getParent(); p; p = p->getParent()) absolute += p->getPosition();
    return absolute;
}

void ParallaxNode::place(const Entry& entry, const Vec2& absolute)
{
    // With offset 100, ratio 0.5 and the node at 40, the child sits at 100 - 20 = 80, which is 120
    // on screen: it moved 20 for the node's 40.
    entry.child->setPosition(entry.offset.x + absolute.x * (entry.ratio.x - 1.f),
                             entry.offset.y + absolute.y * (entry.ratio.y - 1.f));
}

void ParallaxNode::updatePositions()
{
    const Vec2 absolute = getAbsolutePosition();
    // placed_ forces the first pass, when lastAbsolute_ holds no real position yet.
    if (placed_ && absolute == lastAbsolute_) return;
    for (const Entry& e : entries_) place(e, absolute);
    lastAbsolute_ = absolute;
    placed_ = true;
}

void ParallaxNode::visit(Renderer* renderer, const AffineTransform& parentTransform, uint8_t parentOpacity,
                         Color3B parentColor)
{
    updatePositions();
    Node::visit(renderer, parentTransform, parentOpacity, parentColor);
}

} // namespace qe
