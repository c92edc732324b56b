#include "engine/scene/ActionManager.h"

#include "engine/scene/Action.h"
#include "engine/scene/Node.h"

#include <algorithm>

namespace qe {

ActionManager::~ActionManager() { removeAllActions(); }

ActionManager::Element* ActionManager::find(const Node* target)
{
    for (Element& e : elements_)
        if (e.target == target && !e.removed) return &e;
    return nullptr;
}

const ActionManager::Element* ActionManager::find(const Node* target) const
{
    return const_cast<ActionManager*>(this)->find(target);
}

void ActionManager::addAction(Action* action, Node* target, bool paused)
{
    if (!action || !target) return;
    Element* e = find(target);
    if (!e) {
        elements_.push_back(Element{target, {}, paused, false});
        e = &elements_.back();
        e->actions.reserve(4);
    }
    if (std::find(e->actions.begin(), e->actions.end(), action) != e->actions.end()) return;
    action->retain();
    e->actions.push_back(action);
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action)
{
    if (!action) return;
    for (Element& e : elements_) {
        if (e.removed) continue;
        for (Action*& a : e.actions)
            if (a == action) {
                a = nullptr;
                dirty_ = true;
                action->stop();
                action->release();
                if (!updating_) compact();
                return;
            }
    }
}

void ActionManager::removeActionByTag(int tag, Node* target)
{
    if (Element* e = find(target))
        for (Action* a : e->actions)
            if (a && a->getTag() == tag) {
                removeAction(a);
                return;
            }
}

void ActionManager::removeAllActionsByTag(int tag, Node* target)
{
    Element* e = find(target);
    if (!e) return;
    for (size_t i = 0; i < e->actions.size(); ++i) {
        Action* a = e->actions[i];
        if (a && a->getTag() == tag) {
            e->actions[i] = nullptr;
            dirty_ = true;
            a->stop();
            a->release();
        }
    }
    if (!updating_) compact();
}

void ActionManager::removeAllActionsFromTarget(Node* target)
{
    for (Element& e : elements_) {
        if (e.target != target || e.removed) continue;
        e.removed = true;
        dirty_ = true;
        for (Action*& a : e.actions) {
            if (!a) continue;
            Action* x = a;
            a = nullptr;
            x->stop();
            x->release();
        }
    }
    if (!updating_) compact();
}

void ActionManager::removeAllActions()
{
    for (size_t i = 0; i < elements_.size(); ++i)
        if (!elements_[i].removed) removeAllActionsFromTarget(elements_[i].target);
    if (!updating_) compact();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const
{
    if (const Element* e = find(target))
        for (Action* a : e->actions)
            if (a && a->getTag() == tag) return a;
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const
{
    size_t n = 0;
    if (const Element* e = find(target))
        for (Action* a : e->actions) n += a ? 1 : 0;
    return n;
}

void ActionManager::pauseTarget(Node* target)
{
    if (Element* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target)
{
    if (Element* e = find(target)) e->paused = false;
}

void ActionManager::update(float dt)
{
    updating_ = true;
    // Index loops: steps may add actions (and elements) or remove them.
    const size_t count = elements_.size();
    for (size_t i = 0; i < count; ++i) {
        if (elements_[i].removed || elements_[i].paused) continue;
        Node* target = elements_[i].target;
        target->retain();
        for (size_t j = 0; j < elements_[i].actions.size(); ++j) {
            Action* a = elements_[i].actions[j];
            if (!a) continue;
            a->retain();
            a->step(dt);
            // The element may have moved (new elements) or dropped this action.
            Element& e = elements_[i];
            if (!e.removed && j < e.actions.size() && e.actions[j] == a && a->isDone()) {
                e.actions[j] = nullptr;
                dirty_ = true;
                a->stop();
                a->release();
            }
            a->release();
            if (elements_[i].removed || elements_[i].paused) break;
        }
        target->release();
    }
    updating_ = false;
    compact();
}

void ActionManager::compact()
{
    if (!dirty_) return;
    for (Element& e : elements_) {
        e.actions.erase(std::remove(e.actions.begin(), e.actions.end(), nullptr), e.actions.end());
        if (e.actions.empty()) e.removed = true;
    }
    elements_.erase(std::remove_if(elements_.begin(), elements_.end(), [](const Element& e) { return e.removed; }),
                    elements_.end());
    dirty_ = false;
}

} // namespace qe
