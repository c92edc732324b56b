#pragma once

#include <string>

#include "engine/scene/Layer.h"
#include "engine/ui/ControlEvent.h"

class CActionPlayer;
class CGameLayer;
class CKeyboardPad;
class CMonster;
class CSimpleDPad;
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

// The head-up display over the level: health, money, ammunition, kills and time, and the
// on-screen controls, which only ask for hero states or set the level's attack flag. One
// object kept by the game-wide state across the sections of a level.
class CUIGameLayer : public qe::Layer {
public:
    // Null, with the file and the missing part in `error`, when the HUD cannot be built.
    static CUIGameLayer* create(std::string& error);
    ~CUIGameLayer() override;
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
    // The boss of the section across the top: its name and its health; hidden for none.
    void ShowBoss(const CMonster* boss);

    // The pause button.
    void OnPauseGame(qe::Ref* sender, qe::ControlEvent event);

    // The desktop keys (CKeyboardPad); Escape is the pause button, and resumes from the
    // pause dialog.
    void OnKey(const std::string& key, bool down);

    // The controls' handlers; each takes the pad that was touched.
    void DirPadTouchBegin(CSimpleDPad* pad);
    void DirPadTouchMoved(CSimpleDPad* pad);
    void DirPadTouchEnded(CSimpleDPad* pad);
    void JumpPadTouchBegin(CSimpleDPad* pad);
    void AttackPadTouchBegin(CSimpleDPad* pad);
    void AttackPadTouchEnded(CSimpleDPad* pad);
    void Skill1PadTouchBegin(CSimpleDPad* pad);
    void Item0TouchBegin(CSimpleDPad* pad);
    void Item1TouchBegin(CSimpleDPad* pad);
    void Item2TouchBegin(CSimpleDPad* pad);

    qe::LabelBMFont* mpTimeLabel = nullptr;
    qe::LabelBMFont* mpKillLabel = nullptr;
    qe::ProgressTimer* mpBloodBar = nullptr;
    qe::Label* mpBloodText = nullptr;
    qe::Label* mpMoneyLabel = nullptr;
    qe::Label* mpBulletLabel = nullptr;
    qe::Label* mpItemCount[3] = {};
    qe::AnimationManager* mpAnimMgr = nullptr; // retained
    qe::ControlButton* mpPauseBtn = nullptr;
    CSimpleDPad* mpMovePad = nullptr;
    CSimpleDPad* mpJumpPad = nullptr;
    CSimpleDPad* mpAttackPad = nullptr;
    CSimpleDPad* mpSkillPad = nullptr;
    // The item buttons, in the order of the items they use; null where none is shown.
    CSimpleDPad* mpItemPad[3] = {};
    // The owned weapon last made current (none after a pickup).
    SItemInfo* mpCurrWeapon = nullptr;
    CUISelectGun* mpSelectGun = nullptr; // a child of the HUD
    // The boss bar: its frame (the bar and the name are its children).
    qe::Node* mpBossBox = nullptr;
    qe::ProgressTimer* mpBossBar = nullptr;
    qe::Label* mpBossName = nullptr;

    // The keys held on the HUD's pads now.
    const CKeyboardPad* Keyboard() const { return mpKeyboard; }

private:
    bool Init(std::string& error);
    bool InitLayout(std::string& error);
    void InitStatusBox();
    bool InitControls(std::string& error);
    void InitItems();
    void InitBossBar();
    // The hero the controls steer, when a level runs that takes orders now.
    CActionPlayer* Steered() const;
    // Reads "huanwuqi"; false, logged, when the layout cannot serve as the switcher.
    bool InitWeaponSwitcher(std::string& error);
    // The switcher's keys; true when `key` was one of them.
    bool OnWeaponKey(const std::string& key, bool down);
    // The pause dialog open over the level, or null.
    CUIConfigDlg* OpenConfigDlg() const;
    // Holds the extra reference of Detach(false).
    bool mbKept = false;
    const CMonster* mpShownBoss = nullptr; // whose name the bar shows; compared only
    CKeyboardPad* mpKeyboard = nullptr;
    qe::EventListenerKeyboard* mpKeys = nullptr;
};

// Turns `hero` toward the half of `pad` the finger is on; the centre line counts as right.
void SetMoveRotate(CActionPlayer* hero, CSimpleDPad* pad);
