/*
 * Turns frame time into progress from 0 to 1 and applies it to a node or hands it on to child
 * actions. Moves, scales, rotations, fades and tints record the node's value in startWithTarget
 * and compute each frame from it, so rounding does not build up. Sequence, Spawn and Repeat turn
 * progress back into seconds and drive their children by startWithTarget, update and stop, never
 * by step. Children stay retained until the destructor. A start with a non-null node has to come
 * before the first update.
 */
#include "engine/scene/ActionInterval.h"

#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>

namespace qe {

bool ActionInterval::initWithDuration(float duration)
{
    // A negative duration becomes 0, which makes the action finish on its first step.
    duration_ = duration < 0.f ? 0.f : duration;
    elapsed_ = 0.0;
    return true;
}

void ActionInterval::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    elapsed_ = 0.0;
}

void ActionInterval::step(float dt)
{
    // Not capped at the duration: RepeatForever reads the excess to carry it into the next round.
    elapsed_ += dt;
    float t = 1.f;
    // With a duration of 2 and 0.5 elapsed, t is 0.25. A zero duration skips the division and goes
    // straight to 1, and a negative total is held at 0.
    if (duration_ > 0.f && elapsed_ + kEpsilon < duration_) t = float(std::max(0.0, elapsed_ / duration_));
    update(t);
}

// Uses the same tolerance as step, so the step that sends t = 1 is also the one after which the
// action is done.
bool ActionInterval::isDone() const { return elapsed_ + kEpsilon >= duration_; }

// ---------------------------------------------------------------- Sequence

namespace {

// Lets a list end in nullptr. Anything after the first null is dropped, whereas the vector form of
// create treats a null as a failure.
std::vector<FiniteTimeAction*> untilNull(std::initializer_list<FiniteTimeAction*> list)
{
    std::vector<FiniteTimeAction*> v;
    for (FiniteTimeAction* a : list) {
        if (!a) break;
        v.push_back(a);
    }
    return v;
}

// Each child is copied because children hold running state, such as start values, that two parents
// must not share.
std::vector<FiniteTimeAction*> clones(const std::vector<FiniteTimeAction*>& v)
{
    std::vector<FiniteTimeAction*> out;
    out.reserve(v.size());
    for (FiniteTimeAction* a : v) out.push_back(a->clone());
    return out;
}

} // namespace

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions)
{
    return makeAutoreleased<Sequence>(actions);
}

Sequence* Sequence::createWithList(std::initializer_list<FiniteTimeAction*> actions)
{
    return create(untilNull(actions));
}

bool Sequence::init(const std::vector<FiniteTimeAction*>& actions)
{
    double total = 0.0;
    for (FiniteTimeAction* a : actions) {
        // Children accepted before the null are already retained and listed, so the destructor
        // releases them.
        if (!a) return false;
        a->retain();
        actions_.push_back(a);
        // Each child starts where the one before it ends: durations 1, 0 and 2 give starts 0, 1
        // and 1 and a total of 3.
        starts_.push_back(total);
        total += a->getDuration();
    }
    return initWithDuration(float(total));
}

Sequence::~Sequence()
{
    for (FiniteTimeAction* a : actions_) a->release();
}

Sequence* Sequence::clone() const { return create(clones(actions_)); }

Sequence* Sequence::reverse() const
{
    std::vector<FiniteTimeAction*> r;
    for (auto it = actions_.rbegin(); it != actions_.rend(); ++it) {
        FiniteTimeAction* a = (*it)->reverse();
        // One child without a reverse, such as a MoveTo, leaves the whole sequence without one.
        if (!a) return nullptr;
        r.push_back(a);
    }
    return create(r);
}

void Sequence::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    current_ = 0;
    // Children are started only when their turn comes, so each one records the node's values as
    // its predecessor left them.
    currentStarted_ = false;
}

void Sequence::stop()
{
    // Only the current child can be running: earlier ones were stopped as they finished, and later
    // ones have not started.
    if (currentStarted_ && current_ < actions_.size()) actions_[current_]->stop();
    currentStarted_ = false;
    ActionInterval::stop();
}

