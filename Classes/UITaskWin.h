#pragma once

#include <string>

#include "engine/scene/Node.h"
#include "engine/ui/LayoutReader.h"

namespace qe {
class AnimationManager;
class Label;
class LabelBMFont;
} // namespace qe
class CGameLayer;

// The victory dialog: the stars of the saved result, the time used, the deaths, the coins
// and the gems; play again or go on to the hub once the stars have shown.
class CUITaskWin : public qe::Node,
                   public qe::LayoutSelectorResolver,
                   public qe::LayoutMemberAssigner,
                   public qe::LayoutNodeLoadedListener {
public:
    static CUITaskWin* create();
    const char* getTraceName() const override { return "CUITaskWin"; }

    // "%02d`%02d`%02d" of the whole seconds used out of the limit, after `earlier` seconds
    // used by the run's earlier lives.
    static std::string FormatTimeUsed(float timeLimit, float timeLeft, float earlier = 0.f);

    void Init(void* animationManager, int stars, int gems);
    void OnLauchGuide();
    void doRegame(qe::Ref* sender, qe::ControlEvent event);
    void doNextTask(qe::Ref* sender, qe::ControlEvent event);

    qe::ControlFn onResolveControlSelector(qe::Ref* target, const std::string& selectorName) override;
    bool onAssignMember(qe::Ref* target, const std::string& memberName, qe::Node* node) override;
    void onNodeLoaded(qe::Node*, qe::NodeLoader*) override;

    // In the clock's bitmap font, which draws the back-quotes as colons.
    qe::LabelBMFont* m_task_time = nullptr;
    qe::Label* m_death_num = nullptr;
    qe::Label* m_get_coin = nullptr;
    qe::Label* m_get_coin2 = nullptr;
    bool mbReady = false;
    qe::AnimationManager* mpAnimationManager = nullptr; // the layout's, given to Init
    // The level the buttons act on: the game-wide pointer is cleared before this opens.
    CGameLayer* mpGameLayer = nullptr;
};
