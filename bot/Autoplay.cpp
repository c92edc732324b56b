#include "Autoplay.h"

#include <cmath>
#include <cstdlib>

#include <json/value.h>

#include "ActionPlayer.h"
#include "BotHub.h"
#include "BotScreen.h"
#include "BotWorld.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "GuidMask.h"
#include "LoadRessLayer.h"
#include "SimpleDPad.h"
#include "UIConfigDlg.h"
#include "UIGameLayer.h"
#include "UIInteractive.h"
#include "UIProblemLayer.h"
#include "UIStartgameScene.h"
#include "UITaskFail.h"
#include "UITaskWin.h"
#include "engine/base/Trace.h"
#include "engine/ui/ControlButton.h"

namespace {

// How long a button must stand still before the bot presses it, and the pause after a tap:
// dialogs slide in, and a player reads before pressing.
constexpr uint64_t kSettleFrames = 20;
constexpr uint64_t kAfterTap = 30;
// Guide masks wait this long before their hole is touched.
constexpr uint64_t kGuideRead = 24;

// The sections of `level` in the table, without moving the game's cursor.
int SectionsOf(int level)
{
    CTable* table = g_pGameinfo ? g_pGameinfo->GetTable(CSV_SCENES_SMALL) : nullptr;
    if (!table) return 0;
    const int keep = table->mnCurRow;
    int n = 0;
    for (int row = 1; row <= table->mnRowCount; ++row) {
        table->mnCurRow = row;
        CField* id = table->FieldByName("ID");
        if (id && id->mpData && std::atoi(id->mpData) == level) ++n;
    }
    table->mnCurRow = keep;
    return n;
}

} // namespace

CAutoplay::CAutoplay(uint32_t seed, int level, E_BOT_STRATEGY strategy)
    : mnLevel(level), meStrategy(strategy), mPilot(strategy, seed), mpHub(std::make_unique<CBotHub>())
{
    mPilot.mbDebug = std::getenv("QUOREL_BOT_DEBUG") != nullptr;
}

CAutoplay::~CAutoplay() = default;

void CAutoplay::TraceBot(const char* what)
{
    if (!qe::Trace::isOpen()) return;
    Json::Value event(Json::objectValue);
    event["event"] = "bot";
    event["what"] = what;
    event["strategy"] = BotStrategyName(meStrategy);
    qe::Trace::write(event);
}

int CAutoplay::SectionNumber() const
{
    if (!g_pGameinfo) return 0;
    const int total = SectionsOf(g_pGameinfo->mnSceneId);
    return total - int(g_pGameinfo->mvSceneInfo.size()) + 1;
}

void CAutoplay::Quit(const char* why)
{
    if (mbQuit) return;
    mbQuit = true;
    mInput.ReleaseAll();
    if (qe::Trace::isOpen()) {
        Json::Value event(Json::objectValue);
        event["event"] = "bot";
        event["what"] = "quit";
        event["why"] = why;
        qe::Trace::write(event);
    }
    // Closing the window: the one way a player ends the run from outside the game.
    qe::InputEvent quit;
    quit.kind = qe::InputEvent::Kind::Lifecycle;
    quit.key = "quit";
    quit.frame = mnFrame;
    if (mpOut) mpOut->push_back(quit);
}

void CAutoplay::Frame(uint64_t frame, std::vector<qe::InputEvent>& out)
{
    mnFrame = frame;
    mpOut = &out;
    mInput.Begin(frame, &out);
    if (mbQuit) return;
    Observe();
    if (mbQuit || mInput.Busy()) return;
    if (mnWait > 0) {
        --mnWait;
        return;
    }
    if (OnProblem() || OnGuide() || OnFailDialog() || OnVictory() || OnPauseDialog() || OnLevel() || OnTitle()) return;
    qe::Node* scene = BotRunningScene();
    if (CUIInteractive* hub = BotFind<CUIInteractive>(scene)) {
        mInput.ReleaseAll();
        int next = mnLevel;
        if (next == 0 && g_pGameinfo) next = g_pGameinfo->mUserInfo.mnSceneId;
        if (SectionsOf(next) == 0) next = 0;
        if (!mpHub->Act(hub, next, mInput, frame)) Quit(next == 0 ? "no level left" : "the hub offers no way on");
        return;
    }
    mpHub->Arrive();
}

