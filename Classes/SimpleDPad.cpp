/*
 * Runs a round on-screen button that fingers and keys can hold, with an optional radial cool-down
 * bar. Touches from the listener and key calls end in the same myTouch methods, which store the
 * place, trace, zoom the picture and call the registered handlers. Held fingers and keys are
 * counted, so that onEnter can tell whether the pad is still held when it comes back on the
 * screen. The cool-down runs as an action and ends in skillReadyCallback.
 */
#include "SimpleDPad.h"

#include <json/value.h>

#include "CEffect.h"
#include "GameInfo.h"
#include "engine/base/Trace.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Event.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Touch.h"
#include "engine/ui/ProgressTimer.h"

namespace {
// Separate tags, so that stopping the zoom leaves a cool-down running and the other way round.
constexpr int kZoomAction = 7001;
constexpr int kCDAction = 7002;
} // namespace

CSimpleDPad* CSimpleDPad::dPadWithFile(const char* image, const char* cdImage, float radius, float cdDuration)
{
    auto* pad = new CSimpleDPad();
    if (!pad->initWithFile(image, cdImage, radius, cdDuration)) {
        delete pad;
        return nullptr;
    }
    pad->autorelease();
    return pad;
}

CSimpleDPad::~CSimpleDPad()
{
    if (mpListener) mpListener->release();
    for (qe::ActionInterval* zoom : mpZoom)
        if (zoom) zoom->release();
}

// Fails only for the button's own picture. A cool-down picture that does not load just leaves the
// pad without a bar, which startCDAction allows for.
bool CSimpleDPad::initWithFile(const char* image, const char* cdImage, float radius, float cdDuration)
{
    if (!image || !qe::Sprite::initWithFile(image)) return false;
    mfRadius = radius;
    mfCDDuration = cdDuration;
    if (cdImage && *cdImage) {
        if (qe::Sprite* cd = qe::Sprite::create(cdImage)) {
            mpCDBar = qe::ProgressTimer::create(cd);
            mpCDBar->setType(qe::ProgressTimer::Type::Radial);
            mpCDBar->setReverseDirection(true);
            mpCDBar->setPercentage(0.f);
            addChild(mpCDBar, 10, CD_BAR_TAG);
        }
    }
    return true;
}

void CSimpleDPad::onEnter()
{
    qe::Sprite::onEnter();
    // Made at the first entry and kept while the pad is off the screen; cleanup drops it, and a
    // later entry then makes a new one.
    if (!mpListener) {
        mpListener = qe::EventListenerTouchOneByOne::create();
        mpListener->retain();
        mpListener->onTouchBegan = [this](qe::Touch* touch, qe::Event*) {
            // A refused touch is left to other listeners. An accepted one also marks the keys as
            // not in use.
            if (!myTouchBegan(touch->getLocation())) return false;
            if (g_pGameinfo) g_pGameinfo->mbKeysInUse = false;
            if (mnFingerCount < MAX_FINGERS) mnFingers[mnFingerCount++] = touch->getId();
            return true;
        };
        mpListener->onTouchMoved = [this](qe::Touch* touch, qe::Event*) { myTouchMoved(touch->getLocation()); };
        mpListener->onTouchEnded = [this](qe::Touch* touch, qe::Event*) {
            ForgetFinger(touch->getId());
            myTouchEnded(touch->getLocation());
        };
        // A finger taken away by the system lets go like one lifted.
        mpListener->onTouchCancelled = [this](qe::Touch* touch, qe::Event*) {
            ForgetFinger(touch->getId());
            myTouchEnded(touch->getLocation());
        };
        getEventDispatcher()->addEventListenerWithSceneGraphPriority(mpListener, this);
        return;
    }
    // Back on the screen: fingers lifted meanwhile were never heard, those still down press again.
    qe::EventDispatcher* events = getEventDispatcher();
    // Runs downwards because ForgetFinger moves the last entry into the gap; from this side, that
    // entry has already been looked at.
    for (int i = mnFingerCount - 1; i >= 0; --i)
        if (!mpListener->hasClaimed(mnFingers[i]) || !events->findTouch(mnFingers[i])) ForgetFinger(mnFingers[i]);
    // Nothing holds the pad any more, so the zoom is undone at once, without the ended handler
    // being called.
    if (mnFingerCount == 0 && mnKeyHolds == 0) {
        stopActionByTag(kZoomAction);
        setScale(1.f);
        return;
    }
    // Where the finger or key holds it now (a touch elsewhere may have written the stored place).
    if (mnFingerCount == 0)
        mTouchLocation = mKeyLocation;
    else if (const qe::Touch* touch = events->findTouch(mnFingers[mnFingerCount - 1]))
        mTouchLocation = touch->getLocation();
    TraceTouch("down");
    Call(mpBeganTarget, mfnBegan);
}

// The listener's callbacks hold `this`, so it is taken out of the dispatcher here. The counts are
// cleared as well, or a later entry would take the pad for held.
void CSimpleDPad::cleanup()
{
    if (mpListener) {
        getEventDispatcher()->removeEventListener(mpListener);
        mpListener->release();
        mpListener = nullptr;
    }
    mnFingerCount = 0;
    mnKeyHolds = 0;
    qe::Sprite::cleanup();
}

