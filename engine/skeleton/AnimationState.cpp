/*
 * Plays one animation per track and turns elapsed time into events, completions and poses. update
 * advances each track's clock and calls the listeners; apply or applyDeferred then reads those
 * clocks without changing them. Listeners may replace or clear tracks during update, so entries
 * given up meanwhile wait in disposed_ and return to free_ only when the outermost update ends.
 */
#include "engine/skeleton/AnimationState.h"

#include "engine/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace qe {

namespace {
constexpr int kMaxTracks = 16;
}

AnimationState::AnimationState(SkeletonData* data) : data_(data)
{
    data_->retain();
    tracks_.reserve(4);
}

AnimationState::~AnimationState() { data_->release(); }

TrackEntry* AnimationState::newEntry()
{
    if (free_.empty()) {
        // pool_ owns the entries and free_ only lists the idle ones, so a TrackEntry pointer stays
        // valid memory after its track is cleared.
        pool_.push_back(std::make_unique<TrackEntry>());
        return pool_.back().get();
    }
    TrackEntry* e = free_.back();
    free_.pop_back();
    return e;
}

void AnimationState::dispose(TrackEntry* e)
{
    if (!e) return;
    if (updating_) {
        disposed_.push_back(e); // a listener of this entry may still be running
        return;
    }
    e->complete_ = nullptr;
    e->event_ = nullptr;
    free_.push_back(e);
}

TrackEntry* AnimationState::setAnimation(int track, const std::string& name, bool loop)
{
    return setAnimation(track, data_->findAnimation(name), loop);
}

TrackEntry* AnimationState::setAnimation(int track, const Animation* animation, bool loop)
{
    if (!animation || track < 0 || track >= kMaxTracks) return nullptr;
    // A listener may get here during update, which is why that loop works by index and reads the
    // size afresh. A track added above the current one is advanced in the same pass.
    if (size_t(track) >= tracks_.size()) tracks_.resize(size_t(track) + 1, nullptr);
    dispose(tracks_[size_t(track)]);
    // Outside an update this is the entry just disposed of, if the track had one. A pointer kept
    // from the earlier call then refers to the new animation, so every field is set again.
    TrackEntry* e = newEntry();
    e->track_ = track;
    e->animation_ = animation;
    e->loop_ = loop;
    e->completed_ = false;
    e->fresh_ = true;
    e->time_ = 0.f;
    e->timeScale_ = 1.f;
    e->loops_ = 0;
    e->complete_ = nullptr;
    e->event_ = nullptr;
    tracks_[size_t(track)] = e;
    return e;
}

TrackEntry* AnimationState::getCurrent(int track) const
{
    // A negative track turns into a huge unsigned value and gives null as well.
    return size_t(track) < tracks_.size() ? tracks_[size_t(track)] : nullptr;
}

void AnimationState::clearTrack(int track)
{
    if (size_t(track) >= tracks_.size()) return;
    dispose(tracks_[size_t(track)]);
    tracks_[size_t(track)] = nullptr;
}

void AnimationState::clearTracks()
{
    for (size_t i = 0; i < tracks_.size(); ++i) clearTrack(int(i));
}

// Fires the keys with time in (from, to], or [from, to] with includeFrom. False once the
// entry stopped being current (a listener replaced or cleared it).
bool AnimationState::fireEvents(TrackEntry* e, double from, double to, bool includeFrom)
{
    const auto& events = e->animation_->events;
    for (const AnimationEvent& ev : events) {
        // The open lower end keeps a key that fell exactly on the last update's end from firing
        // twice.
        if (ev.time < from || (!includeFrom && ev.time == from)) continue;
        // Stopping here relies on the events being sorted by time.
        if (ev.time > to) break;
        if (e->event_) {
            TrackEntry::EventListener copy = e->event_; // the listener may replace itself
            copy(e->track_, ev);
            if (!current(e, e->track_)) return false;
        }
    }
    return true;
}

