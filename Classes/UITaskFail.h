#pragma once

#include <string>

#include "engine/scene/Node.h"
#include "engine/ui/LayoutReader.h"

namespace qe {
class AnimationManager;
class Label;
} // namespace qe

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

    // The caption names what ended the run (E_FAILCAUSE), in the language table's words.
    void SetCause(int cause);
    // The language key of a cause's caption.
    static const char* CaptionKey(int cause);

    qe::ControlFn onResolveControlSelector(qe::Ref* target, const std::string& selectorName) override;
    bool onAssignMember(qe::Ref* target, const std::string& memberName, qe::Node* node) override;
    void onNodeLoaded(qe::Node*, qe::NodeLoader*) override;

    qe::AnimationManager* mpAnimationManager = nullptr;
    qe::Label* m_fail_title = nullptr;
};
