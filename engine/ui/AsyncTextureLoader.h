#pragma once

#include "engine/image/Image.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qe {

class Texture2D;

// Loads textures without stalling the frame: files are read and decoded on a worker
// thread and become textures on the main thread, where every completion is called.
//
// Completions come from the scheduler, one per frame, in the order of the requests, and
// never inside addImageAsync. Tying them to frames rather than to the worker's pace keeps
// a run the same from machine to machine: the frame waits for the oldest decode if it is
// not done yet. A file that cannot be loaded completes with nullptr (and one log line).
class AsyncTextureLoader {
public:
    using Callback = std::function<void(Texture2D* texture)>;

    static AsyncTextureLoader& getInstance();
    ~AsyncTextureLoader();

    void addImageAsync(const std::string& path, Callback callback);
    // Requests whose completion has not been called yet.
    size_t getPendingCount() const;
    // Drops the completions not yet called (their decodes are thrown away).
    void cancelAll();

private:
    AsyncTextureLoader() = default;
    struct Job {
        uint64_t id = 0;
        std::string path;     // as requested
        std::string fullPath; // resolved on the main thread; "" when not found
        bool cached = false;  // already in the texture cache: nothing to decode
        bool done = false;
        Image image;
        std::string error;
        Callback callback;
    };
    void ensureScheduled();
    void ensureWorker();
    void workerLoop();
    void poll();

    mutable std::mutex mutex_;
    std::condition_variable wake_;     // the worker: new work or stop
    std::condition_variable finished_; // the main thread: a decode is done
    std::deque<std::shared_ptr<Job>> jobs_;
    std::thread worker_;
    bool stop_ = false;
    uint64_t nextId_ = 1;
};

} // namespace qe
