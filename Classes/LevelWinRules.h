#pragma once

#include <string>
#include <vector>

#include "engine/base/Math.h"

class CGameLayer;

// The rules that keep a level's win to its own rule: a kill level is won by its kills, a
// boss level by its boss. With the last section's portal winning whatever the count, this
// is a matter of content, checked at start-up over the sections a check-only build read.
class CLevelWinRules {
public:
    // What one section holds for these rules.
    struct SSection {
        std::string mstrLabel; // "level 101, section 2 (data/scenes_small.csv data row 2)"
        int mnMonsters = 0;    // monsters it can spawn (placed and waves), allies aside
        int mnBosses = 0;      // of them, bosses
        qe::Vec2 mStart;       // the hero's start, pixels
        struct SPortal {
            std::string mstrWhat; // the map object, as the map names it
            qe::Rect mRect;
        };
        std::vector<SPortal> mvPortals;
        // Locked arenas that can close (an area and both walls): their walls' outer faces.
        struct SArena {
            float mfLeft, mfRight;
        };
        std::vector<SArena> mvArenas;
    };

    // What a check-only build of a section saw.
    static SSection Summarise(const CGameLayer& layer, const std::string& label);

    // One level of data/scenes_big.csv ("type" 0 kills, 1 boss; "number" its target) over
    // its sections in play order; a message for each rule it breaks, naming the level and
    // the numbers.
    static void CheckLevel(const std::string& level, int type, int target, const std::vector<SSection>& sections,
                           std::vector<std::string>& out);

    // The separate rules.
    static void CheckTarget(const std::string& level, int type, int target, const std::vector<SSection>& sections,
                            std::vector<std::string>& out);
    static void CheckBossLevelHasNoPortal(const std::string& level, const SSection& last,
                                          std::vector<std::string>& out);
    static void CheckKillLevelPortalBehindArena(const std::string& level, int target, const SSection& last,
                                                std::vector<std::string>& out);
};
