#pragma once

#include "engine/base/Math.h"
#include "engine/scene/Event.h"
#include "engine/scene/Touch.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qe {

class Node;

// Order of delivery: fixed priorities below 0 (lowest first), then scene-graph listeners
// with the node drawn on top first, then fixed priorities above 0. A scene-graph listener
// hears nothing while its node is not running in the running scene or is paused. Nodes
// remove their listeners when they die.
class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();

    // Retains the listener. A listener may be added only once.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // priority must not be 0 (that is the scene graph's place).
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* node, bool recursive = false);
    void removeAllEventListeners();
    void pauseEventListenersForTarget(Node* node, bool recursive = false);
    void resumeEventListenersForTarget(Node* node, bool recursive = false);
    bool isEnabled() const { return enabled_; }
    // Off during scene transitions.
    void setEnabled(bool on) { enabled_ = on; }
    size_t getListenerCount() const;

    // --- input from the host, in design units
    void handleTouchBegan(int id, Vec2 location);
    void handleTouchMoved(int id, Vec2 location);
    void handleTouchEnded(int id, Vec2 location);
    void handleTouchCancelled(int id, Vec2 location);
    void handleKey(const std::string& key, bool down);

    // Sees every key first, before any listener; returning true takes the key (no listener
    // hears it). For what stands above the scene graph, such as the keyboard focus.
    void setKeyInterceptor(std::function<bool(const std::string& key, bool down)> fn)
    {
        keyInterceptor_ = std::move(fn);
    }
    // Told of every touch that starts, before any listener.
    void setTouchObserver(std::function<void()> fn) { touchObserver_ = std::move(fn); }

    // Touches currently down (by id).
    const Touch* findTouch(int id) const;

private:
    enum class Phase { Began, Moved, Ended, Cancelled };
    // Scene-graph listeners have a node and priority 0; fixed ones no node.
    void registerListener(EventListener* listener, Node* node, int priority);
    void dispatchTouch(Phase phase, int id, Vec2 location);
    void collectOrdered(EventListener::Type type, std::vector<EventListener*>& out);
    void collectFixed(EventListener::Type type, bool below, std::vector<EventListener*>& out) const;
    bool isDeliverable(const EventListener* listener) const;
    // Calls fn with every listener of the node (and of the nodes under it).
    template <class Fn>
    void forEachOfTarget(Node* node, bool recursive, Fn fn);
    void releaseRemoved();

    std::vector<EventListener*> listeners_;                         // no order; each knows its index
    std::unordered_map<Node*, std::vector<EventListener*>> byNode_; // in order of adding
    std::vector<EventListener*> removed_;                           // released once no dispatch runs
    std::vector<EventListener*> ordered_;                           // scratch for one dispatch
    std::vector<Node*> walk_;                                       // scratch for the scene-graph walk
    std::vector<Touch*> touches_;
    std::function<bool(const std::string&, bool)> keyInterceptor_;
    std::function<void()> touchObserver_;
    uint64_t nextOrder_ = 0;
    int dispatching_ = 0;
    bool enabled_ = true;
};

} // namespace qe
