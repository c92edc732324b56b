#pragma once

#include "engine/scene/Node.h"
#include "engine/ui/LayoutReader.h"

namespace qe {
class AnimationManager;
}

// The title screen's layout root: a start and an exit button over the title art.
class CUIStartgame : public qe::Node,
                     public qe::LayoutSelectorResolver,
                     public qe::LayoutMemberAssigner,
                     public qe::LayoutNodeLoadedListener {
public:
    static CUIStartgame* create();
    const char* getTraceName() const override { return "CUIStartgame"; }

    // Keeps the layout's animation manager and starts the idle loop "xunhuan".
    void Init(qe::AnimationManager* animationManager);
    void doStartgame(qe::Ref* sender, qe::ControlEvent event);
    void doExit(qe::Ref* sender, qe::ControlEvent event);
    // The opening animation "kaishi" has ended: on to the hub.
    void onAnimStartgame();

    qe::ControlFn onResolveControlSelector(qe::Ref* target, const std::string& selectorName) override;
    bool onAssignMember(qe::Ref* target, const std::string& memberName, qe::Node* node) override;
    void onNodeLoaded(qe::Node* node, qe::NodeLoader* loader) override;
    void onExit() override;

    qe::AnimationManager* mpAnimationManager = nullptr;

private:
    // Where the hub scene takes over once it exists; it traces itself meanwhile.
    void OpenHub();
};
