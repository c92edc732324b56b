#pragma once

#include <string>

#include "engine/base/Math.h"

namespace qe {
class ControlButton;
class Node;
} // namespace qe

// Reading the screen as a player does: what is shown, and where.

// The first node of type T under `root` (depth first, `root` included) that is running.
template <class T>
T* BotFind(qe::Node* root);

qe::Node* BotRunningScene();
// The button under `root` that is on screen, can be pressed and reads `title`.
qe::ControlButton* BotButton(qe::Node* root, const std::string& title);
// Whether a player could press it now: running, enabled and shown with all its parents.
bool BotPressable(const qe::ControlButton* button);
// Where a finger presses `node`: the middle of its content, in design units.
qe::Vec2 BotCentre(const qe::Node* node);

#include "engine/scene/Node.h"

template <class T>
T* BotFind(qe::Node* root)
{
    if (!root || !root->isRunning()) return nullptr;
    if (T* t = dynamic_cast<T*>(root)) return t;
    for (qe::Node* child : root->getChildren())
        if (T* t = BotFind<T>(child)) return t;
    return nullptr;
}
