/*
 * Takes the player from the title screen's idle loop to the hub. Init has to supply the animation
 * manager first; doStartgame then plays "kaishi", whose completion calls onAnimStartgame to set up
 * the scene data and replace the running scene. onExit ends the music that onNodeLoaded started.
 */
#include "UIStartgame.h"

#include "engine/base/Trace.h"
#include "engine/audio/Audio.h"
#include "engine/scene/Director.h"
#include "engine/ui/AnimationManager.h"
#include "engine/ui/FocusScope.h"

#include <json/value.h>

#include "GameInfo.h"
#include "KeyMap.h"
#include "UIInteractiveScene.h"

CUIStartgame* CUIStartgame::create() { return qe::makeAutoreleased<CUIStartgame>(); }

void CUIStartgame::Init(qe::AnimationManager* animationManager)
{
    mpAnimationManager = animationManager;
    if (mpAnimationManager) mpAnimationManager->runTimeline("xunhuan");
}

void CUIStartgame::doStartgame(qe::Ref*, qe::ControlEvent event)
{
    // Without a manager no completion could follow, so the press is ignored.
    if (event != qe::ControlEvent::TouchDown || !mpAnimationManager) return;
    // The callback is in place before the timeline runs, so its end cannot be missed.
    mpAnimationManager->setCompletedCallback(this, qe::callFn(&CUIStartgame::onAnimStartgame));
    mpAnimationManager->runTimeline("kaishi");
}

void CUIStartgame::doExit(qe::Ref*, qe::ControlEvent) { qe::Director::getInstance()->end(); }

void CUIStartgame::onAnimStartgame()
{
    // Only the opening animation leads on; the idle loop completes too.
    if (!mpAnimationManager || mpAnimationManager->getLastCompletedTimeline() != "kaishi") return;
    // Cleared first, so a further completion cannot open the hub a second time.
    mpAnimationManager->clearCompletedCallback();
    // The scene data is set up before OpenHub creates the scene that follows.
    if (g_pGameinfo) g_pGameinfo->InitSceneInfo(1);
    OpenHub();
}

void CUIStartgame::OpenHub() { qe::Director::getInstance()->replaceScene(CUIInteractiveScene::create()); }

qe::ControlFn CUIStartgame::onResolveControlSelector(qe::Ref*, const std::string& selectorName)
{
    if (selectorName == "doStartgame") return qe::controlFn(&CUIStartgame::doStartgame);
    if (selectorName == "doExit") return qe::controlFn(&CUIStartgame::doExit);
    return nullptr;
}

// The title binds no members, so every name is reported as not taken.
bool CUIStartgame::onAssignMember(qe::Ref*, const std::string&, qe::Node*) { return false; }

void CUIStartgame::onNodeLoaded(qe::Node*, qe::NodeLoader*)
{
    // Enter or Space starts, Escape leaves.
    if (qe::FocusScope* keys = qe::FocusScope::attach(this, false, {qe::controlFn(&CUIStartgame::doStartgame)},
                                                      {qe::controlFn(&CUIStartgame::doExit)})) {
        CKeyMap::Define();
        keys->setPressActions({"menu_press", "title_start"});
    }
    if (g_pGameinfo) g_pGameinfo->PlayMusic("ress/sound/beijing_0.mp3");
}

void CUIStartgame::onExit()
{
    qe::Audio& audio = qe::Audio::getInstance();
    // The player is shut down only if music is playing; otherwise it is left untouched.
    if (audio.isBackgroundMusicPlaying()) {
        audio.stopBackgroundMusic(true);
        audio.shutDown(); // the next screen's sound opens the player again
    }
    qe::Node::onExit();
}