void Sequence::step(float dt)
{
    elapsed_ += dt;
    // Passes seconds on directly rather than through a fraction of the duration and back, which
    // also avoids dividing by a zero duration.
    advanceTo(elapsed_);
}

void Sequence::update(float t) { advanceTo(double(t) * duration_); }

// Brings every child up to `time`: children whose span has passed are finished (update(1),
// stop) in order, the one the time falls in gets its local progress. So the time left over
// by one child goes on to the next, and an instant child at the end fires on the frame
// its start time is reached.
void Sequence::advanceTo(double time)
{
    Node* target = target_;
    while (current_ < actions_.size()) {
        FiniteTimeAction* a = actions_[current_];
        const double start = starts_[current_];
        const double d = a->getDuration();
        // Time may run backwards under an easing curve. Finished children are not reopened, and
        // nothing happens before the current child's start.
        if (time + kEpsilon < start) return;
        if (!currentStarted_) {
            a->startWithTarget(target);
            currentStarted_ = true;
        }
        // For durations 1, 0 and 2 at time 1.5, the first two children finish in this loop and the
        // third gets 0.25. The zero case must come first, as it also keeps the division below from
        // dividing by 0.
        if (d <= 0.0 || time + kEpsilon >= start + d) {
            a->update(1.f);
            a->stop();
            ++current_;
            currentStarted_ = false;
            // The child may have stopped us (a call that stops the node's actions).
            if (!target_) return;
            continue;
        }
        a->update(float((time - start) / d));
        return;
    }
}

// ---------------------------------------------------------------- Spawn

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) { return makeAutoreleased<Spawn>(actions); }

Spawn* Spawn::createWithList(std::initializer_list<FiniteTimeAction*> actions) { return create(untilNull(actions)); }

bool Spawn::init(const std::vector<FiniteTimeAction*>& actions)
{
    float longest = 0.f;
    for (FiniteTimeAction* a : actions) {
        if (!a) return false;
        a->retain();
        actions_.push_back(a);
        // The spawn lasts as long as its longest child; shorter ones end early and are left alone
        // from then on.
        longest = std::max(longest, a->getDuration());
    }
    finished_.assign(actions_.size(), false);
    return initWithDuration(longest);
}

Spawn::~Spawn()
{
    for (FiniteTimeAction* a : actions_) a->release();
}

Spawn* Spawn::clone() const { return create(clones(actions_)); }

Spawn* Spawn::reverse() const
{
    std::vector<FiniteTimeAction*> r;
    for (FiniteTimeAction* a : actions_) {
        FiniteTimeAction* x = a->reverse();
        if (!x) return nullptr;
        r.push_back(x);
    }
    return create(r);
}

void Spawn::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    for (size_t i = 0; i < actions_.size(); ++i) {
        // All children start together, so each records the node's values before any of them has
        // changed it through update.
        actions_[i]->startWithTarget(target);
        finished_[i] = false;
    }
}

void Spawn::stop()
{
    for (size_t i = 0; i < actions_.size(); ++i)
        if (!finished_[i]) actions_[i]->stop();
    ActionInterval::stop();
}

void Spawn::update(float t)
{
    // With children of 1 and 3, t = 0.5 means time 1.5: the first is finished and the second gets
    // 0.5.
    const double time = double(t) * duration_;
    for (size_t i = 0; i < actions_.size(); ++i) {
        if (finished_[i]) continue;
        FiniteTimeAction* a = actions_[i];
        const double d = a->getDuration();
        if (d <= 0.0 || time + kEpsilon >= d) {
            a->update(1.f);
            a->stop();
            finished_[i] = true;
        } else {
            a->update(float(time / d));
        }
        // A child may have stopped us (its node removed with clean-up).
        if (!target_) return;
    }
}

// ---------------------------------------------------------------- Repeat

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) { return makeAutoreleased<Repeat>(action, times); }

