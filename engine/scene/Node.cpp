/*
 * Implements the scene graph's tree node: ownership of children, their drawing order, cached
 * transforms, enter and exit propagation, and the drawing walk. Children are retained on insertion
 * and released on detachment, and the list stays sorted by z and then arrival number unless a
 * reorder marks it dirty, in which case the next reader that needs order sorts it. Setters mark
 * the local transform dirty, and it is rebuilt when next asked for. Timers, actions and listeners
 * live in the director's managers, keyed by the node, and are paused or resumed as the node leaves
 * or enters the running tree. The visit pass carries transform, opacity and colour from parent to
 * child.
 */
#include "engine/scene/Node.h"

#include "engine/base/Log.h"
#include "engine/scene/Action.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Scheduler.h"

#include <algorithm>
#include <cmath>

namespace qe {
namespace {

// Shared by all nodes and incremented before use, so numbers taken later are larger, whichever
// parent a node belongs to.
uint32_t g_arrival = 0;

} // namespace

Node* Node::create() { return makeAutoreleased<Node>(); }

// The managers are held as plain pointers and used again in the destructor, so they must outlive
// the node.
Node::Node()
{
    Director* d = Director::getInstance();
    scheduler_ = d->getScheduler();
    actionManager_ = d->getActionManager();
    eventDispatcher_ = d->getEventDispatcher();
    orderOfArrival_ = ++g_arrival;
}

Node::~Node()
{
    // Whatever still points at us must forget us before we go.
    actionManager_->removeAllActionsFromTarget(this);
    scheduler_->unscheduleAllForTarget(this);
    eventDispatcher_->removeEventListenersForTarget(this);
    // A child may have another owner and survive this release, so its parent pointer is cleared
    // first. No exit hooks run here.
    for (Node* child : children_) {
        child->parent_ = nullptr;
        child->release();
    }
    if (userObject_) userObject_->release();
}

std::string Node::getDescription() const
{
    std::string s = "<";
    s += getTraceName();
    s += " | tag = " + std::to_string(tag_);
    if (!name_.empty()) s += " | name = " + name_;
    s += ">";
    return s;
}

// ---------------------------------------------------------------- tree

void Node::addChild(Node* child) { addChild(child, child ? child->localZOrder_ : 0); }

// Passes the child's own tag along so that it stays unchanged. The shorter overloads end in the
// three-argument tag version, so overriding that one catches them too, but not the version taking
// a name.
void Node::addChild(Node* child, int localZOrder) { addChild(child, localZOrder, child ? child->tag_ : kInvalidTag); }

void Node::addChild(Node* child, int localZOrder, int tag)
{
    if (!child) return;
    if (child->parent_) {
        // Adding a node twice would leave two parents pointing at it.
        log("Node::addChild: %s already has a parent; not added", child->getDescription().c_str());
        return;
    }
    child->tag_ = tag;
    insertChild(child, localZOrder);
}

// Sets the name and leaves the tag as it was, the mirror of the tag version.
void Node::addChild(Node* child, int localZOrder, const std::string& name)
{
    if (!child) return;
    if (child->parent_) {
        log("Node::addChild: %s already has a parent; not added", child->getDescription().c_str());
        return;
    }
    child->name_ = name;
    insertChild(child, localZOrder);
}

// Takes a reference, links the child and, in a running parent, enters it. The child is in the list
// with its parent set before any hook runs, so onEnter can already use the tree.
void Node::insertChild(Node* child, int z)
{
    child->retain();
    child->localZOrder_ = z;
    child->orderOfArrival_ = ++g_arrival;
    child->parent_ = this;
    // With z values 0, 0, 5 a new child of z 0 goes in at index 2, ahead of the 5. When its z is
    // not below the last child's, appending keeps the order; when the list is already dirty,
    // appending is enough because the pending sort will place it.
    if (!reorderDirty_ && !children_.empty() && children_.back()->localZOrder_ > z) {
        // Kept in order as it arrives (after every child of its z), so that a removal
        // can find it by its place.
        auto pos = std::upper_bound(children_.begin(), children_.end(), z,
                                    [](int zz, const Node* c) { return zz < c->localZOrder_; });
        children_.insert(pos, child);
    } else {
        children_.push_back(child);
    }
    if (running_) {
        child->onEnter();
        // A child added to a node already past its transition hears of it at once; one
        // added before that hears of it with its parent.
        if (transitionDone_) child->onEnterTransitionDidFinish();
    }
}

const std::vector<Node*>& Node::getChildren() const
{
    sortAllChildren();
    return children_;
}

// Const because it only settles the mutable list and flag, which lets const readers such as
// getChildren trigger it.
void Node::sortAllChildren() const
{
    if (!reorderDirty_) return;
    // Arrival numbers are unique, so the order is total: a plain sort is stable enough and,
    // unlike stable_sort, asks for no buffer every frame a child moves.
    std::sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        if (a->localZOrder_ != b->localZOrder_) return a->localZOrder_ < b->localZOrder_;
        return a->orderOfArrival_ < b->orderOfArrival_;
    });
    reorderDirty_ = false;
}