void CAutoplay::Observe()
{
    CGameLayer* level = CBotWorld::Level();
    qe::Node* scene = BotRunningScene();
    if (BotFind<CLoadRessLayer>(scene)) {
        // A new attempt at a level: its revivals start over.
        mnRevives = 0;
        mbGaveUp = false;
        mbLevelOver = false;
    }
    // A loading screen or a section fewer: the next level layer is a new one even where it
    // takes the last one's place in memory.
    const size_t sections = g_pGameinfo ? g_pGameinfo->mvSceneInfo.size() : 0;
    if (BotFind<CLoadRessLayer>(scene) || sections != mnSectionsSeen) mpLevelSeen = nullptr;
    mnSectionsSeen = sections;
    // A dialog that has just opened may stand where the last one stood in memory, buttons
    // and all: what settled there before says nothing about it, so it settles anew.
    const unsigned screens = (BotFind<CUITaskFail>(scene) ? 1u : 0u) | (BotFind<CUITaskWin>(scene) ? 2u : 0u) |
                             (BotFind<CUIConfigDlg>(scene) ? 4u : 0u) | (BotFind<CGuidMask>(scene) ? 8u : 0u) |
                             (dynamic_cast<CUIStartgameScene*>(scene) ? 16u : 0u);
    if (screens & ~mnScreensSeen) mpSettling = nullptr;
    mnScreensSeen = screens;
    if (level != mpLevelSeen) {
        mpLevelSeen = level;
        mPilot.Reset();
        if (level) {
            mbHeroLiving = true;
            // Where the HUD's controls are, for the report on where the hero stood.
            if (qe::Trace::isOpen() && g_pGameinfo && g_pGameinfo->mpUIGameLayer) {
                CUIGameLayer* hud = g_pGameinfo->mpUIGameLayer;
                Json::Value event(Json::objectValue);
                event["event"] = "bot";
                event["what"] = "controls";
                event["strategy"] = BotStrategyName(meStrategy);
                Json::Value list(Json::arrayValue);
                CSimpleDPad* pads[] = {hud->mpMovePad,  hud->mpJumpPad,    hud->mpAttackPad,
                                       hud->mpSkillPad, hud->mpItemPad[0], hud->mpItemPad[1]};
                for (CSimpleDPad* pad : pads) {
                    if (!pad || !pad->isVisible()) continue;
                    const qe::Vec2 at = pad->getParent()->convertToWorldSpace(pad->getPosition());
                    Json::Value c(Json::objectValue);
                    c["x"] = std::round(at.x);
                    c["y"] = std::round(at.y);
                    c["r"] = pad->GetRadius();
                    list.append(c);
                }
                event["controls"] = list;
                qe::Trace::write(event);
            }
        }
    }
    if (!level) return;
    CActionPlayer* hero = level->GetHero();
    const bool living = hero->IsLiving();
    if (mbHeroLiving && !living) {
        // How the hero fell, as a player would tell: its health, the clock, or a pit.
        const char* cause = hero->mfHp <= 0.f ? "monster" : (g_pGameinfo->mfTimeLeft <= 0.f ? "clock" : "pit");
        if (qe::Trace::isOpen()) {
            Json::Value event(Json::objectValue);
            event["event"] = "bot";
            event["what"] = "death";
            event["strategy"] = BotStrategyName(meStrategy);
            event["cause"] = cause;
            event["x"] = std::round(hero->GetPos().x);
            event["y"] = std::round(hero->GetPos().y);
            event["section"] = SectionNumber();
            qe::Trace::write(event);
        }
    }
    mbHeroLiving = living;
    if (mnFrame % 30 == 0 && qe::Trace::isOpen()) {
        const qe::Vec2 at = hero->GetPos();
        qe::Node* space = level->GetActorLayer() ? level->GetActorLayer() : level;
        const qe::Vec2 screen = space->convertToWorldSpace(at);
        Json::Value event(Json::objectValue);
        event["event"] = "bot";
        event["what"] = "look";
        event["strategy"] = BotStrategyName(meStrategy);
        event["x"] = std::round(at.x);
        event["y"] = std::round(at.y);
        event["sx"] = std::round(screen.x);
        event["sy"] = std::round(screen.y);
        event["section"] = SectionNumber();
        event["paused"] = level->mbPaused;
        event["stall"] = Json::UInt64(mPilot.mnLongestStall);
        qe::Trace::write(event);
    }
}

