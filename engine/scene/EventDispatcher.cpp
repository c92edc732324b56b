/*
 * Holds the registered listeners and delivers touches and keys to them in priority order.
 * listeners_ has every registered listener, and byNode_ groups the scene-graph ones by node. Each
 * dispatch takes a snapshot of the order through collectOrdered, then asks isDeliverable just
 * before a call, because an earlier handler may have changed the answer. Handlers may add or
 * remove listeners and feed in further events: dispatching_ counts the nesting, and references to
 * listeners removed meanwhile wait in removed_ until the outermost dispatch ends.
 */
#include "engine/scene/EventDispatcher.h"

#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include <algorithm>

namespace qe {

EventDispatcher::EventDispatcher()
{
    listeners_.reserve(128);
    ordered_.reserve(128);
    walk_.reserve(256);
}

EventDispatcher::~EventDispatcher()
{
    removeAllEventListeners();
    releaseRemoved();
    for (Touch* t : touches_) t->release();
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node)
{
    if (!listener || !node) return;
    registerListener(listener, node, 0);
}

// The listener is retained but the node is not, so the node must have its listeners removed before
// it dies. A listener that was removed may be registered again and gets a new place in the order.
void EventDispatcher::registerListener(EventListener* listener, Node* node, int priority)
{
    if (listener->registered_) {
        log("EventDispatcher: a listener was added twice; clone it to use it again");
        return;
    }
    listener->retain();
    listener->registered_ = true;
    listener->removed_ = false;
    // Starts from the node's present state; afterwards the pause and resume calls for the target
    // change the flag.
    listener->paused_ = node && node->isPaused();
    listener->node_ = node;
    listener->fixedPriority_ = priority;
    listener->order_ = nextOrder_++;
    listener->index_ = listeners_.size();
    listeners_.push_back(listener);
    if (node) byNode_[node].push_back(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority)
{
    if (!listener) return;
    if (priority == 0) {
        log("EventDispatcher: fixed priority 0 belongs to the scene graph; listener not added");
        return;
    }
    registerListener(listener, nullptr, priority);
}

void EventDispatcher::removeEventListener(EventListener* listener)
{
    if (!listener || !listener->registered_ || listener->removed_) return;
    listener->removed_ = true;
    listener->registered_ = false;
    if (Node* node = listener->node_) {
        auto it = byNode_.find(node);
        if (it != byNode_.end()) {
            std::vector<EventListener*>& mine = it->second;
            mine.erase(std::find(mine.begin(), mine.end(), listener));
            // No entry is left empty, so collectOrdered can skip the scene walk when byNode_ is
            // empty.
            if (mine.empty()) byNode_.erase(it);
        }
    }
    listener->node_ = nullptr;
    // Out of the list at once (the last one takes its place); the reference goes only
    // when no dispatch holds the listener in its order.
    const size_t i = listener->index_;
    // With five listeners, removing index 1 moves the one at index 4 into slot 1 and updates its
    // index. If the listener is itself the last, the two assignments change nothing. The order of
    // listeners_ is lost, which is why collectFixed sorts by order_.
    listeners_[i] = listeners_.back();
    listeners_[i]->index_ = i;
    listeners_.pop_back();
    if (dispatching_) {
        removed_.push_back(listener);
    } else {
        // May destroy the listener, so it comes last.
        listener->release();
    }
}

template <class Fn>
void EventDispatcher::forEachOfTarget(Node* node, bool recursive, Fn fn)
{
    if (!node) return;
    if (auto it = byNode_.find(node); it != byNode_.end()) {
        // A copy: fn may remove listeners (and a release destroy nodes that remove more).
        const std::vector<EventListener*> mine = it->second;
        for (EventListener* l : mine) fn(l);
    }
    if (!recursive) return;
    for (Node* child : node->getChildren()) forEachOfTarget(child, true, fn);
}

void EventDispatcher::removeEventListenersForTarget(Node* node, bool recursive)
{
    forEachOfTarget(node, recursive, [this](EventListener* l) { removeEventListener(l); });
}

// Taking the last one each time needs no iterator that a removal could invalidate.
void EventDispatcher::removeAllEventListeners()
{
    while (!listeners_.empty()) removeEventListener(listeners_.back());
}

// Sets a flag on each listener, apart from the node's own paused state; isDeliverable requires
// both to be clear.
void EventDispatcher::pauseEventListenersForTarget(Node* node, bool recursive)
{
    forEachOfTarget(node, recursive, [](EventListener* l) { l->paused_ = true; });
}

void EventDispatcher::resumeEventListenersForTarget(Node* node, bool recursive)
{
    forEachOfTarget(node, recursive, [](EventListener* l) { l->paused_ = false; });
}

size_t EventDispatcher::getListenerCount() const { return listeners_.size(); }

void EventDispatcher::releaseRemoved()
{
    // Swapped out first: a release may destroy a node, which removes more listeners.
    std::vector<EventListener*> gone;
    gone.swap(removed_);
    for (EventListener* l : gone) l->release();
}

bool EventDispatcher::isDeliverable(const EventListener* listener) const
{
    // removed_ has to be tested before the node: removal clears node_, and a null node would
    // otherwise pass as a fixed-priority listener.
    if (listener->removed_ || !listener->enabled_) return false;
    Node* node = listener->node_;
    // Fixed-priority listeners do not depend on a scene, so they hear events even when none is
    // running.
    if (!node) return true;
    if (listener->paused_ || !node->isRunning() || node->isPaused()) return false;
    Scene* running = Director::getInstance()->getRunningScene();
    return running && node->getScene() == running;
}

// Fixed-priority listeners of one type below (or above) 0, lowest first, in order of adding.
void EventDispatcher::collectFixed(EventListener::Type type, bool below, std::vector<EventListener*>& out) const
{
    // Entries already in out keep their places; only those appended here are sorted.
    const size_t first = out.size();
    for (EventListener* l : listeners_)
        if (l->type_ == type && !l->node_ && (below ? l->fixedPriority_ < 0 : l->fixedPriority_ > 0)) out.push_back(l);
    // order_ differs for each registration, so ties are settled and an unstable sort will do.
    // Priorities 5, 1, 5 in order of adding come out as 1, first 5, second 5.
    std::sort(out.begin() + long(first), out.end(), [](const EventListener* a, const EventListener* b) {
        return a->fixedPriority_ != b->fixedPriority_ ? a->fixedPriority_ < b->fixedPriority_ : a->order_ < b->order_;
    });
}

// Fills `out` with the listeners of one type in delivery order.
void EventDispatcher::collectOrdered(EventListener::Type type, std::vector<EventListener*>& out)
{
    out.clear();
    collectFixed(type, true, out);

    // Scene graph: walk the running scene in drawing order, then take the nodes backwards
    // so that what is drawn on top comes first.
    Scene* scene = Director::getInstance()->getRunningScene();
    if (scene && !byNode_.empty()) {
        walk_.clear();
        // Iterative in-order walk: negative z children, node, the rest.
        struct Item {
            Node* node;
            // Set when the node's children are already on the stack, so the next pop records the
            // node itself.
            bool expanded;
        };
        // Kept between calls to reuse its memory. No handler runs during the walk, so a nested
        // dispatch cannot find it, or walk_, half used.
        static thread_local std::vector<Item> stack;
        stack.clear();
        stack.push_back({scene, false});
        while (!stack.empty()) {
            Item it = stack.back();
            stack.pop_back();
            if (it.expanded) {
                walk_.push_back(it.node);
                continue;
            }
            const std::vector<Node*>& kids = it.node->getChildren();
            // Counts only the leading children with negative z, so it relies on the children being
            // sorted by z.
            size_t split = 0;
            while (split < kids.size() && kids[split]->getLocalZOrder() < 0) ++split;
            // Pushed in reverse, since the stack gives back the last one first. For children A (z
            // -1), B (0) and C (2) of node N the pushes are C, B, N, A. walk_ then reads A, N, B,
            // C, and listeners are taken as C, B, N, A.
            for (size_t i = kids.size(); i > split; --i) stack.push_back({kids[i - 1], false});
            stack.push_back({it.node, true});
            for (size_t i = split; i > 0; --i) stack.push_back({kids[i - 1], false});
        }
        for (auto n = walk_.rbegin(); n != walk_.rend(); ++n) {
            auto found = byNode_.find(*n);
            if (found == byNode_.end()) continue;
            // Several listeners on one node: the later added goes first, as if on top.
            const std::vector<EventListener*>& mine = found->second;
            for (auto l = mine.rbegin(); l != mine.rend(); ++l)
                if ((*l)->type_ == type) out.push_back(*l);
        }
    }

    collectFixed(type, false, out);
}

const Touch* EventDispatcher::findTouch(int id) const
{
    for (const Touch* t : touches_)
        if (t->getId() == id) return t;
    return nullptr;
}

void EventDispatcher::handleTouchBegan(int id, Vec2 location) { dispatchTouch(Phase::Began, id, location); }
void EventDispatcher::handleTouchMoved(int id, Vec2 location) { dispatchTouch(Phase::Moved, id, location); }
void EventDispatcher::handleTouchEnded(int id, Vec2 location) { dispatchTouch(Phase::Ended, id, location); }
void EventDispatcher::handleTouchCancelled(int id, Vec2 location) { dispatchTouch(Phase::Cancelled, id, location); }

// Began creates the touch and offers it down the order; the later phases go only to listeners that
// claimed it. The touch is tracked even while the dispatcher is disabled, so its moves and end
// still find it.
void EventDispatcher::dispatchTouch(Phase phase, int id, Vec2 location)
{
    Touch* touch = nullptr;
    for (Touch* t : touches_)
        if (t->getId() == id) touch = t;
    if (phase == Phase::Began) {
        if (enabled_ && touchObserver_) touchObserver_();
        if (touch) {
            // A second "down" for a finger that is down: end the old one first.
            dispatchTouch(Phase::Cancelled, id, touch->getLocation());
            // The nested cancel has dropped the old touch from touches_ and released it, so the
            // pointer must not be used again.
            touch = nullptr;
        }
        // The reference from new belongs to touches_ and is given up when the touch ends or is
        // cancelled.
        touch = new Touch();
        touch->begin(id, location);
        touches_.push_back(touch);
    } else {
        if (!touch) return; // a move or end without a down
        touch->moveTo(location);
    }
    // Keeps the touch alive to the end of this call, even if a handler feeds in an event that ends
    // it.
    touch->retain();

    if (enabled_) {
        ++dispatching_;
        // A handler that feeds another event in (nested dispatch) gets its own list.
        std::vector<EventListener*> nested;
        // ordered_ serves touches and keys alike, so a key fed in from a touch handler counts as
        // nested too. Refilling ordered_ there would change the list the outer loop is walking.
        std::vector<EventListener*>& order = dispatching_ == 1 ? ordered_ : nested;
        collectOrdered(EventListener::Type::TouchOneByOne, order);
        Event event(Event::Type::Touch);
        for (size_t i = 0; i < order.size(); ++i) {
            auto* l = static_cast<EventListenerTouchOneByOne*>(order[i]);
            if (phase == Phase::Began) {
                if (!isDeliverable(l) || !l->onTouchBegan) continue;
                event.reset();
                event.setCurrentTarget(l->node_);
                l->retain();
                const bool claimed = l->onTouchBegan(touch, &event);
                // A listener that removed itself in its handler records no claim, yet its return
                // value still counts for swallowing below.
                if (claimed && !l->removed_) l->claimed_.push_back(id);
                const bool swallow = claimed && l->swallow_;
                l->release();
                // If A claims without swallowing and B below it claims with swallowing, C under
                // them is not asked. A handler can also stop the event without claiming it.
                if (swallow || event.isStopped()) break;
            } else {
                if (!l->hasClaimed(id)) continue;
                const bool last = phase == Phase::Ended || phase == Phase::Cancelled;
                // The claim is dropped before the handler runs, so an event for the same touch fed
                // in from there does not find it. The erase relies on the hasClaimed test above,
                // since the id must be present.
                if (last) l->claimed_.erase(std::find(l->claimed_.begin(), l->claimed_.end(), id));
                // A claimant whose node was paused or left the scene meanwhile hears
                // nothing more of the touch, except a cancel.
                const bool deliverable = isDeliverable(l);
                event.reset();
                event.setCurrentTarget(l->node_);
                l->retain();
                if (phase == Phase::Moved) {
                    if (deliverable && l->onTouchMoved) l->onTouchMoved(touch, &event);
                } else if (phase == Phase::Ended) {
                    if (deliverable && l->onTouchEnded) l->onTouchEnded(touch, &event);
                } else if (l->onTouchCancelled && !l->removed_) {
                    l->onTouchCancelled(touch, &event);
                }
                // Read even when nothing was delivered, so a paused claimant that swallows still
                // ends the loop.
                const bool swallow = l->swallow_;
                l->release();
                if (swallow || event.isStopped()) break;
            }
        }
        --dispatching_;
        // An outer dispatch may still have removed listeners in its list, so only the outermost
        // one lets them go.
        if (!dispatching_) releaseRemoved();
    }

    if (phase == Phase::Ended || phase == Phase::Cancelled) {
        // Looks for this very object rather than its id, because a handler may already have ended
        // this touch and begun another with the same id. If it is gone, nothing is released twice.
        for (size_t i = 0; i < touches_.size(); ++i)
            if (touches_[i] == touch) {
                touches_.erase(touches_.begin() + long(i));
                touch->release();
                break;
            }
    }
    touch->release();
}

// While disabled, not even the interceptor sees the key. Nothing is claimed as with touches: press
// and release are delivered independently, each to whichever listeners are deliverable at that
// moment.
void EventDispatcher::handleKey(const std::string& key, bool down)
{
    if (!enabled_) return;
    // Runs before dispatching_ is raised, so it is not itself counted as a dispatch.
    if (keyInterceptor_ && keyInterceptor_(key, down)) return;
    ++dispatching_;
    std::vector<EventListener*> nested;
    std::vector<EventListener*>& order = dispatching_ == 1 ? ordered_ : nested;
    collectOrdered(EventListener::Type::Keyboard, order);
    Event event(Event::Type::Keyboard);
    for (size_t i = 0; i < order.size(); ++i) {
        auto* l = static_cast<EventListenerKeyboard*>(order[i]);
        if (!isDeliverable(l)) continue;
        event.reset();
        event.setCurrentTarget(l->node_);
        l->retain();
        if (down && l->onKeyPressed) l->onKeyPressed(key, &event);
        if (!down && l->onKeyReleased) l->onKeyReleased(key, &event);
        l->release();
        // Only stopPropagation ends the delivery; having handled the key does not keep it from
        // later listeners.
        if (event.isStopped()) break;
    }
    --dispatching_;
    if (!dispatching_) releaseRemoved();
}

} // namespace qe
