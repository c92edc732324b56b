#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CBotInput;
class CUIInteractive;
namespace qe {
class Node;
} // namespace qe

// The bot on the hub: between levels it buys what a sensible player buys (the gun in the
// attack slot a level up and ammunition for every fitted gun, then a weapon it can afford to
// unlock, fitted into a free slot), keeping some coins in hand; then it turns the map to
// the next level and starts it.
class CBotHub {
public:
    // What a purchase may not leave less of.
    static constexpr int kKeepCoins = 600;

    // One look at the hub; true when the bot acted (or waits for the hub to settle).
    // `level` is the level to start; 0 when no level is left.
    bool Act(CUIInteractive* hub, int level, CBotInput& input, uint64_t frame);
    // Off the hub: the next visit shops anew.
    void Arrive();

private:
    enum E_BUY { BUY_AMMO, BUY_UPGRADE, BUY_UNLOCK, BUY_FIT };
    struct SBuy {
        int mnCsvId;
        int mnTab; // the weapons panel's tab of its kind
        E_BUY meWhat;
        int mnTarget; // rounds held, or the level, once it is bought
    };
    bool Tap(qe::Node* node, CBotInput& input, uint64_t frame);
    bool Shop(CUIInteractive* hub, CBotInput& input, uint64_t frame);
    void Plan();
    bool Done(const SBuy& buy) const;

    std::vector<SBuy> mvPlan;
    std::size_t mnNext = 0;
    int mnTries = 0;
    uint64_t mnLastTap = 0;
    bool mbPlanned = false;
    bool mbShopped = false;
    bool mbUpgradePressed = false;
};
