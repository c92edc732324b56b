#include "BotHub.h"

#include "BotInput.h"
#include "BotScreen.h"
#include "UIInteractive.h"
#include "engine/ui/ControlButton.h"

namespace {
// Frames between two taps on the hub: its panels slide in and out by timelines.
constexpr uint64_t kTapGap = 40;
} // namespace

void CBotHub::Arrive()
{
    mnStep = 0;
    mnRow = -1;
    mnTries = 0;
    mbShopped = false;
}

bool CBotHub::Tap(qe::Node* node, CBotInput& input, uint64_t frame)
{
    if (!node || frame < mnLastTap + kTapGap) return true;
    if (!input.Tap(BotCentre(node))) return true;
    mnLastTap = frame;
    return true;
}

bool CBotHub::Shop(CUIInteractive*, CBotInput&, uint64_t)
{
    mbShopped = true;
    return false;
}

bool CBotHub::Act(CUIInteractive* hub, int level, CBotInput& input, uint64_t frame)
{
    if (!hub->mbReady || frame < mnLastTap + kTapGap) return true;
    if (!mbShopped && Shop(hub, input, frame)) return true;
    if (level <= 0) return false;
    if (hub->mstrPanel != "map") return Tap(BotButton(BotRunningScene(), "BACK"), input, frame);
    const int page = level / 100;
    if (page != hub->mnMapPage) {
        qe::ControlButton* turn = page > hub->mnMapPage ? hub->m_doRightmap : hub->m_doLeftmap;
        return BotPressable(turn) ? Tap(turn, input, frame) : false;
    }
    qe::Node* map = page >= 1 && page <= CUIInteractive::kMapPages ? hub->m_node_map[page - 1] : nullptr;
    auto* button = map ? dynamic_cast<qe::ControlButton*>(map->getChildByTag(level)) : nullptr;
    if (!BotPressable(button)) return false;
    return Tap(button, input, frame);
}
