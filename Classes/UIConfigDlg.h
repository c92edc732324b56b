#pragma once

#include <string>

#include "engine/scene/Node.h"
#include "engine/ui/LayoutReader.h"

namespace qe {
class ControlButton;
}

// The pause dialog: resume, home, and the music and sound switches. It stops the level
// while it is open.
class CUIConfigDlg : public qe::Node,
                     public qe::LayoutSelectorResolver,
                     public qe::LayoutMemberAssigner,
                     public qe::LayoutNodeLoadedListener {
public:
    static CUIConfigDlg* create();
    const char* getTraceName() const override { return "CUIConfigDlg"; }

    // Right after the layout is read: shows the switches and pauses the level.
    void Init(const char* musicPath);

    void OnReGame(qe::Ref* sender, qe::ControlEvent event);
    void OnReHome(qe::Ref* sender, qe::ControlEvent event);
    void OnSound(qe::Ref* sender, qe::ControlEvent event);
    void OnEffect(qe::Ref* sender, qe::ControlEvent event);

    qe::ControlFn onResolveControlSelector(qe::Ref* target, const std::string& selectorName) override;
    bool onAssignMember(qe::Ref* target, const std::string& memberName, qe::Node* node) override;
    void onNodeLoaded(qe::Node*, qe::NodeLoader*) override;

    qe::ControlButton* m_BTN_Sound = nullptr;  // music: highlighted while off
    qe::ControlButton* m_BTN_Effect = nullptr; // sound effects: highlighted while off
    std::string mstrMusicPath;
};
