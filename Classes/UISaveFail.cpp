/*
 * Shows the refused save and carries out the player's answer. Init can fill only labels and
 * buttons that onAssignMember has already bound, and it stores the level both answers act on. A
 * button press and its key end in the same handler, doRetry or doLeave, which closes the dialog
 * first and then turns to the level.
 */
#include "UISaveFail.h"

#include <json/value.h>

#include "engine/base/Trace.h"
#include "engine/scene/Event.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Label.h"
#include "engine/ui/AnimationManager.h"
#include "engine/ui/ControlButton.h"

#include "GameInfo.h"
#include "GameLayer.h"
#include "NetClient.h"
#include "ProcessMsg.h"

CUISaveFail* CUISaveFail::create() { return qe::makeAutoreleased<CUISaveFail>(); }

namespace {

// The dialog sits on its touch-swallowing layer; both go.
void Close(qe::Node* dialog)
{
    // Removing the veil can free the dialog with it, so a handler copies what it still needs into
    // locals before this call.
    if (qe::Node* veil = dialog->getParent())
        veil->removeFromParent();
    else
        dialog->removeFromParent();
}

void TraceButton(const char* name, const char* selector)
{
    if (!qe::Trace::isOpen()) return;
    Json::Value event(Json::objectValue);
    event["event"] = "button";
    event["name"] = name;
    event["selector"] = selector;
    qe::Trace::write(event);
}

} // namespace

bool CUISaveFail::init()
{
    if (!qe::Node::init()) return false;
    // The desktop's keys: Return tries again, Escape leaves.
    auto* keys = qe::EventListenerKeyboard::create();
    // The keys pass a null sender, which both handlers ignore, and they leave the same trace line
    // as a press.
    keys->onKeyReleased = [this](const std::string& key, qe::Event*) {
        if (key == "Return" || key == "Keypad Enter")
            doRetry(nullptr, qe::ControlEvent::TouchUpInside);
        else if (key == "Escape")
            doLeave(nullptr, qe::ControlEvent::TouchUpInside);
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
    return true;
}

// Three refusals have a sentence of their own; the rest, E_REFUSAL_STORE among them, share
// "baocun_qita".
const char* CUISaveFail::ReasonKey(int refusal)
{
    switch (refusal) {
    case CProcessMsg::E_REFUSAL_DISK_FULL: return "baocun_cipan";
    case CProcessMsg::E_REFUSAL_READ_ONLY: return "baocun_zhidu";
    case CProcessMsg::E_REFUSAL_CEILING: return "baocun_jinbi";
    default: return "baocun_qita";
    }
}

void CUISaveFail::Init(CGameLayer* level, qe::AnimationManager* manager, int refusal, const std::string& detail)
{
    mpGameLayer = level;
    mpAnimationManager = manager;
    if (m_save_title) m_save_title->setString(CGameInfo::GetChinese("baocun_biaoti"));
    // For a store refusal the detail follows in brackets: 90 bytes stay whole, 91 become the first
    // 87 plus three dots, 90 again.
    std::string reason = CGameInfo::GetChinese(ReasonKey(refusal));
    // What the store itself said, where the sentence alone would not tell (cut to what
    // the panel holds; the log has it whole).
    if (!detail.empty() && refusal == CProcessMsg::E_REFUSAL_STORE)
        reason += " (" + (detail.size() > 90 ? detail.substr(0, 87) + "..." : detail) + ")";
    if (m_save_reason) m_save_reason->setString(reason);
    if (m_save_safe) m_save_safe->setString(CGameInfo::GetChinese("baocun_anquan"));
    if (m_btn_retry)
        m_btn_retry->setTitleForState(CGameInfo::GetChinese("baocun_chongshi"), qe::Control::State::Normal);
    if (m_btn_leave) m_btn_leave->setTitleForState(CGameInfo::GetChinese("baocun_likai"), qe::Control::State::Normal);
    // A layout without this timeline still gets its texts and just opens without movement.
    if (manager && manager->hasTimeline("baocun_in")) manager->runTimeline("baocun_in");
}

void CUISaveFail::doRetry(qe::Ref*, qe::ControlEvent)
{
    // Once closed, the dialog has no parent, so a second press or key cannot send the save twice.
    if (!getParent()) return;
    TraceButton("retry", "doRetry");
    CGameLayer* level = mpGameLayer;
    retain(); // the answer may open this dialog anew while this one goes
    Close(this);
    // The reply goes to the level, so this dialog need not live until it comes.
    if (level)
        CNetClient::GetMe()->SendMsg(NETP_SAVEGINFO, level->GetSaveRequest(), level, &CGameLayer::ReceiveEndGame);
    // This may free the dialog: no member may be touched after it.
    release();
}

void CUISaveFail::doLeave(qe::Ref*, qe::ControlEvent)
{
    if (!getParent()) return;
    TraceButton("leave", "doLeave");
    CGameLayer* level = mpGameLayer;
    // Before the first level is passed there is no hub to go back to.
    const bool first = g_pGameinfo && g_pGameinfo->mUserInfo.mnSceneId == 101;
    // From here on only the locals are used, as the dialog may be gone.
    Close(this);
    if (!level) return;
    if (first)
        level->RestartGame();
    else
        level->ReturnHome();
}

// The chain ends at the first bind that succeeds; false means no member took the node.
bool CUISaveFail::onAssignMember(qe::Ref*, const std::string& name, qe::Node* node)
{
    return qe::bindLayoutMember(name, "m_save_title", node, m_save_title, "label") ||
           qe::bindLayoutMember(name, "m_save_reason", node, m_save_reason, "label") ||
           qe::bindLayoutMember(name, "m_save_safe", node, m_save_safe, "label") ||
           qe::bindLayoutMember(name, "m_btn_retry", node, m_btn_retry, "button") ||
           qe::bindLayoutMember(name, "m_btn_leave", node, m_btn_leave, "button");
}

qe::ControlFn CUISaveFail::onResolveControlSelector(qe::Ref*, const std::string& name)
{
    if (name == "doRetry") return qe::controlFn(&CUISaveFail::doRetry);
    if (name == "doLeave") return qe::controlFn(&CUISaveFail::doLeave);
    return nullptr;
}
