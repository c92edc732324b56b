// The skeleton reader on arbitrary JSON, then a pose and a few updates of every animation.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input and kept for the whole run, so each later input pays only for its
    // own skeleton. It has three regions to resolve names against, one of them stored rotated.
    static qe::Atlas* atlas = [] {
        auto* a = new qe::Atlas();
        std::string text = "p.png\nsize: 64,64\nbox\n bounds: 0,0,8,8\nshadow\n bounds: 0,8,8,8\nhead\n bounds: "
                           "8,0,16,16\n rotate: 90\n";
        std::string error;
        a->parse(text.data(), text.size(), "fuzz.atlas", error);
        return a;
    }();
    std::string json(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto* sd = new qe::SkeletonData();
    if (sd->parse(json, atlas, 1.f, "fuzz.json", error)) {
        qe::Skeleton skeleton(sd);
        qe::AnimationState state(sd);
        for (const auto& anim : sd->getAnimations()) {
            qe::TrackEntry* e = state.setAnimation(0, &anim, true);
            int calls = 0;
            e->setEventListener([&](int, const qe::AnimationEvent&) { ++calls; });
            // Five steps of 0.37 s reach 1.85 s, far enough for a short looping animation to wrap
            // around.
            for (int i = 0; i < 5; ++i) {
                state.update(0.37f);
                state.apply(skeleton);
                skeleton.updateWorldTransform();
            }
        }
    }
    // The skeleton and the state built on this data went out of scope with the block above, so the
    // data goes last.
    sd->release();
    return 0;
}
