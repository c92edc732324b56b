/*
 * Handles a failed run in two steps: revive at once, or give up and then choose between replay and
 * return. Giving up only plays "fuhuo_out" and keeps the dialog open, while the other three
 * choices close it and then call the game layer. That layer comes from the shared g_pGameinfo and
 * is fetched before closing.
 */
#include "UITaskFail.h"

#include "engine/scene/Label.h"
#include "engine/ui/AnimationManager.h"
#include "engine/ui/FocusScope.h"

#include "GameInfo.h"
#include "GameLayer.h"

CUITaskFail* CUITaskFail::create() { return qe::makeAutoreleased<CUITaskFail>(); }

namespace {

// The dialog sits on its touch-swallowing layer; both go.
void Close(qe::Node* dialog)
{
    // Removing the dialog alone would leave the layer behind it swallowing touches.
    if (qe::Node* veil = dialog->getParent())
        veil->removeFromParent();
    else
        dialog->removeFromParent();
}

} // namespace

// Any cause other than a fall or a timeout, unknown values included, gets the "shibai_zhanbai"
// caption.
const char* CUITaskFail::CaptionKey(int cause)
{
    switch (cause) {
    case FAIL_FALL: return "shibai_diaoluo";
    case FAIL_TIME: return "shibai_chaoshi";
    default: return "shibai_zhanbai";
    }
}

void CUITaskFail::SetCause(int cause)
{
    if (m_fail_title) m_fail_title->setString(CGameInfo::GetChinese(CaptionKey(cause)));
}

void CUITaskFail::doRevive(qe::Ref*, qe::ControlEvent event)
{
    if (event != qe::ControlEvent::TouchDown) return;
    // Copied to a local because Close may release the last reference to this dialog; after it no
    // member may be touched.
    CGameLayer* layer = g_pGameinfo ? g_pGameinfo->mpGameLayer : nullptr;
    Close(this);
    if (layer) layer->RevivalPlayer();
}

void CUITaskFail::doCloseRevive(qe::Ref*, qe::ControlEvent)
{
    // If the layout lacks this timeline, giving up changes nothing and the dialog stays as it is.
    if (mpAnimationManager && mpAnimationManager->hasTimeline("fuhuo_out"))
        mpAnimationManager->runTimeline("fuhuo_out");
}

void CUITaskFail::doRegame(qe::Ref*, qe::ControlEvent)
{
    CGameLayer* layer = g_pGameinfo ? g_pGameinfo->mpGameLayer : nullptr;
    Close(this);
    if (layer) layer->RestartGame();
}

void CUITaskFail::doCloseRegame(qe::Ref*, qe::ControlEvent)
{
    // Both the layer and the scene test are settled before Close. With scene id 101 the run
    // restarts; with any other id the player returns home.
    CGameLayer* layer = g_pGameinfo ? g_pGameinfo->mpGameLayer : nullptr;
    // Before the first level is passed there is no hub to go back to.
    const bool first = g_pGameinfo && g_pGameinfo->mUserInfo.mnSceneId == 101;
    Close(this);
    if (!layer) return;
    if (first)
        layer->RestartGame();
    else
        layer->ReturnHome();
}

void CUITaskFail::onNodeLoaded(qe::Node*, qe::NodeLoader*)
{
    // Revive (or, once given up, replay) is the main button; Escape gives up (then returns).
    qe::FocusScope::attach(this, true, {qe::controlFn(&CUITaskFail::doRevive), qe::controlFn(&CUITaskFail::doRegame)},
                           {qe::controlFn(&CUITaskFail::doCloseRevive), qe::controlFn(&CUITaskFail::doCloseRegame)});
}

bool CUITaskFail::onAssignMember(qe::Ref*, const std::string& name, qe::Node* node)
{
    return qe::bindLayoutMember(name, "m_fail_title", node, m_fail_title, "label");
}

qe::ControlFn CUITaskFail::onResolveControlSelector(qe::Ref*, const std::string& name)
{
    if (name == "doFuhuo") return qe::controlFn(&CUITaskFail::doRevive);
    if (name == "doDeath") return qe::controlFn(&CUITaskFail::doCloseRevive);
    if (name == "doChongwan") return qe::controlFn(&CUITaskFail::doRegame);
    if (name == "doFanhui") return qe::controlFn(&CUITaskFail::doCloseRegame);
    return nullptr;
}
