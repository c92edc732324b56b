#pragma once

#include "engine/skeleton/SkeletonData.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qe {

class Skeleton;

// What plays on one track. Owned by the AnimationState; valid until the track plays
// something else or is cleared.
class TrackEntry {
public:
    // (track index, loop count): after the animation's length, and for a looping one at
    // the end of every loop with the number of loops done.
    using CompleteListener = std::function<void(int trackIndex, int loopCount)>;
    // (track index, event): when the play time passes an event key.
    using EventListener = std::function<void(int trackIndex, const AnimationEvent& event)>;

    int getTrackIndex() const { return track_; }
    const Animation* getAnimation() const { return animation_; }
    bool getLoop() const { return loop_; }
    void setLoop(bool loop) { loop_ = loop; }
    // Seconds since the animation started (not wrapped).
    float getTime() const { return float(time_); }
    float getTimeScale() const { return timeScale_; }
    void setTimeScale(float s) { timeScale_ = s; }
    int getLoopCount() const { return loops_; }
    void setCompleteListener(CompleteListener l) { complete_ = std::move(l); }
    void setEventListener(EventListener l) { event_ = std::move(l); }

private:
    friend class AnimationState;
    int track_ = 0;
    const Animation* animation_ = nullptr;
    bool loop_ = false;
    bool completed_ = false; // a one-shot animation that has ended
    bool fresh_ = true;      // not advanced yet: keys at time 0 are still due
    double time_ = 0.0;      // summed in double so that n frames of 1/60 s reach n/60
    float timeScale_ = 1.f;
    int loops_ = 0; // loops completed
    CompleteListener complete_;
    EventListener event_;
};

// Plays animations on tracks (the game uses track 0) without mixing: a new animation
// replaces the old one at once, and the replaced one fires nothing more.
class AnimationState {
public:
    explicit AnimationState(SkeletonData* data);
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    // nullptr (and nothing changes) when there is no animation of that name.
    TrackEntry* setAnimation(int track, const std::string& name, bool loop);
    TrackEntry* setAnimation(int track, const Animation* animation, bool loop);
    TrackEntry* getCurrent(int track) const;
    void clearTrack(int track);
    void clearTracks();

    float getTimeScale() const { return timeScale_; }
    void setTimeScale(float s) { timeScale_ = s; }

    // Advances every track by dt and calls the listeners. Listeners may set or clear
    // animations, also on their own track.
    void update(float dt);
    // Poses the skeleton: setup pose for the bones, then every track on top.
    void apply(Skeleton& skeleton) const;
    // The same, with the slots set at once and the bones' pose left waiting until the
    // skeleton is looked at (Skeleton::deferPose): what it then computes is what apply
    // would have computed now.
    void applyDeferred(Skeleton& skeleton) const;

private:
    TrackEntry* newEntry();
    void dispose(TrackEntry* e);
    bool fireEvents(TrackEntry* e, double from, double to, bool includeFrom);
    // Where the entry's animation stands: its time wrapped or clamped to its length.
    static float poseTime(const TrackEntry* e);
    bool current(TrackEntry* e, int track) const
    {
        return size_t(track) < tracks_.size() && tracks_[size_t(track)] == e;
    }

    SkeletonData* data_; // retained
    std::vector<TrackEntry*> tracks_;
    std::vector<std::unique_ptr<TrackEntry>> pool_;
    std::vector<TrackEntry*> free_;
    std::vector<TrackEntry*> disposed_; // freed once the update that replaced them ends
    int updating_ = 0;
    float timeScale_ = 1.f;
};

} // namespace qe
