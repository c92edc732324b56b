/*
 * Keeps one element per target with its list of retained actions, steps them in update and drops
 * those that report they are done. elementOf_ finds a target's live element; elements_ owns the
 * elements and sets the stepping order. Removal goes in stages: an entry is nulled, tidy squeezes
 * out the nulls, an element left empty is marked removed, and compact moves it to the spares that
 * addAction draws on. While updating_ is set, tidy and compact wait, because update holds indices
 * into both vectors.
 */
#include "engine/scene/ActionManager.h"

#include "engine/scene/Action.h"
#include "engine/scene/Node.h"

#include <algorithm>

namespace qe {

ActionManager::~ActionManager() { removeAllActions(); }

// A null target gives null: addAction refuses one, so it is never a key.
ActionManager::Element* ActionManager::find(const Node* target) const
{
    auto it = elementOf_.find(target);
    return it == elementOf_.end() ? nullptr : it->second;
}

void ActionManager::markRemoved(Element& e)
{
    if (e.removed) return;
    e.removed = true;
    // The map entry goes now, though the element stays in elements_ until compact. If the target
    // gets a new action later in the same update, addAction finds nothing here and sets up another
    // element.
    if (auto it = elementOf_.find(e.target); it != elementOf_.end()) spareNodes_.push_back(elementOf_.extract(it));
    ++removedCount_;
}

void ActionManager::tidy(Element& e)
{
    e.untidy = false;
    // For example {A, null, C} becomes {A, C}, while {null} becomes empty and the element is
    // marked removed.
    e.actions.erase(std::remove(e.actions.begin(), e.actions.end(), nullptr), e.actions.end());
    if (e.actions.empty()) markRemoved(e);
}

void ActionManager::addAction(Action* action, Node* target, bool paused)
{
    if (!action || !target) return;
    Element* e = find(target);
    if (!e) {
        std::unique_ptr<Element> made;
        if (!spareElements_.empty()) {
            made = std::move(spareElements_.back());
            spareElements_.pop_back();
            // removeAllActionsFromTarget leaves nulls behind, so a spare may not be empty.
            // Clearing keeps the vector's capacity.
            made->actions.clear();
            made->target = target;
            made->paused = paused;
            made->removed = made->untidy = false;
        } else {
            made = std::make_unique<Element>(Element{target, {}, paused, false, false});
            made->actions.reserve(4);
        }
        elements_.push_back(std::move(made));
        e = elements_.back().get();
        // Map nodes are spared in markRemoved but elements only in compact, so the two pools can
        // differ in size and are checked separately. A key can be changed only while its node is
        // outside the map.
        if (!spareNodes_.empty()) {
            auto node = std::move(spareNodes_.back());
            spareNodes_.pop_back();
            node.key() = target;
            node.mapped() = e;
            elementOf_.insert(std::move(node));
        } else {
            elementOf_[target] = e;
        }
    }
    // An action already in the list is neither retained again nor restarted. For a target that has
    // an element, the paused argument is ignored.
    if (std::find(e->actions.begin(), e->actions.end(), action) != e->actions.end()) return;
    action->retain();
    e->actions.push_back(action);
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action)
{
    if (!action) return;
    Element* e = find(action->getOriginalTarget());
    if (!e) return;
    auto it = std::find(e->actions.begin(), e->actions.end(), action);
    if (it == e->actions.end()) return;
    *it = nullptr;
    // The slot is already null, so anything stop() calls back into no longer finds this action in
    // the list.
    action->stop();
    action->release();
    if (updating_) {
        if (!e->untidy) untidy_.push_back(e);
        e->untidy = true;
    } else {
        tidy(*e);
        compact(false);
    }
}

void ActionManager::removeActionByTag(int tag, Node* target)
{
    if (Element* e = find(target))
        for (Action* a : e->actions)
            if (a && a->getTag() == tag) {
                // Outside an update this may erase from the vector being walked, so the loop has
                // to end here; only the first match goes.
                removeAction(a);
                return;
            }
}

void ActionManager::removeAllActionsByTag(int tag, Node* target)
{
    Element* e = find(target);
    if (!e) return;
    bool any = false;
    for (size_t i = 0; i < e->actions.size(); ++i) {
        Action* a = e->actions[i];
        if (a && a->getTag() == tag) {
            e->actions[i] = nullptr;
            any = true;
            a->stop();
            a->release();
        }
    }
    if (!any) return;
    if (updating_) {
        if (!e->untidy) untidy_.push_back(e);
        e->untidy = true;
    } else {
        tidy(*e);
        compact(false);
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target)
{
    Element* e = find(target);
    if (!e) return;
    // Marked before any action stops, so an addAction called from stop() does not find this
    // element and append to the vector walked below.
    markRemoved(*e);
    for (Action*& a : e->actions) {
        if (!a) continue;
        Action* x = a;
        a = nullptr;
        x->stop();
        x->release();
    }
    if (!updating_) compact(false);
}

void ActionManager::removeAllActions()
{
    for (size_t i = 0; i < elements_.size(); ++i)
        if (!elements_[i]->removed) removeAllActionsFromTarget(elements_[i]->target);
    if (!updating_) compact(true);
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

// The flag lives on the element, so pausing a target without actions has no effect on actions
// added later.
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
    // Index loops: steps may add actions (and elements) or remove them; elements stay
    // where they are until the update is over.
    const size_t count = elements_.size();
    // The count is fixed, so elements added by a step wait for the next update. The inner loop
    // rereads its size, so an action added to the current target is stepped in this one.
    for (size_t i = 0; i < count; ++i) {
        Element& e = *elements_[i];
        if (e.removed || e.paused) continue;
        Node* target = e.target;
        target->retain();
        for (size_t j = 0; j < e.actions.size(); ++j) {
            Action* a = e.actions[j];
            if (!a) continue;
            a->retain();
            a->step(dt);
            // The step may have dropped this action (or every action of the target).
            if (!e.removed && e.actions[j] == a && a->isDone()) {
                e.actions[j] = nullptr;
                if (!e.untidy) untidy_.push_back(&e);
                e.untidy = true;
                a->stop();
                a->release();
            }
            a->release();
            if (e.removed || e.paused) break;
        }
        // This may destroy the node, so neither it nor its element is used afterwards.
        target->release();
    }
    // Cleared before the clean-up, since compact returns early while it is set.
    updating_ = false;
    for (size_t i = 0; i < untidy_.size(); ++i)
        if (!untidy_[i]->removed) tidy(*untidy_[i]);
    untidy_.clear();
    compact(true);
}

void ActionManager::compact(bool force)
{
    if (removedCount_ == 0) return;
    // Unforced, it waits for at least 64 removed that make up half the list: 64 of 100 are
    // compacted, 64 of 200 are not. This spreads the cost of the pass over many removals.
    if (!force && (removedCount_ < 64 || removedCount_ * 2 < elements_.size())) return;
    // An element that is gone may still be listed as untidy during an update.
    if (updating_) return;
    size_t kept = 0;
    for (size_t i = 0; i < elements_.size(); ++i) {
        if (elements_[i]->removed)
            spareElements_.push_back(std::move(elements_[i]));
        else
            elements_[kept++] = std::move(elements_[i]);
    }
    elements_.resize(kept);
    removedCount_ = 0;
}

} // namespace qe