// Fills the gap with the last entry, so order is not kept: forgetting 4 in 4, 7, 9 leaves 9, 7. An
// unknown id changes nothing.
void CSimpleDPad::ForgetFinger(int id)
{
    for (int i = 0; i < mnFingerCount; ++i)
        if (mnFingers[i] == id) {
            mnFingers[i] = mnFingers[--mnFingerCount];
            return;
        }
}

void CSimpleDPad::Call(qe::Ref* target, Handler fn)
{
    if (!target || !fn) return;
    // A handler may take the pad off the screen; it lives until the call returns.
    retain();
    (target->*fn)(this);
    release();
}

void CSimpleDPad::TraceTouch(const char* phase)
{
    if (!qe::Trace::isOpen()) return;
    Json::Value event(Json::objectValue);
    event["event"] = "button";
    // The node's name stands in when no label is set; "control" carries that name in both cases.
    event["name"] = mstrTraceLabel.empty() ? getName() : mstrTraceLabel;
    event["control"] = getName();
    if (mnTraceItem) event["item"] = mnTraceItem;
    event["touch"] = phase;
    qe::Trace::write(event);
}

bool CSimpleDPad::myTouchBegan(const qe::Vec2& location)
{
    mTouchLocation = location;
    if (location.distance(getPosition()) > mfRadius) return false;
    TraceTouch("down");
    zoomOnTouch(true);
    Call(mpBeganTarget, mfnBegan);
    return true;
}

void CSimpleDPad::myTouchMoved(const qe::Vec2& location)
{
    mTouchLocation = location;
    Call(mpMovedTarget, mfnMoved);
}

// The place is not stored, so the ended handler still finds the last one pressed or moved to.
void CSimpleDPad::myTouchEnded(const qe::Vec2&)
{
    TraceTouch("up");
    zoomOnTouch(false);
    Call(mpEndedTarget, mfnEnded);
}

// Goes through the touch path, so a key obeys the same radius and calls the same handler. Holds
// are counted, and each accepted press needs its own KeyRelease.
bool CSimpleDPad::KeyPress(const qe::Vec2& location)
{
    if (!myTouchBegan(location)) return false;
    ++mnKeyHolds;
    mKeyLocation = location;
    return true;
}

void CSimpleDPad::KeyMove(const qe::Vec2& location)
{
    if (mnKeyHolds == 0) return;
    mKeyLocation = location;
    myTouchMoved(location);
}

// Lets go at the last place a key held; without a hold it does nothing, so a stray release does
// not reach the handler.
void CSimpleDPad::KeyRelease()
{
    if (mnKeyHolds == 0) return;
    --mnKeyHolds;
    myTouchEnded(mKeyLocation);
}

void CSimpleDPad::setCDEffect(const char* file, const qe::Vec2& offset)
{
    mstrCDEffect = file ? file : "";
    mCDEffectOffset = offset;
    if (mpCDBar) mpCDBar->setPosition(offset);
}

void CSimpleDPad::startCDAction()
{
    mbCoolingDown = true;
    if (!mpCDBar) {
        // Nothing to run down: the cool-down passes with the next frame as a zero one would.
        auto* wait = qe::Sequence::create(qe::DelayTime::create(mfCDDuration),
                                          qe::CallFunc::create([this] { skillReadyCallback(this); }));
        wait->setTag(kCDAction);
        runAction(wait);
        return;
    }
    // A cool-down started during another replaces it, and the bar begins again from 99. With a
    // duration of 2 seconds it stands at 49.5 after one.
    mpCDBar->stopActionByTag(kCDAction);
    mpCDBar->setPercentage(99.f);
    auto* run = qe::Sequence::create(qe::ProgressFromTo::create(mfCDDuration, 99.f, 0.f),
                                     qe::CallFunc::create([this] { skillReadyCallback(mpCDBar); }));
    run->setTag(kCDAction);
    mpCDBar->runAction(run);
}

// The run-down is an action of the bar, so pausing the bar holds it while the pad's own zoom goes
// on. Without a bar this has no effect.
void CSimpleDPad::pauseCDAction()
{
    if (mpCDBar) mpCDBar->pause();
}

void CSimpleDPad::resumeCDAction()
{
    if (mpCDBar) mpCDBar->resume();
}

void CSimpleDPad::zoomOnTouch(bool on)
{
    // The two zoom actions are made once, retained and used again, so a running one has to be
    // stopped before it can be run anew.
    stopActionByTag(kZoomAction);
    qe::ActionInterval*& zoom = mpZoom[on ? 1 : 0];
    if (!zoom) {
        zoom = qe::ScaleTo::create(0.05f, on ? 1.2f : 1.f);
        zoom->setTag(kZoomAction);
        zoom->retain();
    }
    runAction(zoom);
}

// Ends the cool-down first, so the pad is ready even when there is no effect to play.
void CSimpleDPad::skillReadyCallback(qe::Node*)
{
    mbCoolingDown = false;
    if (mstrCDEffect.empty() || !getParent()) return;
    CCEffect* effect = CCEffect::LoadFile(mstrCDEffect.c_str(), getParent());
    if (!effect) return;
    const qe::Size& size = getContentSize();
    // The offset counts from the picture's lower left corner, as it does for the bar, taking the
    // pad's position as its middle. For an 80 by 80 pad at (400,100), an offset of (40,40) gives
    // (400,100).
    effect->StartAtPos(getPosition() - qe::Vec2(size.width * 0.5f, size.height * 0.5f) + mCDEffectOffset, false);
}