bool Repeat::init(FiniteTimeAction* action, unsigned times)
{
    // Zero rounds are refused, so at least one round is played.
    if (!action || times == 0) return false;
    action->retain();
    inner_ = action;
    times_ = times;
    return initWithDuration(action->getDuration() * float(times));
}

Repeat::~Repeat()
{
    if (inner_) inner_->release();
}

Repeat* Repeat::clone() const { return create(inner_->clone(), times_); }

Repeat* Repeat::reverse() const
{
    FiniteTimeAction* r = inner_->reverse();
    return r ? create(r, times_) : nullptr;
}

void Repeat::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    done_ = 0;
    // The first round starts here and later ones in update, once the round before has been
    // stopped.
    inner_->startWithTarget(target);
    innerRunning_ = true;
}

void Repeat::stop()
{
    if (innerRunning_) inner_->stop();
    innerRunning_ = false;
    ActionInterval::stop();
}

void Repeat::update(float t)
{
    const double d = inner_->getDuration();
    const double time = double(t) * duration_;
    while (done_ < times_) {
        // For an inner duration of 0.5 played 3 times, time 1.2 finishes two rounds and gives the
        // third, which starts at 1.0, a progress of 0.4.
        const double start = d * done_;
        if (!innerRunning_) {
            inner_->startWithTarget(target_);
            innerRunning_ = true;
        }
        // An inner action of zero duration plays all its rounds within one update, since each pass
        // counts as a full round.
        if (d <= 0.0 || time + kEpsilon >= start + d) {
            inner_->update(1.f);
            inner_->stop();
            innerRunning_ = false;
            ++done_;
            // The round may have stopped us (its node removed with clean-up).
            if (!target_) return;
            continue;
        }
        inner_->update(float((time - start) / d));
        return;
    }
}

// Counts finished rounds instead of comparing times, so rounding in the multiplied duration cannot
// cut off the last round.
bool Repeat::isDone() const { return done_ >= times_; }

// ---------------------------------------------------------------- DelayTime

DelayTime* DelayTime::create(float duration)
{
    DelayTime* a = new DelayTime();
    a->initWithDuration(duration);
    a->autorelease();
    return a;
}

DelayTime* DelayTime::clone() const { return create(duration_); }
DelayTime* DelayTime::reverse() const { return create(duration_); }

// ---------------------------------------------------------------- moves

MoveBy* MoveBy::create(float duration, const Vec2& delta) { return makeAutoreleased<MoveBy>(duration, delta); }

bool MoveBy::init(float duration, const Vec2& delta)
{
    delta_ = delta;
    return initWithDuration(duration);
}

MoveBy* MoveBy::clone() const { return create(duration_, delta_); }
// Moving by (10, 0) reverses to moving by (-10, 0), wherever the node is by then.
MoveBy* MoveBy::reverse() const { return create(duration_, -delta_); }

void MoveBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // Taken anew on each start, so a repeated MoveBy goes on from where the last round ended.
    start_ = target->getPosition();
}

void MoveBy::update(float t)
{
    // Sets an absolute position: a change made to the node's position by anything else during the
    // move is overwritten on the next update.
    if (target_) target_->setPosition(start_ + delta_ * t);
}

MoveTo* MoveTo::create(float duration, const Vec2& position) { return makeAutoreleased<MoveTo>(duration, position); }

bool MoveTo::init(float duration, const Vec2& position)
{
    end_ = position;
    return initWithDuration(duration);
}

MoveTo* MoveTo::clone() const { return create(duration_, end_); }
// The place to return to depends on the node and is unknown until the start, so there is no
// reverse.
MoveTo* MoveTo::reverse() const { return nullptr; }

void MoveTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}

void MoveTo::update(float t)
{
    if (!target_) return;
    // The end value exactly, not start + (end - start) * 1 with its rounding.
    target_->setPosition(t >= 1.f ? end_ : start_ + (end_ - start_) * t);
}

// ---------------------------------------------------------------- scales

