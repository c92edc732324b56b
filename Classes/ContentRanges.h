#pragma once

#include <climits>
#include <string>
#include <vector>

class CCSVTable;

// The ranges the content's numbers must lie in before the physics, the actors or the store
// see them: every numeric column of the tables (a registry of column -> range) and the
// numbers of a section's map. A number outside its range is refused at start-up, naming
// the file, the row or object, and the value; NaN, infinities and text never pass.
class CContentRanges {
public:
    // One numeric column, or one part of a list column ("2_4_5").
    struct SRange {
        const char* mpFile;
        const char* mpColumn;
        bool mbWhole;       // digits only (an optional "-"); else any finite decimal
        double mdMin;       // inclusive, unless mbAboveMin
        double mdMax;       // inclusive
        bool mbAboveMin;    // the minimum itself is refused (a positive number)
        int mnParts;        // 0 a single number; n > 0 exactly n parts joined by "_"; -1 any count
        int mnPart;         // the part (0-based) this range is for; -1 every part
        const char* mpAlso; // one more value taken as written ("-999": unlimited), or null
        const char* mpMeaning;
    };

    // The shop's offers are the shop reader's own (offer 0 to 6, gem 0 or 1, amount above
    // 0); every other table's numeric columns are listed here.
    static const std::vector<SRange>& Ranges();

    // Bounds of a section's map.
    static constexpr double kMaxMapSide = 65536.0;  // pixels, each way
    static constexpr int kMaxGroupObjects = 1024;   // objects in one group
    static constexpr int kMaxLocks = 64;            // "QRMonsterandLock" groups
    static constexpr int kMaxSectionMonsters = 256; // placed and sent in waves together
    static constexpr int kMaxGroundPoints = 1024;   // points of one ground polyline
    static constexpr double kMaxLiftSpeed = 2000.0; // pixels a second
    static constexpr double kMaxWaveDelay = 3600.0; // seconds
    static constexpr int kMaxFrictionFactor = 100;  // of a ground edge's 0.2
    static constexpr double kMaxParallaxRatio = 16.0;

    // One message per cell of the table (opened from `file`) outside its column's range;
    // false when there was any.
    static bool CheckTable(const CCSVTable& table, const std::string& file, std::vector<std::string>& out);
    // The numbers of a section's map ("ress/scene/x.tmx"): its size, every object's
    // rectangle and points inside the map, the counts, and the numbers its objects' types
    // carry. One message per fault, each starting with `where`; false when there was any.
    static bool CheckMap(const std::string& mapFile, const std::string& where, std::vector<std::string>& out);
    // The range as the messages state it: "a whole number from 1 to 10000000 (hit points)".
    static std::string Describe(const SRange& range);
};
