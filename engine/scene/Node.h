#pragma once

#include "engine/base/Math.h"
#include "engine/base/Ref.h"
#include "engine/render/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qe {

class Action;
class ActionManager;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;

// A point in the scene graph. Children are kept ordered by z-order, then by the order in
// which they were added (or last re-ordered). Transforms: position is in the parent's
// space, the anchor point (0..1 of the content size) is the pivot of rotation and scale,
// rotation is in degrees and clockwise.
class Node : public Ref {
public:
    static constexpr int kInvalidTag = -1;

    static Node* create();
    Node();
    ~Node() override;
    virtual bool init() { return true; }

    // Names this kind of node in traces and debug output.
    virtual const char* getTraceName() const { return "Node"; }
    virtual std::string getDescription() const;

    // --- tree
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    template <class T>
    T getChildByTag(int tag) const
    {
        return dynamic_cast<T>(getChildByTag(tag));
    }
    template <class T>
    T getChildByName(const std::string& name) const
    {
        return dynamic_cast<T>(getChildByName(name));
    }
    // Sorted in drawing order (z-order, then arrival).
    const std::vector<Node*>& getChildren() const;
    size_t getChildrenCount() const { return children_.size(); }
    Node* getParent() const { return parent_; }
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    // The scene this node is in, or nullptr.
    Scene* getScene() const;

    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }

    int getLocalZOrder() const { return localZOrder_; }
    virtual void setLocalZOrder(int z);
    void reorderChild(Node* child, int localZOrder);
    // Breaks z-order ties: larger means added (or re-ordered) later.
    uint32_t getOrderOfArrival() const { return orderOfArrival_; }

    // --- geometry
    const Vec2& getPosition() const { return position_; }
    virtual void setPosition(const Vec2& p);
    void setPosition(float x, float y) { setPosition(Vec2{x, y}); }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(Vec2{x, position_.y}); }
    void setPositionY(float y) { setPosition(Vec2{position_.x, y}); }

    const Vec2& getAnchorPoint() const { return anchorPoint_; }
    virtual void setAnchorPoint(const Vec2& anchor);
    Vec2 getAnchorPointInPoints() const
    {
        const Size& size = getContentSize();
        return {anchorPoint_.x * size.width, anchorPoint_.y * size.height};
    }
    // When set, position places the lower-left corner (as for layers and scenes),
    // while rotation and scale still pivot on the anchor point.
    bool isIgnoreAnchorPointForPosition() const { return ignoreAnchorForPosition_; }
    void setIgnoreAnchorPointForPosition(bool ignore);

    virtual const Size& getContentSize() const { return contentSize_; }
    virtual void setContentSize(const Size& size);

    float getScale() const { return scaleX_; }
    void setScale(float s)
    {
        setScaleX(s);
        setScaleY(s);
    }
    void setScale(float sx, float sy)
    {
        setScaleX(sx);
        setScaleY(sy);
    }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    virtual void setScaleX(float s);
    virtual void setScaleY(float s);

    // Degrees, clockwise. X and Y differ only when set apart (a skewing rotation).
    float getRotation() const { return rotationX_; }
    virtual void setRotation(float degrees);
    float getRotationSkewX() const { return rotationX_; }
    float getRotationSkewY() const { return rotationY_; }
    void setRotationSkewX(float degrees);
    void setRotationSkewY(float degrees);

    bool isVisible() const { return visible_; }
    virtual void setVisible(bool visible) { visible_ = visible; }

    // --- colour
    uint8_t getOpacity() const { return opacity_; }
    virtual void setOpacity(uint8_t opacity) { opacity_ = opacity; }
    // Opacity after the parents' (when they cascade).
    uint8_t getDisplayedOpacity() const;
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    void setCascadeOpacityEnabled(bool on) { cascadeOpacity_ = on; }
    const Color3B& getColor() const { return color_; }
    virtual void setColor(const Color3B& color) { color_ = color; }
    Color3B getDisplayedColor() const;
    bool isCascadeColorEnabled() const { return cascadeColor_; }
    void setCascadeColorEnabled(bool on) { cascadeColor_ = on; }

    // --- user data
    void* getUserData() const { return userData_; }
    void setUserData(void* data) { userData_ = data; }
    Ref* getUserObject() const { return userObject_; }
    // Retained while set.
    void setUserObject(Ref* object);

    // --- transforms
    const AffineTransform& getNodeToParentTransform() const;
    AffineTransform getParentToNodeTransform() const { return getNodeToParentTransform().inverted(); }
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const { return getNodeToWorldTransform().inverted(); }
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    // Relative to the anchor point instead of the lower-left corner.
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    // The content rectangle in the parent's space.
    Rect getBoundingBox() const;

    // --- life cycle
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    bool isRunning() const { return running_; }
    // Stops actions and schedules, here and in every child.
    virtual void cleanup();

    // --- scheduling (through the director's scheduler)
    virtual void update(float dt);
    void scheduleUpdate() { scheduleUpdateWithPriority(0); }
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    void schedule(ScheduleFn fn) { schedule(fn, 0.f); }
    void schedule(ScheduleFn fn, float interval);
    // Fires 1 + repeat times: first after `delay` (or `interval` when delay is 0).
    void schedule(ScheduleFn fn, float interval, unsigned repeat, float delay);
    void scheduleOnce(ScheduleFn fn, float delay);
    void unschedule(ScheduleFn fn);
    bool isScheduled(ScheduleFn fn) const;
    // Lambda timers, named by key.
    void schedule(const std::function<void(float)>& callback, float interval, const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval, unsigned repeat, float delay,
                  const std::string& key);
    void scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();

    // --- actions
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // Pauses this node's actions, schedules and touch listeners (not its children's).
    virtual void pause();
    virtual void resume();
    bool isPaused() const { return paused_; }

    // --- drawing
    // Draws this node and its children: negative z first, then itself, then the rest.
    virtual void visit(Renderer* renderer, const AffineTransform& parentTransform, uint8_t parentOpacity,
                       Color3B parentColor);
    virtual void draw(Renderer* renderer, const AffineTransform& worldTransform);
    // The world transform and cascaded colour of the node in the current visit.
    const AffineTransform& getVisitTransform() const { return visitTransform_; }
    uint8_t getVisitOpacity() const { return visitOpacity_; }
    Color3B getVisitColor() const { return visitColor_; }
    // Sorts now what setLocalZOrder/reorderChild left unsorted.
    void sortAllChildren() const;

    Scheduler* getScheduler() const { return scheduler_; }
    ActionManager* getActionManager() const { return actionManager_; }
    EventDispatcher* getEventDispatcher() const { return eventDispatcher_; }

