#pragma once

#include "engine/base/Ref.h"

#include <cstdint>

namespace qe {

// Events a control sends to its handlers; values are bits so that one handler can take several.
enum class ControlEvent : uint32_t {
    TouchDown = 1u << 0,
    DragInside = 1u << 1,
    DragOutside = 1u << 2,
    DragEnter = 1u << 3,
    DragExit = 1u << 4,
    TouchUpInside = 1u << 5,
    TouchUpOutside = 1u << 6,
    TouchCancel = 1u << 7,
    ValueChanged = 1u << 8,
};
constexpr uint32_t operator|(ControlEvent a, ControlEvent b) { return uint32_t(a) | uint32_t(b); }
constexpr uint32_t operator|(uint32_t a, ControlEvent b) { return a | uint32_t(b); }

// A handler: a member function of the target, given the control and the event.
using ControlFn = void (Ref::*)(Ref* sender, ControlEvent event);
template <class T>
ControlFn controlFn(void (T::*fn)(Ref*, ControlEvent))
{
    return static_cast<ControlFn>(fn);
}

} // namespace qe
