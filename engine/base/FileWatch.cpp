/*
 * Reports a file once its stat stamp differs from the last reported one and matches the previous
 * look. The thread in run() calls poll(), which marks changed entries, and takeChanged() collects
 * and clears the marks. Entries and stop_ are guarded by mutex_, while anyChanged_ can be tested
 * without it.
 */
#include "engine/base/FileWatch.h"

#include <sys/stat.h>

namespace qe {

FileWatch::FileWatch(std::chrono::milliseconds interval) : interval_(interval)
{
    // thread_ is declared last, so every member run() uses is constructed before it starts.
    if (interval_.count() > 0) thread_ = std::thread([this] { run(); });
}

FileWatch::~FileWatch()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, or run() could miss the notify between testing stop_ and sleeping.
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

FileWatch::Stamp FileWatch::stampOf(const std::string& path)
{
    Stamp s;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.size = int64_t(st.st_size);
    s.inode = uint64_t(st.st_ino);
    return s;
}

void FileWatch::setFiles(const std::vector<std::string>& files)
{
    std::vector<Entry> fresh;
    fresh.reserve(files.size());
    for (const std::string& path : files) {
        Entry e;
        e.path = path;
        e.reported = e.seen = stampOf(path);
        fresh.push_back(std::move(e));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Changes not yet taken from the old list go with it.
    entries_.swap(fresh);
    anyChanged_ = false;
}

void FileWatch::poll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (Entry& e : entries_) {
        const Stamp now = stampOf(e.path);
        if (now == e.reported) {
            e.seen = now;
            continue;
        }
        // Moved since the last look: still being written, wait for it to stand.
        if (now != e.seen) {
            // From a baseline size of 10, polls seeing 20, 30, 30 report once, at the third.
            e.seen = now;
            continue;
        }
        e.reported = now;
        e.changed = true;
        anyChanged_ = true;
    }
}

bool FileWatch::takeChanged(std::vector<std::string>& out)
{
    out.clear();
    if (!anyChanged_.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    for (Entry& e : entries_) {
        if (!e.changed) continue;
        e.changed = false;
        out.push_back(e.path);
    }
    anyChanged_ = false;
    return !out.empty();
}

void FileWatch::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        wake_.wait_for(lock, interval_, [this] { return stop_; });
        if (stop_) break;
        // poll() locks mutex_ itself, and a std::mutex is not recursive.
        lock.unlock();
        poll();
        lock.lock();
    }
}

} // namespace qe
