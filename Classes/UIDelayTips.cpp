#include "UIDelayTips.h"

#include "engine/scene/Label.h"
#include "engine/scene/Node.h"
#include "engine/ui/AnimationManager.h"
#include "engine/ui/LayoutReader.h"

#include "AppDelegate.h"

namespace {
constexpr int kTipsLabelTag = 8765;
}

bool CUIDelayTips::Show(qe::Node* parent, const char* text)
{
    if (!parent) return false;
    qe::LayoutReader* reader = qe::LayoutReader::create();
    reader->setRootPath("ress/ui/");
    qe::Node* bubble = reader->readNodeGraphFromFile("ress/ui/tishi");
    if (!bubble) return false;
    if (!bubble->getChildren().empty()) {
        auto* label = dynamic_cast<qe::Label*>(bubble->getChildren().front()->getChildByTag(kTipsLabelTag));
        if (label) label->setString(text ? text : "");
    }
    // The tips object owns itself until the bubble has played; the manager's callback
    // holds it, so a bubble that goes with its screen takes the object along.
    qe::RefPtr<CUIDelayTips> tips(new CUIDelayTips());
    tips->release();
    tips->mpBubble = bubble;
    bubble->setPosition(parent->convertToNodeSpace(g_Winsizehalf));
    parent->addChild(bubble, 1000);
    qe::AnimationManager* manager = reader->getAnimationManager();
    if (manager && manager->isRunning()) {
        manager->setCompletedCallback([tips] { tips->OnDone(); });
    } else {
        // Nothing to wait for: a bubble that never ends would cover the screen.
        bubble->scheduleOnce([bubble](float) { bubble->removeFromParent(); }, 1.5f, "tips_done");
    }
    return true;
}

void CUIDelayTips::OnDone()
{
    if (mpBubble) mpBubble->removeFromParent();
    mpBubble = nullptr;
}
