#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qe {

// Where resources and the player's files live. Names are resolved against the search
// paths (in order) and then the resource folder; absolute paths stand as they are. The
// folders themselves, when given relative, are taken from the working folder at the time
// they are set, as a shell user expects.
class FileUtils {
public:
    static FileUtils& instance();

    void setResourceRoot(const std::string& dir);
    const std::string& resourceRoot() const { return resourceRoot_; }

    // The folder for the player's files, always ending with '/'. Created on demand.
    void setWritablePath(const std::string& dir);
    const std::string& writablePath() const { return writablePath_; }

    // Search paths are kept normalised (one form per folder, ending with '/'), each once:
    // adding a folder that is already there, in any spelling, changes nothing.
    void addSearchPath(const std::string& dir);
    void setSearchPaths(const std::vector<std::string>& dirs);
    static std::string normalSearchPath(const std::string& dir);
    const std::vector<std::string>& searchPaths() const { return searchPaths_; }
    // Changes whenever the root or the search paths do: a cache of resolved names keyed by
    // it stays right.
    uint64_t lookupGeneration() const { return lookupGeneration_; }

    // Full path of an existing file, or "" when it is nowhere to be found.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& path) const;

    // Whole-file reads: an empty result when the file is missing or unreadable
    // (`ok`, when given, tells the two apart from an empty file).
    std::vector<unsigned char> getDataFromFile(const std::string& name, bool* ok = nullptr) const;
    std::string getStringFromFile(const std::string& name, bool* ok = nullptr) const;
    // At most the first `maxBytes` of a file, as getDataFromFile reads it.
    std::vector<unsigned char> getFileHead(const std::string& name, size_t maxBytes, bool* ok = nullptr) const;
    // For readers of content files: the text and full path of `name`, or false with
    // "<name>: <kind> file not found" / "<name>: cannot read the <kind> file" in `error`.
    bool readTextFile(const std::string& name, const char* kind, std::string& text, std::string& fullPath,
                      std::string& error) const;

    // Writes to a temporary file beside `path` (`path`.tmp), syncs it, renames it over
    // `path` and syncs the folder, so that a crash or a power loss leaves either the old or
    // the new content, never a mix. Only plain files are written: when `path` or the
    // temporary name holds anything else (a FIFO, a folder, a device, a link for the
    // temporary) nothing is written and `error` names it; the call never blocks.
    static bool writeFileAtomically(const std::string& path, const void* data, size_t size, std::string& error);
    // "" when `path` is a plain file (links followed) or nothing; else "<path> is a FIFO,
    // not a file" and the like, or why it cannot be looked at.
    static std::string notPlainFile(const std::string& path);
    static bool createDirectories(const std::string& dir);
    // `path` made absolute against the working folder ("" stays "").
    static std::string absolutePath(const std::string& path);

    // Takes an exclusive lock on `dir`/quorel.lock, held until the process ends, so that
    // two processes never share one player's files. Taking it again in the same process
    // succeeds. False, with a message naming the folder, when another process holds it or
    // the lock file cannot be made.
    static bool lockFolder(const std::string& dir, std::string& error);

    // A name a file gives for another beside it (an atlas page, a font page) that stays in
    // that folder: not absolute and no ".." part.
    static bool staysInFolder(const std::string& relative);

private:
    std::string resourceRoot_;
    std::string writablePath_;
    std::vector<std::string> searchPaths_;
    uint64_t lookupGeneration_ = 1;
};

} // namespace qe
