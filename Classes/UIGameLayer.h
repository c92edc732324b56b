#pragma once

#include <string>

#include "engine/scene/Layer.h"
#include "engine/ui/ControlEvent.h"

class CGameLayer;
class CKeyboardPad;
class CUIConfigDlg;
class CUISelectGun;
struct SItemInfo;
namespace qe {
class AnimationManager;
class ControlButton;
class EventListenerKeyboard;
class Label;
class LabelBMFont;
class ProgressTimer;
class Scene;
} // namespace qe

// The head-up display over the level: health, money, ammunition, kills and time. One
// object kept by the game-wide state across the sections of a level.
class CUIGameLayer : public qe::Layer {
public:
    static CUIGameLayer* create();
    ~CUIGameLayer() override;
    bool init() override;
    const char* getTraceName() const override { return "CUIGameLayer"; }

    // Adds the HUD to `scene`: the one kept by the last Detach(false), or a new one.
    static void Attach(qe::Scene* scene);
    // Takes the HUD out of its scene; without `destroy` it is kept for the next Attach.
    static void Detach(bool destroy);

    // Makes `item` the current weapon through the weapon switcher: its button and the
    // hero's gun. A picked-up weapon comes with `noRecord`.
    void UpdateCurrWeapon(SItemInfo* item, bool noRecord);
    // The kill counter: kills made / kills required.
    void UpdateKills();

    // The pause button.
    void OnPauseGame(qe::Ref* sender, qe::ControlEvent event);

    // The desktop keys (CKeyboardPad); Escape is the pause button, and resumes from the
    // pause dialog.
    void OnKey(const std::string& key, bool down);

    qe::LabelBMFont* mpTimeLabel = nullptr;
    qe::LabelBMFont* mpKillLabel = nullptr;
    qe::ProgressTimer* mpBloodBar = nullptr;
    qe::Label* mpBloodText = nullptr;
    qe::Label* mpMoneyLabel = nullptr;
    qe::Label* mpBulletLabel = nullptr;
    qe::Label* mpItemCount[3] = {};
    qe::AnimationManager* mpAnimMgr = nullptr; // retained
    qe::ControlButton* mpPauseBtn = nullptr;
    // The owned weapon last made current (none after a pickup).
    SItemInfo* mpCurrWeapon = nullptr;
    CUISelectGun* mpSelectGun = nullptr; // a child of the HUD

private:
    bool InitLayout();
    void InitStatusBox();
    // Reads "huanwuqi"; false, logged, when the layout cannot serve as the switcher.
    bool InitWeaponSwitcher();
    // The switcher's keys; true when `key` was one of them.
    bool OnWeaponKey(const std::string& key, bool down);
    // The pause dialog open over the level, or null.
    CUIConfigDlg* OpenConfigDlg() const;
    // Holds the extra reference of Detach(false).
    bool mbKept = false;
    CKeyboardPad* mpKeyboard = nullptr;
    qe::EventListenerKeyboard* mpKeys = nullptr;
};
