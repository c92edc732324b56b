#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

namespace qe {
class AnimationManager;
class Node;
} // namespace qe

// A short visual effect built once from a layout (".ccbi") or particle (".plist") file,
// parked in a cache keyed by its file when done so the next request reuses it.
class CCEffect : public qe::Ref {
public:
    ~CCEffect() override;

    // The child of the effect's node with `tag` (the text label of hit numbers), or nullptr.
    virtual qe::Node* GetChildByTag(int tag);

    // A hidden effect for `file`: a cached one when one waits (it stays under the parent
    // it was built for), else a new one added to `parent`. nullptr when the file cannot
    // be read; such a file is not read again until ClearAll.
    static CCEffect* LoadFile(const char* file, qe::Node* parent);
    // Moves the effect to `pos` and, unless it is already playing, starts it: a layout
    // effect runs its timeline once (then returns to the cache) or, with `loop`, forever.
    void StartAtPos(const qe::Vec2& pos, bool loop);
    // Hides a playing effect; with `toCache` it waits in the cache for the next user.
    void StopAnim(bool toCache);
    void Reclaim();
    void OnResetSystem();
    // A holder takes over an effect started once: it no longer returns by itself.
    void Hold();
    // Releases every cached effect and every effect started once that nobody holds (it
    // would have returned by itself); the others are their holders' business. Forgets the
    // files that were refused.
    static void ClearAll();
    // Builds copies of each file ahead, never started, so that a fight takes them instead of
    // building its own: at least kReadyCopies, or as many as a level has needed at once
    // before. A copy taken is what a new one would have been.
    static void Reserve(const std::vector<std::string>& files);
    static constexpr int kReadyCopies = 8;
    // Built copies of `file` that wait unused (tests).
    static int ReadyCount(const std::string& file);

    bool IsParticle() const { return !mpAnimMgr; }

    std::string mstrName;
    qe::Node* mpNode = nullptr;
    qe::AnimationManager* mpAnimMgr = nullptr;

    static std::multimap<std::string, CCEffect*, std::less<>> mmEffects;

private:
    CCEffect() = default;
    static CCEffect* Build(const std::string& name);
    void Unlist();

    // In the list of effects that return to the cache by themselves.
    bool mbListed = false;
};
