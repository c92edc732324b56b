#pragma once

#include <cstdint>

class CBotInput;
class CUIInteractive;
namespace qe {
class Node;
} // namespace qe

// The bot on the hub: between levels it buys what a sensible player buys (ammunition for
// the fitted guns, then a weapon it can afford to unlock, fitted into a free slot), then it
// turns the map to the next level and starts it.
class CBotHub {
public:
    // One look at the hub; true when the bot acted (or waits for the hub to settle).
    // `level` is the level to start; 0 when no level is left.
    bool Act(CUIInteractive* hub, int level, CBotInput& input, uint64_t frame);
    // A new visit: the shopping starts over.
    void Arrive();

private:
    bool Tap(qe::Node* node, CBotInput& input, uint64_t frame);
    bool Shop(CUIInteractive* hub, CBotInput& input, uint64_t frame);

    int mnStep = 0;
    int mnRow = -1;
    int mnTries = 0;
    uint64_t mnLastTap = 0;
    bool mbShopped = false;
};
