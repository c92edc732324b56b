#pragma once

#include <string>
#include <vector>

// The start-up check of the files a level reads by name once it runs: the hero's and every
// monster's skeleton, atlas and page pictures, every effect a weapon, an actor or the HUD
// plays, and the dialogs a level ends with. Each fault names the file and, where a table
// row names it, the row; the level would otherwise start without its hero, read a refused
// effect on every shot, or save a win and then show nothing.
class CContentAssets {
public:
    // More particles than this in one effect are refused: a copy plays for every shot.
    static constexpr int kMaxParticles = 2000;

    // Every check below; run once the tables are sound, since the tables name the files.
    static std::vector<std::string> Check();

    // "ress/actor/" + model + ".json", ".atlas" and the atlas's pages: the skeleton reads
    // against its atlas, each page picture is whole (its layout read, not decoded) at the
    // size the atlas gives. Messages begin with `where`.
    static void CheckActor(const std::string& where, const std::string& model, std::vector<std::string>& out);
    // A layout effect (".ccbi", with its "Default Timeline") or a particle file (a name
    // holding ".plist": it parses, holds at most kMaxParticles, and its picture is there
    // and decodes).
    static void CheckEffect(const std::string& where, const std::string& file, std::vector<std::string>& out);
    // The level's result dialogs: each reads, is made by its class, and holds the
    // timelines, labels and buttons the game binds.
    static void CheckDialogs(std::vector<std::string>& out);

    // The effects the game plays by name (dust, damage numbers, coins, ...).
    static std::vector<std::string> NamedEffectFiles();
    // The sounds a level plays by name: those the game names and every weapon's firing and
    // hit, each once.
    static std::vector<std::string> SoundFiles();
};
