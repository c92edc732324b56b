#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qe {

// Watches a few files for changes of their modification time, size or inode (an editor
// that saves by renaming a new file over the old one changes the inode). The disk is read
// on a thread of the watch's own, so the frame that asks never waits for it. A change is
// reported once the file has stood still for one whole poll, so a file written in place in
// several goes is reported when it is done, once.
class FileWatch {
public:
    // interval 0: no thread; only poll() looks (tests drive it step by step).
    explicit FileWatch(std::chrono::milliseconds interval);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // The files watched from now on, as full paths. What they hold now is the baseline: only
    // later changes are reported. A missing file counts as a state too (its coming is a change).
    void setFiles(const std::vector<std::string>& files);
    // The files changed since the last call, in the order they were set; false when none.
    // Without a change it only reads one atomic flag.
    bool takeChanged(std::vector<std::string>& out);
    // One look at every file (the thread's step).
    void poll();

private:
    struct Stamp {
        bool exists = false;
        int64_t mtimeNs = 0;
        int64_t size = 0;
        uint64_t inode = 0;
        bool operator==(const Stamp& o) const
        {
            return exists == o.exists && mtimeNs == o.mtimeNs && size == o.size && inode == o.inode;
        }
        bool operator!=(const Stamp& o) const { return !(*this == o); }
    };
    struct Entry {
        std::string path;
        Stamp reported; // what the last report (or the baseline) saw
        Stamp seen;     // what the last poll saw
        bool changed = false;
    };
    static Stamp stampOf(const std::string& path);
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Entry> entries_;
    std::atomic<bool> anyChanged_{false};
    bool stop_ = false;
    std::chrono::milliseconds interval_;
    std::thread thread_;
};

} // namespace qe