ScaleTo* ScaleTo::create(float duration, float scale) { return makeAutoreleased<ScaleTo>(duration, scale, scale); }
ScaleTo* ScaleTo::create(float duration, float sx, float sy) { return makeAutoreleased<ScaleTo>(duration, sx, sy); }

bool ScaleTo::init(float duration, float sx, float sy)
{
    endX_ = sx;
    endY_ = sy;
    return initWithDuration(duration);
}

ScaleTo* ScaleTo::clone() const { return create(duration_, endX_, endY_); }
ScaleTo* ScaleTo::reverse() const { return nullptr; }

void ScaleTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
}

void ScaleTo::update(float t)
{
    if (!target_) return;
    // Sets the end scale exactly, free of interpolation rounding.
    if (t >= 1.f) {
        target_->setScale(endX_, endY_);
        return;
    }
    target_->setScale(startX_ + (endX_ - startX_) * t, startY_ + (endY_ - startY_) * t);
}

ScaleBy* ScaleBy::create(float duration, float scale) { return makeAutoreleased<ScaleBy>(duration, scale, scale); }
ScaleBy* ScaleBy::create(float duration, float sx, float sy) { return makeAutoreleased<ScaleBy>(duration, sx, sy); }

bool ScaleBy::init(float duration, float sx, float sy)
{
    byX_ = sx;
    byY_ = sy;
    return initWithDuration(duration);
}

ScaleBy* ScaleBy::clone() const { return create(duration_, byX_, byY_); }

ScaleBy* ScaleBy::reverse() const
{
    // A factor of 0 has no inverse, and dividing by it would give infinity.
    if (byX_ == 0.f || byY_ == 0.f) return nullptr;
    return create(duration_, 1.f / byX_, 1.f / byY_);
}

void ScaleBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
}

void ScaleBy::update(float t)
{
    if (!target_) return;
    // The factors multiply the scale found at the start: from 2 with a factor of 3 the end is 6,
    // and halfway the scale is 4.
    const float ex = startX_ * byX_, ey = startY_ * byY_;
    target_->setScale(startX_ + (ex - startX_) * t, startY_ + (ey - startY_) * t);
}

// ---------------------------------------------------------------- rotations

RotateTo* RotateTo::create(float duration, float degrees) { return makeAutoreleased<RotateTo>(duration, degrees); }

bool RotateTo::init(float duration, float degrees)
{
    end_ = degrees;
    return initWithDuration(duration);
}

RotateTo* RotateTo::clone() const { return create(duration_, end_); }
RotateTo* RotateTo::reverse() const { return nullptr; }

void RotateTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    start_ = std::fmod(target->getRotation(), 360.f);
    // From 350 to 10 the difference is -340, which the correction below turns into +20. The node
    // therefore turns forward through 360 and ends at 370, the same direction as 10.
    diff_ = std::fmod(end_, 360.f) - start_;
    if (diff_ > 180.f) diff_ -= 360.f;
    if (diff_ < -180.f) diff_ += 360.f;
}

void RotateTo::update(float t)
{
    if (target_) target_->setRotation(start_ + diff_ * t);
}

RotateBy* RotateBy::create(float duration, float degrees) { return makeAutoreleased<RotateBy>(duration, degrees); }

bool RotateBy::init(float duration, float degrees)
{
    by_ = degrees;
    return initWithDuration(duration);
}

RotateBy* RotateBy::clone() const { return create(duration_, by_); }
RotateBy* RotateBy::reverse() const { return create(duration_, -by_); }

void RotateBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // Not reduced to one turn, so a rotation by 720 makes two full turns.
    start_ = target->getRotation();
}

void RotateBy::update(float t)
{
    if (target_) target_->setRotation(start_ + by_ * t);
}

// ---------------------------------------------------------------- fades

FadeTo* FadeTo::create(float duration, uint8_t opacity) { return makeAutoreleased<FadeTo>(duration, opacity); }

bool FadeTo::init(float duration, uint8_t opacity)
{
    to_ = opacity;
    return initWithDuration(duration);
}

