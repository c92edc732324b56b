#pragma once

#include <string>

#include "engine/base/Math.h"
#include "engine/scene/Sprite.h"

namespace qe {
class ActionInterval;
class EventListenerTouchOneByOne;
class ProgressTimer;
} // namespace qe

// A round on-screen button: a touch that starts within its radius is claimed, so the pad
// hears its moves and its end wherever the finger goes. Optionally shows a radial
// cool-down over itself and plays an effect when the cool-down is over.
class CSimpleDPad : public qe::Sprite {
public:
    using Handler = void (qe::Ref::*)(CSimpleDPad* sender);
    template <class T>
    static Handler handler(void (T::*fn)(CSimpleDPad*))
    {
        return static_cast<Handler>(fn);
    }

    // nullptr when `image` cannot be read.
    static CSimpleDPad* dPadWithFile(const char* image, const char* cdImage, float radius, float cdDuration);
    ~CSimpleDPad() override;
    bool initWithFile(const char* image, const char* cdImage, float radius, float cdDuration);
    const char* getTraceName() const override { return "CSimpleDPad"; }

    // The touch listener is made on the first entry and stays until cleanup: off the
    // screen it hears nothing, and a finger that stays on the pad while the HUD moves to
    // the next section's scene presses it again there.
    void onEnter() override;
    void cleanup() override;

    template <class T>
    void AttachTouchBegan(T* target, void (T::*fn)(CSimpleDPad*))
    {
        mpBeganTarget = target;
        mfnBegan = handler(fn);
    }
    template <class T>
    void AttachTouchMoved(T* target, void (T::*fn)(CSimpleDPad*))
    {
        mpMovedTarget = target;
        mfnMoved = handler(fn);
    }
    template <class T>
    void AttachTouchEnded(T* target, void (T::*fn)(CSimpleDPad*))
    {
        mpEndedTarget = target;
        mfnEnded = handler(fn);
    }

    void setCDEffect(const char* file, const qe::Vec2& offset);
    // Runs the overlay down from full over the cool-down; the pad is cooling down until then.
    void startCDAction();
    void pauseCDAction();
    void resumeCDAction();
    void zoomOnTouch(bool on);
    void skillReadyCallback(qe::Node* node);

    // The touch rules, also used by the desktop keys to press a pad as a finger would.
    // Began returns whether the pad claims the touch (it starts within the radius).
    bool myTouchBegan(const qe::Vec2& location);
    void myTouchMoved(const qe::Vec2& location);
    void myTouchEnded(const qe::Vec2& location);
    // A desktop key holding the pad at `location`: the touch rules, and the hold is kept
    // like a finger's while the pad is away. Releasing a key that holds nothing does nothing.
    bool KeyPress(const qe::Vec2& location);
    void KeyMove(const qe::Vec2& location);
    void KeyRelease();

    // How the trace names the pad: the player's word for it and, for an item's pad, the
    // item's table ID; the node's name stays beside it. Unset, the node's name.
    void SetTraceLabel(const std::string& label, int item = 0)
    {
        mstrTraceLabel = label;
        mnTraceItem = item;
    }

    bool IsCoolingDown() const { return mbCoolingDown; }
    float GetRadius() const { return mfRadius; }
    const qe::Vec2& GetTouchLocation() const { return mTouchLocation; }
    qe::ProgressTimer* GetCDBar() const { return mpCDBar; }
    const std::string& GetCDEffect() const { return mstrCDEffect; }

    static constexpr int CD_BAR_TAG = 888;

private:
    CSimpleDPad() = default;
    void Call(qe::Ref* target, Handler fn);
    void TraceTouch(const char* phase);
    void ForgetFinger(int id);
    // Fingers held on the pad (touch ids), so a pad back on the screen knows them.
    static constexpr int MAX_FINGERS = 10;
    int mnFingers[MAX_FINGERS] = {};
    int mnFingerCount = 0;
    // Keys holding the pad, and where the last of them holds it.
    int mnKeyHolds = 0;
    qe::Vec2 mKeyLocation;

    std::string mstrCDEffect;
    std::string mstrTraceLabel;
    int mnTraceItem = 0;
    qe::Vec2 mCDEffectOffset;
    float mfRadius = 0.f;
    float mfCDDuration = 0.f;
    qe::Vec2 mTouchLocation;
    qe::Ref* mpBeganTarget = nullptr;
    qe::Ref* mpMovedTarget = nullptr;
    qe::Ref* mpEndedTarget = nullptr;
    Handler mfnBegan = nullptr;
    Handler mfnMoved = nullptr;
    Handler mfnEnded = nullptr;
    qe::EventListenerTouchOneByOne* mpListener = nullptr;
    bool mbCoolingDown = false;
    qe::ProgressTimer* mpCDBar = nullptr;
    // The press and release zooms, made once and run again on every touch.
    qe::ActionInterval* mpZoom[2] = {nullptr, nullptr};
};