void AnimationState::update(float dt)
{
    ++updating_;
    for (size_t t = 0; t < tracks_.size(); ++t) {
        TrackEntry* e = tracks_[t];
        if (!e) continue;
        int track = int(t);
        double delta = double(dt) * double(timeScale_) * double(e->timeScale_);
        // Written this way round to catch NaN as well as negative steps: time never runs
        // backwards.
        if (!(delta > 0.0)) delta = 0.0;
        double lo = e->time_;
        double hi = lo + delta;
        e->time_ = hi;
        bool inclusive = e->fresh_; // keys at 0 are due on the first update
        e->fresh_ = false;
        float duration = e->animation_->duration;
        if (!e->loop_) {
            // The clock keeps running after the end, but poseTime clamps it, so the last pose
            // holds.
            if (e->completed_) continue;
            if (!fireEvents(e, lo, hi < duration ? hi : double(duration), inclusive)) continue;
            if (hi >= duration) {
                // Set before the listener runs, so the completion is reported once.
                e->completed_ = true;
                if (e->complete_) {
                    TrackEntry::CompleteListener copy = e->complete_;
                    copy(track, 1);
                }
            }
            continue;
        }
        if (duration <= 0.f) {
            // An empty looping animation ends one loop per update.
            if (!fireEvents(e, 0.0, 0.0, true)) continue;
            int loops = ++e->loops_;
            if (e->complete_) {
                TrackEntry::CompleteListener copy = e->complete_;
                copy(track, loops);
            }
            continue;
        }
        // Loop by loop: the keys up to each loop's end, its completion, then on.
        int& loop = e->loops_; // counted, not derived from the time: no rounding surprises
        // With duration 1, going from 0.9 to 2.25 fires keys in (0.9, 1], completion 1, keys in
        // [0, 1], completion 2, then keys in [0, 0.25]. One update handles at most 1000 loops.
        for (int guard = 0; guard < 1000; ++guard) {
            double base = double(loop) * duration;
            double end = base + duration;
            double localTo = (hi < end ? hi : end) - base;
            if (!fireEvents(e, lo - base, localTo, inclusive)) break;
            if (hi < end) break;
            if (e->complete_) {
                TrackEntry::CompleteListener copy = e->complete_;
                copy(track, loop + 1);
                // Once replaced or cleared, the entry must not have its loop count advanced or
                // fire more keys.
                if (!current(e, track)) break;
            }
            ++loop;
            lo = end;
            inclusive = true; // the next loop's keys at 0 sit on this loop's end
        }
    }
    if (--updating_ == 0) {
        // No listener is running any more, so the callbacks can be dropped and the entries reused.
        for (TrackEntry* e : disposed_) {
            e->complete_ = nullptr;
            e->event_ = nullptr;
            free_.push_back(e);
        }
        disposed_.clear();
    }
}

float AnimationState::poseTime(const TrackEntry* e)
{
    const float duration = e->animation_->duration;
    if (!(duration > 0.f)) return 0.f;
    // Subtracting the counted loops keeps the pose in step with the completions: time 2.25 after
    // two loops of length 1 gives 0.25.
    const double local = e->loop_ ? e->time_ - double(e->loops_) * duration : e->time_;
    return float(std::clamp(local, 0.0, double(duration)));
}

void AnimationState::apply(Skeleton& skeleton) const
{
    // Each pose is built afresh from the setup pose, with the tracks applied in ascending order.
    skeleton.setBonesToSetupPose();
    for (TrackEntry* e : tracks_)
        if (e) e->animation_->apply(skeleton, poseTime(e));
}

void AnimationState::applyDeferred(Skeleton& skeleton) const
{
    // Large enough without a check in the loop, because setAnimation refuses tracks from
    // kMaxTracks up.
    std::pair<const Animation*, float> pose[kMaxTracks];
    size_t n = 0;
    for (TrackEntry* e : tracks_) {
        if (!e) continue;
        const float t = poseTime(e);
        e->animation_->applySlots(skeleton, t); // slots and bones are apart: the order holds
        // The pose time is fixed now, so a later update does not alter the recorded value.
        pose[n++] = {e->animation_, t};
    }
    skeleton.deferPose(pose, n);
}

} // namespace qe
