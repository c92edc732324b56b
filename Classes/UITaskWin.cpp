/*
 * Shows the result of a won level and holds the buttons back until the stars have played. Init
 * starts the timeline for the star count and fills the labels; the timeline's end calls
 * OnLauchGuide, which sets mbReady and shows the guide. doRegame and doNextTask do nothing before
 * that, then remove the dialog and call the level in mpGameLayer, which the opener has to set.
 */
#include "UITaskWin.h"

#include "engine/base/Log.h"
#include "engine/scene/Label.h"
#include "engine/ui/LabelBMFont.h"
#include "engine/ui/AnimationManager.h"
#include "engine/ui/FocusScope.h"

#include "GameInfo.h"
#include "GameLayer.h"

CUITaskWin* CUITaskWin::create() { return qe::makeAutoreleased<CUITaskWin>(); }

// Fractions are cut off and a negative time counts as zero. For 3725.8 seconds used, 3725 gives 1
// hour, 62 % 60 = 2 minutes and 5 seconds, hence "01`02`05".
std::string CUITaskWin::FormatTimeUsed(float timeLimit, float timeLeft, float earlier)
{
    const float used = CGameInfo::TimeUsed(timeLimit, timeLeft, earlier);
    const int seconds = used > 0.f ? static_cast<int>(used) : 0;
    return CGameInfo::FormatStr("%02d`%02d`%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

void CUITaskWin::Init(void* animationManager, int stars, int gems)
{
    // Must come before the timeline is started, because the fallback below sets the flag to true
    // within this same call.
    mbReady = false;
    // Keeps the timeline name within "xingxing1" to "xingxing3": 0 stars play the first, 5 play
    // the third.
    if (stars < 1) stars = 1;
    if (stars > 3) stars = 3;
    auto* manager = static_cast<qe::AnimationManager*>(animationManager);
    mpAnimationManager = manager;
    const std::string timeline = CGameInfo::FormatStr("xingxing%d", stars);
    if (manager && manager->hasTimeline(timeline)) {
        manager->setCompletedCallback([this]() { OnLauchGuide(); });
        manager->runTimeline(timeline);
    } else {
        // Without its star timeline the dialog would never take a button.
        qe::log("victory dialog: no timeline \"%s\"; the buttons work at once", timeline.c_str());
        OnLauchGuide();
    }
    // Without game data the labels keep their layout text, but the buttons still come alive.
    if (!g_pGameinfo) return;
    if (m_task_time)
        m_task_time->setString(
            FormatTimeUsed(g_pGameinfo->mfTimeLimit, g_pGameinfo->mfTimeLeft, g_pGameinfo->mfTimeSpent));
    if (m_death_num) m_death_num->setString(CGameInfo::FormatStr("%d", g_pGameinfo->mnHeroDeaths));
    if (m_get_coin) m_get_coin->setString(CGameInfo::FormatStr("%d", g_pGameinfo->mnGatherCoins));
    if (m_get_coin2) m_get_coin2->setString(CGameInfo::FormatStr("%d", gems));
}

void CUITaskWin::OnLauchGuide()
{
    mbReady = true;
    if (g_pGameinfo) g_pGameinfo->ShowGuide("xingxing");
}

void CUITaskWin::doRegame(qe::Ref*, qe::ControlEvent)
{
    if (!mbReady) return;
    // Read before the dialog is removed, since removal may destroy it and its members.
    CGameLayer* layer = mpGameLayer;
    removeFromParent();
    if (layer) layer->RestartGame();
}

void CUITaskWin::doNextTask(qe::Ref*, qe::ControlEvent)
{
    if (!mbReady) return;
    CGameLayer* layer = mpGameLayer;
    removeFromParent();
    if (layer) layer->ReturnHome();
}

void CUITaskWin::onNodeLoaded(qe::Node*, qe::NodeLoader*)
{
    // Going on is the dialog's way out: Enter and Escape both take it.
    qe::FocusScope::attach(this, true, {qe::controlFn(&CUITaskWin::doNextTask)},
                           {qe::controlFn(&CUITaskWin::doNextTask)});
}

qe::ControlFn CUITaskWin::onResolveControlSelector(qe::Ref*, const std::string& name)
{
    if (name == "doReGame") return qe::controlFn(&CUITaskWin::doRegame);
    if (name == "doNextTask") return qe::controlFn(&CUITaskWin::doNextTask);
    return nullptr;
}

bool CUITaskWin::onAssignMember(qe::Ref*, const std::string& name, qe::Node* node)
{
    // Any member may be what a tutorial step points at, the buttons above all.
    if (g_pGameinfo) g_pGameinfo->SetGuideFlag(name.c_str(), node);
    using qe::bindLayoutMember;
    // Binding stops at the first matching name. Button names match none and return false, yet
    // SetGuideFlag above has already received them.
    return bindLayoutMember(name, "m_task_time", node, m_task_time, "bitmap-font label") ||
           bindLayoutMember(name, "m_death_num", node, m_death_num, "label") ||
           bindLayoutMember(name, "m_get_coin", node, m_get_coin, "label") ||
           bindLayoutMember(name, "m_get_coin2", node, m_get_coin2, "label");
}
