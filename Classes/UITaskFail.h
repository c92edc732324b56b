/*
 * Declares the failure dialog as a layout root that resolves its own button names. Its buttons
 * either act on the game layer and close it, or move it on by animation.
 */
#pragma once

#include <string>

#include "engine/scene/Node.h"
#include "engine/ui/LayoutReader.h"

namespace qe {
class AnimationManager;
}

// The failure dialog: revive on the spot, or (after "fuhuo_out") replay or return.
class CUITaskFail : public qe::Node,
                    public qe::LayoutSelectorResolver,
                    public qe::LayoutMemberAssigner,
                    public qe::LayoutNodeLoadedListener {
public:
    static CUITaskFail* create();
    const char* getTraceName() const override { return "CUITaskFail"; }

    // Acts on TouchDown alone; the other handlers accept whichever event they are bound to.
    void doRevive(qe::Ref* sender, qe::ControlEvent event);
    void doCloseRevive(qe::Ref* sender, qe::ControlEvent event);
    void doRegame(qe::Ref* sender, qe::ControlEvent event);
    void doCloseRegame(qe::Ref* sender, qe::ControlEvent event);

    qe::ControlFn onResolveControlSelector(qe::Ref* target, const std::string& selectorName) override;
    bool onAssignMember(qe::Ref*, const std::string&, qe::Node*) override { return false; }
    void onNodeLoaded(qe::Node*, qe::NodeLoader*) override {}

    // No method of this class sets it; while it is null, doCloseRevive does nothing.
    qe::AnimationManager* mpAnimationManager = nullptr;
};
