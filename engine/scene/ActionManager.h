#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qe {

class Action;
class Node;

// Runs every node's actions; the director schedules its update first in each frame.
// Actions are retained while they run; the target is retained while its actions step, so
// an action may remove (even destroy) its own node.
class ActionManager {
public:
    ActionManager() = default;
    ~ActionManager();

    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    void removeAllActionsFromTarget(Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    void update(float dt);

private:
    struct Element {
        Node* target;
        std::vector<Action*> actions; // null = removed during a step
        bool paused;
        bool removed;
        bool untidy; // holds nulls
    };
    Element* find(const Node* target) const;
    // Drops the nulls; an element left without actions goes.
    void tidy(Element& e);
    void markRemoved(Element& e);
    // Removed elements stay, skipped, until the end of an update (or until they are many):
    // a removal costs the same however many targets there are.
    void compact(bool force);

    std::vector<std::unique_ptr<Element>> elements_;
    std::unordered_map<const Node*, Element*> elementOf_; // live elements
    // Elements and map nodes whose targets' actions ended, kept for the next target: a
    // button that scales on every press must not allocate for it.
    std::vector<std::unique_ptr<Element>> spareElements_;
    std::vector<std::unordered_map<const Node*, Element*>::node_type> spareNodes_;
    std::vector<Element*> untidy_;
    size_t removedCount_ = 0;
    bool updating_ = false;
};

} // namespace qe
