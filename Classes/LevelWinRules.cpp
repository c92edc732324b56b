/*
 * Checks a level's content for ways its win could go against its own rule and reports each as a
 * message. Summarise reduces a built section to counts, portals and arenas; CheckLevel takes a
 * level's sections in play order, applies the target rule to all of them and one portal rule to
 * the last. Type 1 is a boss level, and any other value is handled as a kill level. Messages are
 * appended to out, which is not cleared, so one list can gather those of many levels.
 */
#include "LevelWinRules.h"

#include <cmath>

#include "Field.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "LockPlayerObject.h"
#include "SpawnInfo.h"
#include "Table.h"

namespace {

// Rounds to the nearest whole number for the messages, halves away from zero: 99.5 prints as 100.
std::string Whole(float v) { return std::to_string(static_cast<long>(std::lround(v))); }

// Rows count from 1. A missing table, spawn or column, or a row out of range, means no boss. The
// lookup moves the monster table's current row.
bool IsBoss(const SpawnInfo* spawn)
{
    CTable* monster = g_pGameinfo ? g_pGameinfo->GetTable(CSV_MONSTER) : nullptr;
    if (!monster || !spawn || spawn->mnMonsterRow < 1 || spawn->mnMonsterRow > monster->mnRowCount) return false;
    monster->mnCurRow = spawn->mnMonsterRow;
    CField* f = monster->FieldByName("is_boss");
    return f && f->AsInt() != 0;
}

// What counts towards the target: every monster of a kill level, the bosses of a boss level.
const char* Counted(int type) { return type == 1 ? "bosses" : "monsters"; }
int Count(int type, const CLevelWinRules::SSection& s) { return type == 1 ? s.mnBosses : s.mnMonsters; }

} // namespace

CLevelWinRules::SSection CLevelWinRules::Summarise(const CGameLayer& layer, const std::string& label)
{
    SSection s;
    s.mstrLabel = label;
    s.mStart = layer.mStartPoint;
    // Leaves out empty entries and allies. A boss raises both counts, so mnBosses is at most
    // mnMonsters.
    auto add = [&s](const SpawnInfo* spawn) {
        if (!spawn || spawn->mnAlly) return;
        ++s.mnMonsters;
        if (IsBoss(spawn)) ++s.mnBosses;
    };
    for (const SpawnInfo* placed : layer.mvSpawnRecords) add(placed);
    for (const CLockPlayerObject* lock : layer.mvLocks) {
        // Waves count for every lock, even one that never closes; only the arena entry below
        // depends on walls and an area.
        for (const SpawnInfo* wave : lock->mvWaves) add(wave);
        // A lock without an area never closes.
        if (lock->HasWalls() && lock->mfAreaWidth > 0.f) s.mvArenas.push_back({lock->Left(), lock->Right()});
    }
    for (const CGameLayer::SPlacedObject& portal : layer.mvCheckPortals)
        s.mvPortals.push_back({portal.mstrWhat, portal.mRect});
    return s;
}

void CLevelWinRules::CheckTarget(const std::string& level, int type, int target, const std::vector<SSection>& sections,
                                 std::vector<std::string>& out)
{
    if (sections.empty()) return;
    // before sums all sections but the last, total all of them. With sections of 10, 15 and 20 and
    // a target of 25, before is 25 and the first message is added; with a target of 50, total is
    // 45 and the second one is. As before never exceeds total, a level gets at most one of the
    // two.
    int before = 0, total = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        total += Count(type, sections[i]);
        if (i + 1 < sections.size()) before += Count(type, sections[i]);
    }
    const std::string what = type == 1 ? "boss level" : "kill level";
    // With a single section, before is 0, and without the size test a target of 0 would be
    // reported as met too early.
    if (sections.size() > 1 && before >= target)
        out.push_back(
            "level " + level + ": a " + what + " whose target of " + std::to_string(target) +
            " can be met before its last section: " +
            (sections.size() == 2 ? std::string("section 1") : "sections 1 to " + std::to_string(sections.size() - 1)) +
            " can spawn " + std::to_string(before) + " " + Counted(type) + " (" + sections.back().mstrLabel +
            " would never be played)");
    if (total < target)
        out.push_back("level " + level + ": a " + what + " whose target of " + std::to_string(target) +
                      " exceeds the " + std::to_string(total) + " " + Counted(type) +
                      " its sections can spawn: it cannot be won by its kills");
}

void CLevelWinRules::CheckBossLevelHasNoPortal(const std::string& level, const SSection& last,
                                               std::vector<std::string>& out)
{
    // Each portal of the last section gives its own message; a section without portals passes.
    for (const SSection::SPortal& portal : last.mvPortals)
        out.push_back("level " + level + ": a boss level whose last section holds a portal, which would win with the " +
                      "boss alive: " + last.mstrLabel + ": " + portal.mstrWhat + " at x " + Whole(portal.mRect.minX()) +
                      " to " + Whole(portal.mRect.maxX()));
}

void CLevelWinRules::CheckKillLevelPortalBehindArena(const std::string& level, int target, const SSection& last,
                                                     std::vector<std::string>& out)
{
    for (const SSection::SPortal& portal : last.mvPortals) {
        // One arena in the way is enough. With the start at 100 and an arena from 500 to 900, a
        // portal beginning at 950 is behind it, while one beginning at 880 overlaps the arena and
        // is reported. An arena that contains the start fits neither side and does not count.
        bool behind = false;
        for (const SSection::SArena& arena : last.mvArenas) {
            // The arena stands between the start and the portal, on one side or the other.
            behind = behind || (last.mStart.x < arena.mfLeft && portal.mRect.minX() >= arena.mfRight) ||
                     (last.mStart.x > arena.mfRight && portal.mRect.maxX() <= arena.mfLeft);
        }
        if (behind) continue;
        out.push_back("level " + level + ": a kill level whose last portal stands behind no locked arena, so it " +
                      "would win with fewer kills than its target of " + std::to_string(target) + ": " +
                      last.mstrLabel + ": " + portal.mstrWhat + " at x " + Whole(portal.mRect.minX()) + " to " +
                      Whole(portal.mRect.maxX()) + " (" + std::to_string(last.mvArenas.size()) +
                      " arena(s) with an area and both walls in the section)");
    }
}

void CLevelWinRules::CheckLevel(const std::string& level, int type, int target, const std::vector<SSection>& sections,
                                std::vector<std::string>& out)
{
    // Both portal rules read sections.back(), which must not be called on an empty list.
    if (sections.empty()) return;
    CheckTarget(level, type, target, sections, out);
    if (type == 1)
        CheckBossLevelHasNoPortal(level, sections.back(), out);
    else
        CheckKillLevelPortalBehindArena(level, target, sections.back(), out);
}
