#pragma once

#include <map>
#include <string>

#include "engine/base/Math.h"

namespace qe {
class SkeletonData;
}

// One prepared monster spawn: filled by CMonster::Preprocess and by the map parse.
struct SpawnInfo {
    int mnMonsterRow = 0;  // row in data/monster.csv
    int mnPropertyRow = 0; // row in data/monster_property.csv
    int mnAlly = 0;        // non-zero: fights for the hero
    float mfScale = 1.f;
    qe::Vec2 mPos;                              // pixels
    float mfDelay = 0.f;                        // seconds before a wave spawn
    float mfDelayLeft = 0.f;                    // the copy a lock counts against
    qe::SkeletonData* mpSkeletonData = nullptr; // shared through mapSDatas

    // Loaded skeletons by model path and scale ("ress/actor/x_1.00"), kept for the process.
    static std::map<std::string, qe::SkeletonData*> mapSDatas;

    // Waves go out in order of their delay.
    static bool CompareDelaytime(const SpawnInfo* a, const SpawnInfo* b) { return a->mfDelay < b->mfDelay; }
};
