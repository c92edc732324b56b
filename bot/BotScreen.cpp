/*
 * Finds a button by its title in the node tree, tests that it can be pressed and gives the world
 * point of a node's middle to press.
 */
#include "BotScreen.h"

#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/ui/ControlButton.h"

qe::Node* BotRunningScene() { return qe::Director::getInstance()->getRunningScene(); }

bool BotPressable(const qe::ControlButton* button)
{
    return button && button->isRunning() && button->isEnabled() && button->hasVisibleParents();
}

qe::ControlButton* BotButton(qe::Node* root, const std::string& title)
{
    // A stopped or hidden node closes its whole branch, while a button that fails the tests below
    // still has its children searched.
    if (!root || !root->isRunning() || !root->isVisible()) return nullptr;
    if (auto* b = dynamic_cast<qe::ControlButton*>(root)) {
        if (b->getTitleForState(qe::Control::State::Normal) == title && BotPressable(b)) return b;
    }
    for (qe::Node* child : root->getChildren())
        if (qe::ControlButton* b = BotButton(child, title)) return b;
    return nullptr;
}

qe::Vec2 BotCentre(const qe::Node* node)
{
    const qe::Size size = node->getContentSize();
    return node->convertToWorldSpace(qe::Vec2(size.width * 0.5f, size.height * 0.5f));
}
