#pragma once

#include <string>

#include "engine/scene/Node.h"
#include "engine/ui/LayoutReader.h"

struct SItemInfo;
namespace qe {
class AnimationManager;
class ControlButton;
class FocusScope;
} // namespace qe

// Orders weapon records by slot number, ascending.
bool CompareSlotPos(const SItemInfo* a, const SItemInfo* b);

// The weapon switcher inside the HUD: a button showing the current gun that opens a panel
// of the player's slotted weapons. The level stands still while the panel is open.
class CUISelectGun : public qe::Node,
                     public qe::LayoutSelectorResolver,
                     public qe::LayoutMemberAssigner,
                     public qe::LayoutNodeLoadedListener {
public:
    static constexpr int kCurrentPlace = 5000;
    static constexpr int kFirstPlace = 5001; // 5001 + i is the place of the i-th slotted weapon
    static constexpr int kPlaces = 4;

    static CUISelectGun* create();
    ~CUISelectGun() override;
    const char* getTraceName() const override { return "CUISelectGun"; }

    // Makes `record` the current gun; a picked-up weapon comes with `noRecord` (it has no
    // owned record to write its ammunition back to).
    void UpdateCurrWeapon(SItemInfo* record, bool noRecord);
    void OnOpenWeapon(qe::Ref* sender, qe::ControlEvent event);
    void OnSelectWeapon(qe::Ref* sender, qe::ControlEvent event);
    void OnLauchGuide();
    // Takes the panel's timelines (the reader hands them over after the layout is built).
    void SetAnimationManager(qe::AnimationManager* manager);

    // The record the current weapon button carries (none for a picked-up weapon).
    SItemInfo* CurrentRecord() const;
    // The panel button of the i-th slotted weapon, or null.
    qe::ControlButton* PanelButton(int i) const;

    qe::ControlFn onResolveControlSelector(qe::Ref*, const std::string&) override { return nullptr; }
    bool onAssignMember(qe::Ref*, const std::string&, qe::Node*) override { return false; }
    void onNodeLoaded(qe::Node* node, qe::NodeLoader* loader) override;

    bool mbOpen = false;
    bool mbReady = false;
    std::string mstrTimeline;
    qe::ControlButton* mpCurrBtn = nullptr;
    qe::FocusScope* mpKeys = nullptr;                   // a child: the panel's keys while it is open
    qe::AnimationManager* mpAnimationManager = nullptr; // retained
    // Why the layout cannot serve as the switcher; empty when it can.
    std::string mstrError;

private:
    qe::ControlButton* MakeButton(const SItemInfo* record, qe::ControlFn action) const;
    void PauseLevel(bool pause);
};
