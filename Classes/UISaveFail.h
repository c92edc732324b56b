#pragma once

#include <string>

#include "engine/scene/Node.h"
#include "engine/ui/LayoutReader.h"

namespace qe {
class AnimationManager;
class ControlButton;
class Label;
} // namespace qe
class CGameLayer;

// The dialog over a won level whose result the local server refused to save (a full disk,
// a folder that cannot be written, a balance at its ceiling): it says what went wrong and
// that the progress before the level is safe, and lets the player go on: try the save
// again (Return), or leave without the result (Escape).
class CUISaveFail : public qe::Node,
                    public qe::LayoutSelectorResolver,
                    public qe::LayoutMemberAssigner,
                    public qe::LayoutNodeLoadedListener {
public:
    static CUISaveFail* create();
    const char* getTraceName() const override { return "CUISaveFail"; }
    bool init() override;

    // `refusal` is the server's E_REFUSAL for the save; `detail` its own words.
    void Init(CGameLayer* level, qe::AnimationManager* manager, int refusal, const std::string& detail);
    // The language key of the reason a refusal shows.
    static const char* ReasonKey(int refusal);

    void doRetry(qe::Ref* sender, qe::ControlEvent event);
    void doLeave(qe::Ref* sender, qe::ControlEvent event);

    qe::ControlFn onResolveControlSelector(qe::Ref* target, const std::string& selectorName) override;
    bool onAssignMember(qe::Ref* target, const std::string& memberName, qe::Node* node) override;
    void onNodeLoaded(qe::Node*, qe::NodeLoader*) override {}

    qe::Label* m_save_title = nullptr;
    qe::Label* m_save_reason = nullptr;
    qe::Label* m_save_safe = nullptr;
    qe::ControlButton* m_btn_retry = nullptr;
    qe::ControlButton* m_btn_leave = nullptr;
    qe::AnimationManager* mpAnimationManager = nullptr;
    // The level whose result waits: the game-wide pointer still names it, but the buttons
    // must not act on a level that has gone in the meantime.
    CGameLayer* mpGameLayer = nullptr;
};