// Searches direct children only and does not sort first, so with duplicate tags the winner is the
// first in the list's present order.
Node* Node::getChildByTag(int tag) const
{
    for (Node* c : children_)
        if (c->tag_ == tag) return c;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const
{
    // Nodes are unnamed by default, so an empty name would otherwise match the first unnamed
    // child.
    if (name.empty()) return nullptr;
    for (Node* c : children_)
        if (c->name_ == name) return c;
    return nullptr;
}

Scene* Node::getScene() const
{
    // Climbs to the root. A tree whose root is not a Scene gives nullptr through the cast.
    const Node* n = this;
    while (n->parent_) n = n->parent_;
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

void Node::setLocalZOrder(int z)
{
    // An unchanged z leaves the arrival number alone, so the node keeps its place among its
    // equals. Calling reorderChild with the same z does move it behind them.
    if (z == localZOrder_) return;
    if (parent_) {
        parent_->reorderChild(this, z);
    } else {
        // Without a parent there is no list to re-sort; the value is used when the node is added
        // without an explicit z.
        localZOrder_ = z;
    }
}

void Node::reorderChild(Node* child, int localZOrder)
{
    if (!child || child->parent_ != this) return;
    child->localZOrder_ = localZOrder;
    child->orderOfArrival_ = ++g_arrival;
    reorderDirty_ = true;
}

// The binary search relies on the sorted order, so a dirty list goes straight to the linear
// search, which also backs up a miss.
size_t Node::indexOfChild(const Node* child) const
{
    if (!reorderDirty_) {
        // Sorted by z, then arrival: a binary search.
        auto it = std::lower_bound(children_.begin(), children_.end(), child, [](const Node* a, const Node* b) {
            if (a->localZOrder_ != b->localZOrder_) return a->localZOrder_ < b->localZOrder_;
            return a->orderOfArrival_ < b->orderOfArrival_;
        });
        if (it != children_.end() && *it == child) return size_t(it - children_.begin());
    }
    auto it = std::find(children_.begin(), children_.end(), child);
    return it == children_.end() ? kNoIndex : size_t(it - children_.begin());
}

void Node::removeChild(Node* child, bool cleanup)
{
    if (!child || child->parent_ != this) return;
    const size_t index = indexOfChild(child);
    if (index == kNoIndex) return;
    detachChild(child, index, cleanup);
}

// Runs the exit hooks and cleanup while the child is still linked, so they can reach the parent,
// and only then unlinks it. The release comes last because it may destroy the child.
void Node::detachChild(Node* child, size_t index, bool cleanup)
{
    if (running_) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    // For example, a child found at index 2 sits at index 1 once a hook has removed the sibling at
    // 0, so it is looked up again. If a hook removed this very child, its reference was already
    // given up and there is nothing left to do.
    if (cleanup) child->cleanup();
    // The hooks may have changed the list (a node that takes a sibling with it).
    if (index >= children_.size() || children_[index] != child) {
        index = indexOfChild(child);
        if (index == kNoIndex) return;
    }
    child->parent_ = nullptr;
    children_.erase(children_.begin() + long(index));
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup)
{
    if (Node* c = getChildByTag(tag)) removeChild(c, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup)
{
    if (Node* c = getChildByName(name)) removeChild(c, cleanup);
}

// While the hooks run, the children still name this node as parent but are no longer in its list,
// so a removeChild on one of them finds no index and does nothing, which prevents a second
// release. A child added by a hook goes into the new list and stays.
void Node::removeAllChildrenWithCleanup(bool cleanup)
{
    // Take the list first: exit hooks may look at (or change) the tree.
    std::vector<Node*> old;
    old.swap(children_);
    reorderDirty_ = false;
    for (Node* child : old) {
        if (running_) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (cleanup) child->cleanup();
        child->parent_ = nullptr;
        child->release();
    }
}

void Node::removeFromParentAndCleanup(bool cleanup)
{
    if (parent_) parent_->removeChild(this, cleanup);
}

// ---------------------------------------------------------------- geometry

void Node::setPosition(const Vec2& p)
{
    if (p == position_) return;
    position_ = p;
    markTransformDirty();
}

void Node::setAnchorPoint(const Vec2& anchor)
{
    if (anchor == anchorPoint_) return;
    anchorPoint_ = anchor;
    markTransformDirty();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore)
{
    if (ignore == ignoreAnchorForPosition_) return;
    ignoreAnchorForPosition_ = ignore;
    markTransformDirty();
}

// Marks the transform dirty because the anchor offset is a fraction of the size.
void Node::setContentSize(const Size& size)
{
    if (size == contentSize_) return;
    contentSize_ = size;
    markTransformDirty();
}

void Node::setScaleX(float s)
{
    if (s == scaleX_) return;
    scaleX_ = s;
    markTransformDirty();
}

void Node::setScaleY(float s)
{
    if (s == scaleY_) return;
    scaleY_ = s;
    markTransformDirty();
}

void Node::setRotation(float degrees)
{
    if (degrees == rotationX_ && degrees == rotationY_) return;
    rotationX_ = rotationY_ = degrees;
    markTransformDirty();
}

void Node::setRotationSkewX(float degrees)
{
    rotationX_ = degrees;
    markTransformDirty();
}

void Node::setRotationSkewY(float degrees)
{
    rotationY_ = degrees;
    markTransformDirty();
}

// Multiplies upward until a parent does not cascade. Division truncates: 128 inside a parent of
// 128 gives 16384 / 255 = 64.
uint8_t Node::getDisplayedOpacity() const
{
    unsigned o = opacity_;
    for (const Node* p = this; p->parent_ && p->parent_->cascadeOpacity_; p = p->parent_)
        o = o * p->parent_->opacity_ / 255;
    return uint8_t(o);
}

Color3B Node::getDisplayedColor() const
{
    unsigned r = color_.r, g = color_.g, b = color_.b;
    for (const Node* p = this; p->parent_ && p->parent_->cascadeColor_; p = p->parent_) {
        r = r * p->parent_->color_.r / 255;
        g = g * p->parent_->color_.g / 255;
        b = b * p->parent_->color_.b / 255;
    }
    return {uint8_t(r), uint8_t(g), uint8_t(b)};
}

void Node::setUserObject(Ref* object)
{
    // Retaining before releasing keeps the object alive when the same one is set again.
    if (object) object->retain();
    if (userObject_) userObject_->release();
    userObject_ = object;
}

// Rebuilds the cached matrix only when dirty. The anchor comes from the virtual getContentSize, so
// a subclass that changes its size by another route must call markTransformDirty.
const AffineTransform& Node::getNodeToParentTransform() const
{
    if (!transformDirty_) return transform_;
    const Vec2 anchor = getAnchorPointInPoints();
    float x = position_.x, y = position_.y;
    if (ignoreAnchorForPosition_) {
        x += anchor.x;
        y += anchor.y;
    }
    // Clockwise degrees in a y-up space are negative mathematical angles.
    const float rx = -degToRad(rotationX_);
    // At 90 degrees the cosines are 0 and the sines -1, so a = 0, b = -1 and the point (1, 0)
    // turns to (0, -1), a clockwise quarter turn.
    const float ry = -degToRad(rotationY_);
    const float cx = std::cos(rx), sx = std::sin(rx);
    const float cy = std::cos(ry), sy = std::sin(ry);
    AffineTransform t;
    t.a = cy * scaleX_;
    t.b = sy * scaleX_;
    t.c = -sx * scaleY_;
    t.d = cx * scaleY_;
    // Chooses the translation that lands the anchor on the position. With size 100x50, anchor 0.5,
    // 0.5, scale 2 and position (200, 100), the anchor is (50, 25) and the translation (100, 50),
    // so the anchor maps to 50 * 2 + 100 = 200 and 25 * 2 + 50 = 100.
    t.tx = x - (t.a * anchor.x + t.c * anchor.y);
    t.ty = y - (t.b * anchor.x + t.d * anchor.y);
    transform_ = t;
    transformDirty_ = false;
    return transform_;
}

AffineTransform Node::getNodeToWorldTransform() const
{
    AffineTransform t = getNodeToParentTransform();
    // Each ancestor goes on the left, so a point passes through the nearest transform first, the
    // same order visit uses.
    for (const Node* p = parent_; p; p = p->parent_) t = p->getNodeToParentTransform() * t;
    return t;
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const { return getNodeToWorldTransform().apply(nodePoint); }

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const { return getWorldToNodeTransform().apply(worldPoint); }

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const
{
    // Node space starts at the lower-left corner, so the anchor offset is added first: (0, 0) on a
    // centred 100x50 node becomes (50, 25).
    return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const
{
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Rect Node::getBoundingBox() const
{
    const Size& s = getContentSize();
    return getNodeToParentTransform().applyToRect(Rect(0, 0, s.width, s.height));
}

// ---------------------------------------------------------------- life cycle

void Node::onEnter()
{
    // Set before the children enter, so that a child added by one of their hooks is entered by
    // insertChild. The running_ test below then skips it, and also skips a child that an insertion
    // in front of it pushed to a later index. Overrides must call this version to keep the flag
    // right.
    running_ = true;
    sortAllChildren();
    // Index loop: an onEnter may add children, which addChild has entered already.
    for (size_t i = 0; i < children_.size(); ++i)
        if (!children_[i]->running_) children_[i]->onEnter();
    // A node paused by hand stays paused when it enters; resume() has to clear the flag.
    if (!paused_) {
        scheduler_->resumeTarget(this);
        actionManager_->resumeTarget(this);
        eventDispatcher_->resumeEventListenersForTarget(this);
    }
}

void Node::onEnterTransitionDidFinish()
{
    // Set first for the same reason as running_ in onEnter: children added during the loop are
    // told by insertChild, and the test avoids telling them twice.
    transitionDone_ = true;
    for (size_t i = 0; i < children_.size(); ++i)
        if (!children_[i]->transitionDone_) children_[i]->onEnterTransitionDidFinish();
}

void Node::onExitTransitionDidStart()
{
    transitionDone_ = false;
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->onExitTransitionDidStart();
}

// Only pauses; dropping actions and timers is left to cleanup. A child removed with cleanup off
// can therefore be added again and have them resumed by onEnter.
void Node::onExit()
{
    scheduler_->pauseTarget(this);
    actionManager_->pauseTarget(this);
    eventDispatcher_->pauseEventListenersForTarget(this);
    running_ = false;
    transitionDone_ = false;
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->onExit();
}

void Node::cleanup()
{
    stopAllActions();
    unscheduleAllCallbacks();
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->cleanup();
}

// Records the state even outside a running tree, so a node paused before it enters stays paused on
// entry.
void Node::pause()
{
    paused_ = true;
    scheduler_->pauseTarget(this);
    actionManager_->pauseTarget(this);
    eventDispatcher_->pauseEventListenersForTarget(this);
}

void Node::resume()
{
    paused_ = false;
    if (!running_) return; // onEnter resumes
    scheduler_->resumeTarget(this);
    actionManager_->resumeTarget(this);
    eventDispatcher_->resumeEventListenersForTarget(this);
}

// ---------------------------------------------------------------- scheduling

void Node::update(float) {}

void Node::scheduleUpdateWithPriority(int priority)
{
    // Registered as paused while the node is not running or is paused by hand; onEnter or resume()
    // starts it. The other schedule calls and runAction pass the same condition. The lambda holds
    // a plain this, which is valid because the destructor unschedules the target.
    scheduler_->scheduleUpdate(this, priority, !running_ || paused_, [this](float dt) { update(dt); });
}

void Node::unscheduleUpdate() { scheduler_->unscheduleUpdate(this); }

void Node::schedule(ScheduleFn fn, float interval)
{
    scheduler_->schedule(fn, this, interval, kRepeatForever, 0.f, !running_ || paused_);
}

void Node::schedule(ScheduleFn fn, float interval, unsigned repeat, float delay)
{
    scheduler_->schedule(fn, this, interval, repeat, delay, !running_ || paused_);
}

void Node::scheduleOnce(ScheduleFn fn, float delay)
{
    // Repeat 0 means a single firing, after the delay.
    scheduler_->schedule(fn, this, 0.f, 0, delay, !running_ || paused_);
}

void Node::unschedule(ScheduleFn fn) { scheduler_->unschedule(fn, this); }

bool Node::isScheduled(ScheduleFn fn) const { return scheduler_->isScheduled(fn, const_cast<Node*>(this)); }

void Node::schedule(const std::function<void(float)>& callback, float interval, const std::string& key)
{
    scheduler_->schedule(callback, this, interval, kRepeatForever, 0.f, !running_ || paused_, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, unsigned repeat, float delay,
                    const std::string& key)
{
    scheduler_->schedule(callback, this, interval, repeat, delay, !running_ || paused_, key);
}

void Node::scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key)
{
    scheduler_->schedule(callback, this, 0.f, 0, delay, !running_ || paused_, key);
}

void Node::unschedule(const std::string& key) { scheduler_->unschedule(key, this); }

bool Node::isScheduled(const std::string& key) const { return scheduler_->isScheduled(key, const_cast<Node*>(this)); }

void Node::unscheduleAllCallbacks() { scheduler_->unscheduleAllForTarget(this); }

// ---------------------------------------------------------------- actions

Action* Node::runAction(Action* action)
{
    if (!action) return nullptr;
    actionManager_->addAction(action, this, !running_ || paused_);
    return action;
}

void Node::stopAllActions() { actionManager_->removeAllActionsFromTarget(this); }

// Identifies the action by pointer alone, while the tag versions below confine themselves to this
// node.
void Node::stopAction(Action* action) { actionManager_->removeAction(action); }

void Node::stopActionByTag(int tag) { actionManager_->removeActionByTag(tag, this); }

void Node::stopAllActionsByTag(int tag) { actionManager_->removeAllActionsByTag(tag, this); }

Action* Node::getActionByTag(int tag) const { return actionManager_->getActionByTag(tag, this); }

size_t Node::getNumberOfRunningActions() const { return actionManager_->getNumberOfRunningActionsInTarget(this); }

// ---------------------------------------------------------------- drawing

void Node::visit(Renderer* renderer, const AffineTransform& parentTransform, uint8_t parentOpacity, Color3B parentColor)
{
    // Skips the whole subtree, leaving the visit values of the last visible pass in place.
    if (!visible_) return;
    visitTransform_ = parentTransform * getNodeToParentTransform();
    visitOpacity_ = uint8_t(unsigned(opacity_) * parentOpacity / 255);
    visitColor_ = {uint8_t(unsigned(color_.r) * parentColor.r / 255), uint8_t(unsigned(color_.g) * parentColor.g / 255),
                   uint8_t(unsigned(color_.b) * parentColor.b / 255)};
    // Without cascading, children start from full opacity or white, the neutral values of the
    // multiplication, so ancestors further up stop counting as well.
    const uint8_t childOpacity = cascadeOpacity_ ? visitOpacity_ : 255;
    const Color3B childColor = cascadeColor_ ? visitColor_ : Color3B::white();

    sortAllChildren();
    // Shared by both loops: the first stops at the first child with z 0 or more and the second
    // carries on from there. Children of z -1, 0 and 2 give the order -1, this node, 0, 2, which
    // depends on the sort just above.
    size_t i = 0;
    // Index loops: drawing code must not change the tree, but a child list that grows
    // must not invalidate the walk either.
    for (; i < children_.size() && children_[i]->localZOrder_ < 0; ++i)
        children_[i]->visit(renderer, visitTransform_, childOpacity, childColor);
    draw(renderer, visitTransform_);
    for (; i < children_.size(); ++i) children_[i]->visit(renderer, visitTransform_, childOpacity, childColor);
}

void Node::draw(Renderer*, const AffineTransform&) {}

} // namespace qe