bool CAutoplay::TapWhenSettled(qe::Node* button)
{
    if (!button) return false;
    const qe::Vec2 at = BotCentre(button);
    if (button != mpSettling) {
        mpSettling = button;
        mnSettleSince = mnFrame;
        return false;
    }
    if (mnFrame < mnSettleSince + kSettleFrames || mnFrame < mnLastTap + kAfterTap) return false;
    if (!mInput.Tap(at)) return false;
    mnLastTap = mnFrame;
    mnWait = int(kAfterTap);
    return true;
}

bool CAutoplay::OnProblem()
{
    qe::Node* scene = BotRunningScene();
    CUIProblemLayer* problem = BotFind<CUIProblemLayer>(scene);
    if (!problem) return false;
    // The game says it cannot go on: a tap ends the run, as it asks.
    if (mnFrame >= mnLastTap + 60 && mInput.Tap(BotCentre(problem))) mnLastTap = mnFrame;
    return true;
}

bool CAutoplay::OnGuide()
{
    CGuidMask* mask = BotFind<CGuidMask>(BotRunningScene());
    if (!mask || mask->mbDone) return false;
    if (mask != mpSettling) {
        mpSettling = mask;
        mnSettleSince = mnFrame;
        return true;
    }
    if (mnFrame < mnSettleSince + kGuideRead) return true;
    // The step is done by touching what it points at, through its hole.
    const qe::Rect& hole = mask->mHitRect;
    if (mInput.Tap(qe::Vec2(hole.origin.x + hole.size.width * 0.5f, hole.origin.y + hole.size.height * 0.5f))) {
        mnLastTap = mnFrame;
        mnWait = 6;
    }
    return true;
}

bool CAutoplay::OnFailDialog()
{
    qe::Node* scene = BotRunningScene();
    CUITaskFail* fail = BotFind<CUITaskFail>(scene);
    if (!fail) return false;
    mPilot.Release(mInput);
    if (mnRevives < kRevivals && !mbGaveUp) {
        if (TapWhenSettled(BotButton(fail, "REVIVE"))) {
            ++mnRevives;
            TraceBot("revive");
        }
        return true;
    }
    if (!mbGaveUp) {
        if (TapWhenSettled(BotButton(fail, "GIVE UP"))) {
            mbGaveUp = true;
            TraceBot("give_up");
        }
        return true;
    }
    qe::ControlButton* replay = BotButton(fail, "REPLAY");
    if (replay && mnLevel > 0) {
        mbLevelOver = true;
        Quit("the level was lost");
        return true;
    }
    // In the campaign every second level lost is left for the hub (its shop, then the map's
    // furthest level again); the others are replayed at once.
    const bool home = mnLosses % 2 == 1;
    if (TapWhenSettled(home ? BotButton(fail, "RETURN") : replay)) {
        mbLevelOver = true;
        ++mnLosses;
    }
    return true;
}

bool CAutoplay::OnVictory()
{
    qe::Node* scene = BotRunningScene();
    CUITaskWin* win = BotFind<CUITaskWin>(scene);
    if (!win) return false;
    mPilot.Release(mInput);
    if (!win->mbReady) return true;
    mbLevelOver = true;
    if (mnLevel > 0) {
        Quit("the level was won");
        return true;
    }
    TapWhenSettled(BotButton(win, "GO ON"));
    return true;
}

bool CAutoplay::OnPauseDialog()
{
    CUIConfigDlg* pause = BotFind<CUIConfigDlg>(BotRunningScene());
    if (!pause) return false;
    TapWhenSettled(BotButton(pause, "RESUME"));
    return true;
}

bool CAutoplay::OnLevel()
{
    CGameLayer* level = CBotWorld::Level();
    if (!level) return false;
    if (level->mbPaused) return true; // a step of the tutorial, the switcher, or the end
    mPilot.Drive(level, mInput);
    return true;
}

bool CAutoplay::OnTitle()
{
    auto* title = dynamic_cast<CUIStartgameScene*>(BotRunningScene());
    if (!title) return false;
    TapWhenSettled(BotButton(title, "START"));
    return true;
}
