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

std::string withSlash(std::string dir)
{
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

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
    resourceRoot_ = withSlash(absolutePath(dir));
    ++lookupGeneration_;
}

void FileUtils::setWritablePath(const std::string& dir)
{
    writablePath_ = withSlash(absolutePath(dir));
    if (!writablePath_.empty()) createDirectories(writablePath_);
}

void FileUtils::addSearchPath(const std::string& dir)
{
    searchPaths_.push_back(withSlash(dir));
    ++lookupGeneration_;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& dirs)
{
    searchPaths_.clear();
    ++lookupGeneration_;
    for (const auto& d : dirs) addSearchPath(d);
}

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
    return getFileHead(name, SIZE_MAX, ok);
}

std::vector<unsigned char> FileUtils::getFileHead(const std::string& name, size_t maxBytes, bool* ok) const
{
    if (ok) *ok = false;
    std::string path = fullPathForFilename(name);
    if (path.empty()) return {};
    // Plain reads: a stream buffer throws on a failing read (EIO) instead of reporting it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::vector<unsigned char> bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(std::min(static_cast<size_t>(st.st_size), maxBytes));
    unsigned char buffer[65536];
    while (bytes.size() < maxBytes) {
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
    text = getStringFromFile(fullPath, &ok);
    if (!ok) {
        error = name + ": cannot read the " + kind + " file";
        return false;
    }
    return true;
}

bool FileUtils::writeFileAtomically(const std::string& path, const void* data, size_t size, std::string* error)
{
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + " " + path + ": " + std::strerror(errno);
        return false;
    };
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("cannot create");
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail("cannot write");
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail("cannot sync");
    }
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return fail("cannot replace");
    }
    // Make the rename itself durable.
    std::string dir = fs::path(path).parent_path().string();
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

bool FileUtils::lockFolder(const std::string& dir, std::string* error)
{
    static std::mutex mutex;
    // Folder -> the process and its open lock file. flock belongs to the open file, so a
    // second open in this process would conflict with the first: one descriptor per folder,
    // never closed. A forked child inherits the map but is another process.
    static std::map<std::string, std::pair<pid_t, int>> held;
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(absolutePath(dir), ec);
    const std::string key = ec ? absolutePath(dir) : canonical.string();
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = held.find(key); it != held.end() && it->second.first == ::getpid()) return true;
    const std::string file = withSlash(key) + "quorel.lock";
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        if (error) *error = "cannot lock the folder " + key + ": " + file + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        ::close(fd);
        if (error) {
            *error = why == EWOULDBLOCK ? "the folder " + key +
                                              " is in use by another Quorel process (the game or "
                                              "quorel-tool serve); close that one first"
                                        : "cannot lock the folder " + key + ": " + std::strerror(why);
        }
        return false;
    }
    held[key] = {::getpid(), fd};
    return true;
}

bool FileUtils::createDirectories(const std::string& dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    return fs::is_directory(dir, ec);
}

} // namespace qe