FadeTo* FadeTo::clone() const { return create(duration_, to_); }

// Once started, the reverse fades to the opacity found at the start; before that none is known and
// 255 is used.
FadeTo* FadeTo::reverse() const { return create(duration_, started_ ? from_ : uint8_t(255)); }

void FadeTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    from_ = target->getOpacity();
    started_ = true;
}

void FadeTo::update(float t)
{
    if (!target_) return;
    const float v = float(from_) + (float(to_) - float(from_)) * t;
    // An easing curve can push t above 1: fading from 0 to 255 at t = 1.1 gives about 280, which
    // is held at 255 instead of wrapping round to a small number.
    target_->setOpacity(uint8_t(clampf(std::lround(v), 0.f, 255.f)));
}

FadeIn* FadeIn::create(float duration)
{
    FadeIn* a = new FadeIn();
    // Fades from whatever opacity the node has at the start; it is not set to 0 first, so an
    // opaque node shows no change.
    a->init(duration, 255);
    a->autorelease();
    return a;
}

FadeIn* FadeIn::clone() const { return create(duration_); }
// Fades to 0 whatever the opacity was at the start, unlike FadeTo's own reverse.
FadeTo* FadeIn::reverse() const { return FadeOut::create(duration_); }

FadeOut* FadeOut::create(float duration)
{
    FadeOut* a = new FadeOut();
    a->init(duration, 0);
    a->autorelease();
    return a;
}

FadeOut* FadeOut::clone() const { return create(duration_); }
FadeTo* FadeOut::reverse() const { return FadeIn::create(duration_); }

// ---------------------------------------------------------------- tint, blink

TintTo* TintTo::create(float duration, uint8_t r, uint8_t g, uint8_t b)
{
    return makeAutoreleased<TintTo>(duration, r, g, b);
}

bool TintTo::init(float duration, uint8_t r, uint8_t g, uint8_t b)
{
    to_ = {r, g, b};
    return initWithDuration(duration);
}

TintTo* TintTo::clone() const { return create(duration_, to_.r, to_.g, to_.b); }
TintTo* TintTo::reverse() const { return nullptr; }

void TintTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    from_ = target->getColor();
}

void TintTo::update(float t)
{
    if (!target_) return;
    // Works in float because the difference of two channels can be negative, and rounds to the
    // nearest value: halfway from 0 to 255 is 128.
    auto mix = [t](uint8_t a, uint8_t b) { return uint8_t(std::lround(float(a) + (float(b) - float(a)) * t)); };
    target_->setColor({mix(from_.r, to_.r), mix(from_.g, to_.g), mix(from_.b, to_.b)});
}

Blink* Blink::create(float duration, int blinks) { return makeAutoreleased<Blink>(duration, blinks); }

bool Blink::init(float duration, int blinks)
{
    // Also keeps update from dividing by zero.
    if (blinks <= 0) return false;
    blinks_ = blinks;
    return initWithDuration(duration);
}

Blink* Blink::clone() const { return create(duration_, blinks_); }
Blink* Blink::reverse() const { return create(duration_, blinks_); }

void Blink::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    originalVisible_ = target->isVisible();
}

void Blink::stop()
{
    // Must come before the base stop, which clears target_. Without it, a blink stopped during a
    // hidden phase would leave the node invisible.
    if (target_) target_->setVisible(originalVisible_);
    ActionInterval::stop();
}

void Blink::update(float t)
{
    if (!target_) return;
    // The end needs its own case: at t = 1 the remainder below can come out as 0, which would hide
    // the node.
    if (t >= 1.f) {
        target_->setVisible(originalVisible_);
        return;
    }
    const float slice = 1.f / float(blinks_);
    const float m = std::fmod(t, slice);
    // Each slice is hidden first and visible after. With 4 blinks a slice is 0.25, so t = 0.3
    // leaves 0.05 and hides the node, while t = 0.4 leaves 0.15 and shows it.
    target_->setVisible(m > slice / 2.f);
}

} // namespace qe
