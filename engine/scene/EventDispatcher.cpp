#include "engine/scene/EventDispatcher.h"

#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include <algorithm>

namespace qe {

EventDispatcher::EventDispatcher()
{
    entries_.reserve(128);
    ordered_.reserve(128);
    walk_.reserve(256);
}

EventDispatcher::~EventDispatcher()
{
    removeAllEventListeners();
    compact();
    for (Touch* t : touches_) t->release();
}

EventDispatcher::Entry* EventDispatcher::findEntry(const EventListener* listener)
{
    for (Entry& e : entries_)
        if (e.listener == listener && !listener->removed_) return &e;
    return nullptr;
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node)
{
    if (!listener || !node) return;
    registerListener(listener, node, 0);
}

void EventDispatcher::registerListener(EventListener* listener, Node* node, int priority)
{
    if (listener->registered_) {
        log("EventDispatcher: a listener was added twice; clone it to use it again");
        return;
    }
    listener->retain();
    listener->registered_ = true;
    listener->removed_ = false;
    listener->node_ = node;
    listener->fixedPriority_ = priority;
    listener->order_ = nextOrder_++;
    entries_.push_back({listener, node && node->isPaused()});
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
    listener->node_ = nullptr;
    dirty_ = true;
    if (!dispatching_) compact();
}

namespace {

bool isUnder(const Node* node, const Node* root)
{
    for (const Node* n = node; n; n = n->getParent())
        if (n == root) return true;
    return false;
}

} // namespace

void EventDispatcher::removeEventListenersForTarget(Node* node, bool recursive)
{
    for (Entry& e : entries_) {
        EventListener* l = e.listener;
        if (l->removed_ || !l->node_) continue;
        if (l->node_ == node || (recursive && isUnder(l->node_, node))) removeEventListener(l);
    }
}

void EventDispatcher::removeAllEventListeners()
{
    for (Entry& e : entries_) removeEventListener(e.listener);
}

void EventDispatcher::pauseEventListenersForTarget(Node* node, bool recursive)
{
    for (Entry& e : entries_) {
        EventListener* l = e.listener;
        if (!l->removed_ && l->node_ && (l->node_ == node || (recursive && isUnder(l->node_, node))))
            e.paused = true;
    }
}

void EventDispatcher::resumeEventListenersForTarget(Node* node, bool recursive)
{
    for (Entry& e : entries_) {
        EventListener* l = e.listener;
        if (!l->removed_ && l->node_ && (l->node_ == node || (recursive && isUnder(l->node_, node))))
            e.paused = false;
    }
}

size_t EventDispatcher::getListenerCount() const
{
    size_t n = 0;
    for (const Entry& e : entries_) n += e.listener->removed_ ? 0 : 1;
    return n;
}

void EventDispatcher::compact()
{
    if (!dirty_) return;
    auto end = std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) {
        if (!e.listener->removed_) return false;
        e.listener->release();
        return true;
    });
    entries_.erase(end, entries_.end());
    dirty_ = false;
}

bool EventDispatcher::isDeliverable(const EventListener* listener) const
{
    if (listener->removed_ || !listener->enabled_) return false;
    Node* node = listener->node_;
    if (!node) return true;
    for (const Entry& e : entries_)
        if (e.listener == listener && e.paused) return false;
    if (!node->isRunning() || node->isPaused()) return false;
    Scene* running = Director::getInstance()->getRunningScene();
    return running && node->getScene() == running;
}

// Fills `out` with the listeners of one type in delivery order.
void EventDispatcher::collectOrdered(EventListener::Type type, std::vector<EventListener*>& out)
{
    out.clear();
    // Fixed priorities below 0.
    size_t firstFixed = out.size();
    for (Entry& e : entries_)
        if (e.listener->type_ == type && !e.listener->node_ && e.listener->fixedPriority_ < 0)
            out.push_back(e.listener);
    std::stable_sort(out.begin() + long(firstFixed), out.end(),
                     [](const EventListener* a, const EventListener* b) { return a->fixedPriority_ < b->fixedPriority_; });

    // Scene graph: walk the running scene in drawing order, then take the nodes backwards
    // so that what is drawn on top comes first.
    if (Scene* scene = Director::getInstance()->getRunningScene()) {
        walk_.clear();
        // Iterative in-order walk: negative z children, node, the rest.
        struct Item {
            Node* node;
            bool expanded;
        };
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
            size_t split = 0;
            while (split < kids.size() && kids[split]->getLocalZOrder() < 0) ++split;
            for (size_t i = kids.size(); i > split; --i) stack.push_back({kids[i - 1], false});
            stack.push_back({it.node, true});
            for (size_t i = split; i > 0; --i) stack.push_back({kids[i - 1], false});
        }
        const size_t sceneStart = out.size();
        for (auto n = walk_.rbegin(); n != walk_.rend(); ++n) {
            const size_t before = out.size();
            for (Entry& e : entries_)
                if (e.listener->type_ == type && e.listener->node_ == *n) out.push_back(e.listener);
            // Several listeners on one node: the later added goes first, as if on top.
            std::reverse(out.begin() + long(before), out.end());
        }
        (void)sceneStart;
    }

    firstFixed = out.size();
    for (Entry& e : entries_)
        if (e.listener->type_ == type && !e.listener->node_ && e.listener->fixedPriority_ > 0)
            out.push_back(e.listener);
    std::stable_sort(out.begin() + long(firstFixed), out.end(),
                     [](const EventListener* a, const EventListener* b) { return a->fixedPriority_ < b->fixedPriority_; });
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

void EventDispatcher::dispatchTouch(Phase phase, int id, Vec2 location)
{
    Touch* touch = nullptr;
    size_t touchIndex = 0;
    for (size_t i = 0; i < touches_.size(); ++i)
        if (touches_[i]->getId() == id) {
            touch = touches_[i];
            touchIndex = i;
        }
    if (phase == Phase::Began) {
        if (touch) {
            // A second "down" for a finger that is down: end the old one first.
            dispatchTouch(Phase::Cancelled, id, touch->getLocation());
            touch = nullptr;
        }
        touch = new Touch();
        touch->begin(id, location);
        touchIndex = touches_.size();
        touches_.push_back(touch);
    } else {
        if (!touch) return; // a move or end without a down
        touch->moveTo(location);
    }
    touch->retain();

    if (enabled_) {
        ++dispatching_;
        // A handler that feeds another event in (nested dispatch) gets its own list.
        std::vector<EventListener*> nested;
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
                if (claimed && !l->removed_) l->claimed_.push_back(id);
                const bool swallow = claimed && l->swallow_;
                l->release();
                if (swallow || event.isStopped()) break;
            } else {
                if (!l->hasClaimed(id)) continue;
                const bool last = phase == Phase::Ended || phase == Phase::Cancelled;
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
                const bool swallow = l->swallow_;
                l->release();
                if (swallow || event.isStopped()) break;
            }
        }
        --dispatching_;
        if (!dispatching_) compact();
    }

    if (phase == Phase::Ended || phase == Phase::Cancelled) {
        for (size_t i = 0; i < touches_.size(); ++i)
            if (touches_[i] == touch) {
                touches_.erase(touches_.begin() + long(i));
                touch->release();
                break;
            }
    }
    (void)touchIndex;
    touch->release();
}

void EventDispatcher::handleKey(const std::string& key, bool down)
{
    if (!enabled_) return;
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
        if (event.isStopped()) break;
    }
    --dispatching_;
    if (!dispatching_) compact();
}

} // namespace qe