protected:
    // Subclasses override to learn that the transform or size changed.
    virtual void onTransformChanged() {}
    void markTransformDirty()
    {
        transformDirty_ = true;
        onTransformChanged();
    }
    void insertChild(Node* child, int z);
    static constexpr size_t kNoIndex = size_t(-1);
    size_t indexOfChild(const Node* child) const;
    void detachChild(Node* child, size_t index, bool cleanup);

    Vec2 position_;
    Vec2 anchorPoint_;
    Size contentSize_;
    float scaleX_ = 1.f, scaleY_ = 1.f;
    float rotationX_ = 0.f, rotationY_ = 0.f;
    bool ignoreAnchorForPosition_ = false;
    bool visible_ = true;
    uint8_t opacity_ = 255;
    bool cascadeOpacity_ = true;
    Color3B color_;
    bool cascadeColor_ = false;

    AffineTransform visitTransform_;
    uint8_t visitOpacity_ = 255;
    Color3B visitColor_;

    mutable std::vector<Node*> children_;
    mutable bool reorderDirty_ = false;
    Node* parent_ = nullptr;
    int tag_ = kInvalidTag;
    std::string name_;
    int localZOrder_ = 0;
    uint32_t orderOfArrival_ = 0;
    void* userData_ = nullptr;
    Ref* userObject_ = nullptr;
    bool running_ = false;
    // Past onEnterTransitionDidFinish (and not yet leaving): children added now hear of it at once.
    bool transitionDone_ = false;
    bool paused_ = false;
    mutable AffineTransform transform_;
    mutable bool transformDirty_ = true;

    Scheduler* scheduler_;
    ActionManager* actionManager_;
    EventDispatcher* eventDispatcher_;
};

} // namespace qe
