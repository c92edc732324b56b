/*
 * Runs the pause dialog: it stops the level when shown, switches music and sound, and ends by
 * resuming the level or going home. The layout reader first binds the two switches and the button
 * handlers; Init must follow, since it sets the switches from the game's state and pauses the
 * level. While the dialog is up the HUD's pause button is disabled, and OnReGame enables it again.
 */
#include "UIConfigDlg.h"

#include <json/json.h>

#include "GameInfo.h"
#include "GameLayer.h"
#include "UIGameLayer.h"
#include "engine/base/Trace.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/FocusScope.h"

namespace {

// A button as the player reads it on the dialog, with the layout's selector beside it.
void TraceButton(const char* name, const char* selector)
{
    if (!qe::Trace::isOpen()) return;
    Json::Value line(Json::objectValue);
    line["event"] = "button";
    line["name"] = name;
    line["selector"] = selector;
    qe::Trace::write(line);
}

CGameLayer* Level() { return g_pGameinfo ? g_pGameinfo->mpGameLayer : nullptr; }

void EnablePauseButton(bool on)
{
    CUIGameLayer* hud = g_pGameinfo ? g_pGameinfo->mpUIGameLayer : nullptr;
    if (hud && hud->mpPauseBtn) hud->mpPauseBtn->setEnabled(on);
}

} // namespace

CUIConfigDlg* CUIConfigDlg::create() { return qe::makeAutoreleased<CUIConfigDlg>(); }

void CUIConfigDlg::Init(const char* musicPath)
{
    mstrMusicPath = musicPath ? musicPath : "";
    if (g_pGameinfo) {
        // Highlighted stands for off, hence the negation here and in the handlers below.
        if (m_BTN_Sound) m_BTN_Sound->setHighlighted(!g_pGameinfo->mbMusicOn);
        if (m_BTN_Effect) m_BTN_Effect->setHighlighted(!g_pGameinfo->mbSoundOn);
    }
    if (CGameLayer* level = Level()) level->PauseGame(false);
    EnablePauseButton(false);
}

// Also serves the Enter and Escape keys and the HUD's pause key, which passes no sender. Removing
// the dialog comes last, as that may drop the last reference to it.
void CUIConfigDlg::OnReGame(qe::Ref*, qe::ControlEvent)
{
    TraceButton("resume", "doRegame");
    if (CGameLayer* level = Level()) level->ResumeGame();
    EnablePauseButton(true);
    // The dialog sits on its touch-swallowing layer; both go.
    if (qe::Node* veil = getParent())
        veil->removeFromParent();
    else
        removeFromParent();
}

// The press is traced even when it leads nowhere: at scene 101 or below it returns, from 102 on
// the level goes home.
void CUIConfigDlg::OnReHome(qe::Ref*, qe::ControlEvent)
{
    TraceButton("home", "doRehome");
    // Before the first level is passed there is no hub to go back to.
    if (!g_pGameinfo || g_pGameinfo->mUserInfo.mnSceneId <= 101) return;
    if (CGameLayer* level = Level()) level->ReturnHome();
}

void CUIConfigDlg::OnSound(qe::Ref*, qe::ControlEvent event)
{
    if (!g_pGameinfo) return;
    // A press that slid off lost the highlight on the way: it shows the switch again.
    if (event != qe::ControlEvent::TouchUpInside) {
        if (m_BTN_Sound) m_BTN_Sound->setHighlighted(!g_pGameinfo->mbMusicOn);
        return;
    }
    TraceButton("music", "doSound");
    // The stored state is flipped, not the button's: with music on, `on` becomes false,
    // SetMusicOn(false) is called and the button is highlighted.
    const bool on = !g_pGameinfo->mbMusicOn;
    g_pGameinfo->SetMusicOn(on);
    if (m_BTN_Sound) m_BTN_Sound->setHighlighted(!on);
}

void CUIConfigDlg::OnEffect(qe::Ref*, qe::ControlEvent event)
{
    if (!g_pGameinfo) return;
    if (event != qe::ControlEvent::TouchUpInside) {
        if (m_BTN_Effect) m_BTN_Effect->setHighlighted(!g_pGameinfo->mbSoundOn);
        return;
    }
    TraceButton("sound", "doEffect");
    const bool on = !g_pGameinfo->mbSoundOn;
    g_pGameinfo->SetSoundOn(on);
    if (m_BTN_Effect) m_BTN_Effect->setHighlighted(!on);
}

// The names come from the layout file and must match it; an unknown one gives nullptr.
qe::ControlFn CUIConfigDlg::onResolveControlSelector(qe::Ref*, const std::string& name)
{
    if (name == "doRegame") return qe::controlFn(&CUIConfigDlg::OnReGame);
    if (name == "doRehome") return qe::controlFn(&CUIConfigDlg::OnReHome);
    if (name == "doSound") return qe::controlFn(&CUIConfigDlg::OnSound);
    if (name == "doEffect") return qe::controlFn(&CUIConfigDlg::OnEffect);
    return nullptr;
}

void CUIConfigDlg::onNodeLoaded(qe::Node*, qe::NodeLoader*)
{
    // Enter and Escape both resume.
    qe::FocusScope::attach(this, true, {qe::controlFn(&CUIConfigDlg::OnReGame)},
                           {qe::controlFn(&CUIConfigDlg::OnReGame)});
}

bool CUIConfigDlg::onAssignMember(qe::Ref*, const std::string& name, qe::Node* node)
{
    return qe::bindLayoutMember(name, "m_BTN_Sound", node, m_BTN_Sound, "ControlButton") ||
           qe::bindLayoutMember(name, "m_BTN_Effect", node, m_BTN_Effect, "ControlButton");
}
