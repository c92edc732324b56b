#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BotInput.h"
#include "BotPilot.h"
#include "engine/input/InputScript.h"

class CBotHub;
namespace qe {
class ControlButton;
class Node;
} // namespace qe

// The player bot: plays the game from the logo on, through the same touches and keys a
// player's fingers would make. Each frame it looks at the screen (and, in a level, at the
// level's world) and says what input the host is to deliver before the frame runs. Only
// its own dice decide between equal choices, so a seed gives the same run every time.
//
// With a level, it plays that level once and then closes the game; without, it plays the
// campaign from where the save stands until no level is left.
class CAutoplay {
public:
    CAutoplay(uint32_t seed, int level, E_BOT_STRATEGY strategy = BOT_PLAY);
    ~CAutoplay();

    // The input of frame `frame` (counted from 1, as the host does), appended to `out`.
    void Frame(uint64_t frame, std::vector<qe::InputEvent>& out);

    // How many revivals the bot takes in one attempt at a level before it gives up.
    static constexpr int kRevivals = 3;

private:
    void Observe();
    bool OnGuide();
    bool OnFailDialog();
    bool OnVictory();
    bool OnPauseDialog();
    bool OnLevel();
    bool OnTitle();
    bool OnProblem();
    void Quit(const char* why);
    // Taps `button` once it has stood still on screen for a moment.
    bool TapWhenSettled(qe::Node* button);
    void TraceBot(const char* what);
    int SectionNumber() const;

    int mnLevel;
    E_BOT_STRATEGY meStrategy;
    CBotInput mInput;
    CBotPilot mPilot;
    std::unique_ptr<CBotHub> mpHub;
    std::vector<qe::InputEvent>* mpOut = nullptr;
    uint64_t mnFrame = 0;
    int mnWait = 0;
    bool mbQuit = false;
    // What is on screen, to see it change.
    const void* mpLevelSeen = nullptr;
    size_t mnSectionsSeen = 0;
    bool mbHeroLiving = false;
    bool mbLevelOver = false;
    int mnRevives = 0;
    bool mbGaveUp = false;
    int mnLosses = 0; // levels given up in the campaign
    qe::Node* mpSettling = nullptr;
    // Which dialogs and screens the bot presses on were up last frame (bits), to see one open.
    unsigned mnScreensSeen = 0;
    uint64_t mnSettleSince = 0;
    uint64_t mnLastTap = 0;
};
