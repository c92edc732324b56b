/*
 * Finds resource files by name, reads them, writes files so that readers see the old or the new
 * content whole, and locks folders between processes. Reads go through one look-up: the name is
 * tried against the search paths in order, then against the resource root, and the path found is
 * opened and read in blocks. The root and the search paths are shared state set beforehand, and
 * changing them moves a generation counter on. Failures come back as false, an empty result or an
 * error text, and what is opened is checked again on the descriptor, since the path may have
 * changed since the look-up.
 */
#include "engine/base/FileUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qe {

namespace {

// An empty string stays empty: adding the slash would turn "not set" into "/", the root of the
// file system.
std::string withSlash(std::string dir)
{
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// stat follows links, so a link to a regular file counts as one; a folder or a FIFO does not.
bool isRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// Checks each part between separators, with both slash kinds counted. "ui/../x" is refused at its
// second part, while "a..b" passes because only a whole part equal to ".." matters.
bool FileUtils::staysInFolder(const std::string& relative)
{
    if (relative.empty() || relative[0] == '/' || relative[0] == '\\') return false;
    size_t start = 0;
    for (;;) {
        const size_t end = relative.find_first_of("/\\", start);
        if (relative.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
            return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

FileUtils& FileUtils::instance()
{
    static FileUtils utils;
    return utils;
}

void FileUtils::setResourceRoot(const std::string& dir)
{
    // Made absolute here, so a later change of the working directory does not move the root.
    resourceRoot_ = withSlash(absolutePath(dir));
    ++lookupGeneration_;
}

void FileUtils::setWritablePath(const std::string& dir)
{
    // Look-ups do not consult this path, so the generation stays as it is.
    writablePath_ = withSlash(absolutePath(dir));
    if (!writablePath_.empty()) createDirectories(writablePath_);
}

std::string FileUtils::normalSearchPath(const std::string& dir)
{
    if (dir.empty()) return dir;
    // "ress/ui", "ress/ui/", "./ress/ui" and "ress//ui" are one folder.
    std::string normal = fs::path(dir).lexically_normal().string();
    // "." or "ress/.." means the resource root itself, stored as an empty string so that joining
    // adds nothing.
    if (normal == ".") return {};
    return withSlash(normal);
}

void FileUtils::addSearchPath(const std::string& dir)
{
    // Every lookup tries every search path: one added again on each level start would
    // make each later lookup slower.
    const std::string normal = normalSearchPath(dir);
    // A folder already searched changes no look-up: what was found stays found.
    if (std::find(searchPaths_.begin(), searchPaths_.end(), normal) != searchPaths_.end()) return;
    searchPaths_.push_back(normal);
    ++lookupGeneration_;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& dirs)
{
    searchPaths_.clear();
    // Counted here as well as in addSearchPath, because an empty list also changes what look-ups
    // find.
    ++lookupGeneration_;
    for (const auto& d : dirs) addSearchPath(d);
}

// Returns an empty string when nothing matches. With root "/g/" and search path "ress/ui/", the
// name "a.png" is tried as "/g/ress/ui/a.png", then as "/g/a.png"; the first regular file wins, so
// earlier search paths hide later ones.
std::string FileUtils::fullPathForFilename(const std::string& name) const
{
    if (name.empty()) return {};
    if (name[0] == '/') return isRegularFile(name) ? name : std::string();
    for (const auto& dir : searchPaths_) {
        std::string base = dir[0] == '/' ? dir : resourceRoot_ + dir;
        std::string candidate = base + name;
        if (isRegularFile(candidate)) return candidate;
    }
    std::string candidate = resourceRoot_ + name;
    if (isRegularFile(candidate)) return candidate;
    return {};
}

bool FileUtils::isFileExist(const std::string& path) const
{
    if (path.empty()) return false;
    if (path[0] == '/') return isRegularFile(path);
    return !fullPathForFilename(path).empty();
}

std::vector<unsigned char> FileUtils::getDataFromFile(const std::string& name, bool* ok) const
{
    // The largest size_t as the limit means the whole file.
    return getFileHead(name, SIZE_MAX, ok);
}

// Reads at most maxBytes from the start. An empty file and a failure both give an empty vector;
// only ok tells them apart, and it turns true after the last read has succeeded.
std::vector<unsigned char> FileUtils::getFileHead(const std::string& name, size_t maxBytes, bool* ok) const
{
    if (ok) *ok = false;
    std::string path = fullPathForFilename(name);
    if (path.empty()) return {};
    // Plain reads: a stream buffer throws on a failing read (EIO) instead of reporting it.
    // Not blocking: the name was a file when looked up, but may be a FIFO by now.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    std::vector<unsigned char> bytes;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {};
    }
    // The size is only a hint for the allocation; the loop below reads until the end or the limit,
    // whatever stat said.
    if (st.st_size > 0) bytes.reserve(std::min(static_cast<size_t>(st.st_size), maxBytes));
    unsigned char buffer[65536];
    while (bytes.size() < maxBytes) {
        // Never asks for more than is still allowed: with a limit of 70000, a full first read of
        // 65536 leaves 4464 for the next.
        ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, maxBytes - bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return {};
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    if (ok) *ok = true;
    return bytes;
}

std::string FileUtils::getStringFromFile(const std::string& name, bool* ok) const
{
    auto bytes = getDataFromFile(name, ok);
    return std::string(bytes.begin(), bytes.end());
}

bool FileUtils::readTextFile(const std::string& name, const char* kind, std::string& text, std::string& fullPath,
                             std::string& error) const
{
    fullPath = fullPathForFilename(name);
    if (fullPath.empty()) {
        error = name + ": " + kind + " file not found";
        return false;
    }
    bool ok = false;
    // Reads by the path just found, so the text and fullPath belong together; an absolute path
    // skips the search paths this time.
    text = getStringFromFile(fullPath, &ok);
    if (!ok) {
        error = name + ": cannot read the " + kind + " file";
        return false;
    }
    return true;
}

// An empty result means the path may be written: it is a regular file or does not exist yet.
// Otherwise the text says what stands in the way.
std::string FileUtils::notPlainFile(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {};
        return path + " cannot be looked at: " + std::strerror(errno);
    }
    if (S_ISREG(st.st_mode)) return {};
    const char* kind = S_ISFIFO(st.st_mode)   ? "a FIFO"
                       : S_ISDIR(st.st_mode)  ? "a folder"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "a device";
    return path + " is " + kind + ", not a file";
}

// Writes a temporary file beside the target, syncs it, then renames it over the target. Until the
// rename the old content is untouched, and the failures after the temporary file is opened as a
// regular one remove it again.
bool FileUtils::writeFileAtomically(const std::string& path, const void* data, size_t size, std::string& error)
{
    auto fail = [&](const char* what) {
        error = std::string(what) + " " + path + ": " + std::strerror(errno);
        return false;
    };
    auto refuse = [&](const std::string& why) {
        error = why + "; nothing is written";
        return false;
    };
    // Opening a FIFO for writing waits for a reader, and a folder or a device cannot be
    // renamed over: only plain files are written, and nothing is opened that could block.
    if (std::string why = notPlainFile(path); !why.empty()) return refuse(why);
    const std::string tmp = path + ".tmp";
    struct stat st;
    // lstat looks at the link itself, where stat would report the file it points to. A regular
    // file left over from an earlier run is accepted and truncated by the open.
    if (::lstat(tmp.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return refuse(S_ISLNK(st.st_mode) ? tmp + " is a link, not a file" : notPlainFile(tmp));
    }
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) return fail("cannot create");
    // Made something else between the look and the open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(tmp + " is not a file");
    }
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            // close and unlink may change errno, so it is kept and put back before fail turns it
            // into text.
            const int why = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            errno = why;
            return fail("cannot write");
        }
        // A write may take only part: if 4 of 10 bytes go out, the next round starts at the fifth
        // with 6 left.
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete content.
    if (::fsync(fd) != 0) {
        const int why = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        errno = why;
        return fail("cannot sync");
    }
    if (::close(fd) != 0) {
        const int why = errno;
        ::unlink(tmp.c_str());
        errno = why;
        return fail("cannot write");
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int why = errno;
        ::unlink(tmp.c_str());
        errno = why;
        return fail("cannot replace");
    }
    // Make the rename itself durable.
    std::string dir = fs::path(path).parent_path().string();
    // A bare file name has no parent part, so its folder is ".". The new file is already in place
    // by now, so the outcome here does not change the result.
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

std::string FileUtils::absolutePath(const std::string& path)
{
    if (path.empty() || path[0] == '/') return path;
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    if (ec) return path;
    return full.lexically_normal().string();
}

// Succeeds at once when this process already holds the folder. Otherwise it takes an exclusive
// lock without waiting, and the lock lasts as long as the open descriptor.
bool FileUtils::lockFolder(const std::string& dir, std::string& error)
{
    static std::mutex mutex;
    // Folder -> the process and its open lock file. flock belongs to the open file, so a
    // second open in this process would conflict with the first: one descriptor per folder,
    // never closed. A forked child inherits the map but is another process.
    static std::map<std::string, std::pair<pid_t, int>> held;
    std::error_code ec;
    // Resolves links and dots, so that two spellings of one folder share a key; parts that do not
    // exist yet are allowed.
    fs::path canonical = fs::weakly_canonical(absolutePath(dir), ec);
    const std::string key = ec ? absolutePath(dir) : canonical.string();
    // Held from the search to the insert: two threads asking for one folder would otherwise both
    // open the file, and the second would be refused by the first one's lock.
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = held.find(key); it != held.end() && it->second.first == ::getpid()) return true;
    const std::string file = withSlash(key) + "quorel.lock";
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        error = "cannot lock the folder " + key + ": " + file + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "cannot lock the folder " + key + ": " + file + " is not a file";
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        ::close(fd);
        error = why == EWOULDBLOCK ? "the folder " + key +
                                         " is in use by another Quorel process (the game or "
                                         "quorel-tool serve); close that one first"
                                   : "cannot lock the folder " + key + ": " + std::strerror(why);
        return false;
    }
    held[key] = {::getpid(), fd};
    return true;
}

bool FileUtils::createDirectories(const std::string& dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Asks for the end state, since create_directories also returns false when the folder was
    // already there.
    return fs::is_directory(dir, ec);
}

} // namespace qe
