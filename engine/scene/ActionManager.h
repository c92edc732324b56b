#pragma once

#include <cstddef>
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
    };
    Element* find(const Node* target);
    const Element* find(const Node* target) const;
    void compact();

    std::vector<Element> elements_;
    bool updating_ = false;
    bool dirty_ = false;
};

} // namespace qe
