/*
 * Turns wishes about keys and one finger into input events appended to a list the caller supplies.
 * Begin sets the frame and the list and sends what has fallen due; the other calls then send at
 * once or leave an event in mvPending for a later Begin. mvHeld follows the keys that have gone
 * down and not yet up.
 */
#include "BotInput.h"

#include <algorithm>

void CBotInput::Begin(uint64_t frame, std::vector<qe::InputEvent>* out)
{
    mnFrame = frame;
    mpOut = out;
    for (size_t i = 0; i < mvPending.size();) {
        if (mvPending[i].mnAt > frame) {
            ++i;
            continue;
        }
        // Copied before the erase, which moves the next entry into slot i; that is also why i
        // stays put here.
        const qe::InputEvent e = mvPending[i].mEvent;
        mvPending.erase(mvPending.begin() + long(i));
        if (e.kind == qe::InputEvent::Kind::KeyDown) {
            if (!IsHeld(e.key)) mvHeld.push_back(e.key);
        } else if (e.kind == qe::InputEvent::Kind::KeyUp) {
            mvHeld.erase(std::remove(mvHeld.begin(), mvHeld.end(), e.key), mvHeld.end());
        }
        Emit(e);
    }
}

void CBotInput::Emit(qe::InputEvent e)
{
    // Stamped on sending, so a delayed event carries the frame it goes out in.
    e.frame = mnFrame;
    if (mpOut) mpOut->push_back(e);
}

void CBotInput::Key(const std::string& key, bool down)
{
    qe::InputEvent e;
    e.kind = down ? qe::InputEvent::Kind::KeyDown : qe::InputEvent::Kind::KeyUp;
    e.key = key;
    Emit(e);
}

bool CBotInput::IsHeld(const std::string& key) const
{
    return std::find(mvHeld.begin(), mvHeld.end(), key) != mvHeld.end();
}

void CBotInput::Hold(const std::string& key, bool down)
{
    // A press or release already on its way decides the key until it has gone out.
    for (const SPending& p : mvPending)
        if (p.mEvent.key == key) return;
    if (IsHeld(key) == down) return;
    if (down)
        mvHeld.push_back(key);
    else
        mvHeld.erase(std::remove(mvHeld.begin(), mvHeld.end(), key), mvHeld.end());
    Key(key, down);
}

void CBotInput::Repress(const std::string& key)
{
    for (const SPending& p : mvPending)
        if (p.mEvent.key == key) return;
    // Must come before the push below: with a press pending for this key, Hold would return early
    // and send no release.
    if (IsHeld(key)) Hold(key, false);
    SPending again;
    again.mnAt = mnFrame + 1;
    again.mEvent.kind = qe::InputEvent::Kind::KeyDown;
    again.mEvent.key = key;
    mvPending.push_back(again);
}

void CBotInput::Press(const std::string& key, int frames)
{
    for (const SPending& p : mvPending)
        if (p.mEvent.key == key) return;
    if (IsHeld(key)) return;
    Key(key, true);
    mvHeld.push_back(key);
    SPending up;
    // At least one frame, so 0 still gives a separate release; 3 at frame 100 lifts at 103.
    up.mnAt = mnFrame + uint64_t(std::max(1, frames));
    up.mEvent.kind = qe::InputEvent::Kind::KeyUp;
    up.mEvent.key = key;
    mvPending.push_back(up);
}

bool CBotInput::Busy() const
{
    for (const SPending& p : mvPending)
        if (p.mEvent.kind == qe::InputEvent::Kind::TouchUp) return true;
    return false;
}

bool CBotInput::Tap(const qe::Vec2& at)
{
    if (Busy()) return false;
    qe::InputEvent down;
    down.kind = qe::InputEvent::Kind::TouchDown;
    down.location = at;
    down.touchId = kTouchId;
    Emit(down);
    SPending up;
    up.mnAt = mnFrame + 3;
    // The copy gives the lift the same place and touch id as the press.
    up.mEvent = down;
    up.mEvent.kind = qe::InputEvent::Kind::TouchUp;
    mvPending.push_back(up);
    return true;
}

void CBotInput::ReleaseAll()
{
    // Pending presses are dropped; pending lifts go out now.
    std::vector<SPending> pending;
    pending.swap(mvPending);
    // Pending key releases need no sending here, as their keys are still in mvHeld and go up
    // below.
    for (const SPending& p : pending) {
        if (p.mEvent.kind == qe::InputEvent::Kind::TouchUp) Emit(p.mEvent);
    }
    std::vector<std::string> held;
    held.swap(mvHeld);
    for (const std::string& key : held) Key(key, false);
}
