#pragma once

#include <memory>
#include <string>
#include <vector>

class CGameLayer;
namespace qe {
class FileWatch;
} // namespace qe

// For level design beside the running game: watches the map and the layout of the section
// in play (the resource folder's copies, and the content folder's when one is given) and
// rebuilds the section in place when one of them is saved. A file that no longer reads is
// reported on screen, on standard error and in the trace, and the section plays on.
class CSectionWatch {
public:
    // The notice's tag in the level's scene.
    static constexpr int kNoticeTag = 0x51a7;

    // `contentFolder`: the folder the resources were built from ("" for none). A saved
    // content file is copied over the resource folder's copy, then read from there.
    // `pollMs`: how often the files are looked at, on a thread of their own; 0 leaves the
    // looking to GetFileWatch().poll() (tests).
    explicit CSectionWatch(const std::string& contentFolder, int pollMs = 200);
    ~CSectionWatch();

    // Once a frame: follows the section in play and rebuilds it when its files changed.
    // Without a change this is a pointer, a string and one flag compared.
    void Frame();

    // Rebuilds the layer's section from its files as they are now: the monsters and objects
    // built again, the hero kept where it stands (at the start point when that place is
    // outside the new map or inside a wall), the clock, the counters and a pause kept. A
    // section that does not read is refused before anything of the running one goes:
    // false with the fault, naming the file. `changed` names the file for the trace.
    static bool Rebuild(CGameLayer& layer, const std::string& changed, std::string& error);
    // A line at the top of the screen: a fault stays until the next rebuild, news fades.
    static void ShowNotice(CGameLayer& layer, const std::string& text, bool fault);

    qe::FileWatch& GetFileWatch() { return *mpWatch; }
    const std::vector<std::string>& GetWatchedFiles() const { return mvFiles; }

private:
    void Follow(CGameLayer* layer);
    // A saved content file onto the resource folder's copy; false with why.
    bool CopyFromContent(const std::string& content, std::string& error);

    std::string mstrContent;
    std::unique_ptr<qe::FileWatch> mpWatch;
    CGameLayer* mpLayer = nullptr; // compared only: the layer whose files are watched
    std::string mstrMap;
    std::string mstrLayout;
    // Watched files: resource copies, then content files, each with its resource copy.
    std::vector<std::string> mvFiles;
    std::vector<std::pair<std::string, std::string>> mvContent; // content file, resource copy
    std::vector<std::string> mvChanged;
    std::string mstrPending; // a change waiting for the level to run again ("" none)
};
