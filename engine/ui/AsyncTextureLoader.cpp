/*
 * Requests flow through one queue of shared jobs guarded by mutex_. addImageAsync resolves the
 * path on the calling thread and queues a job, the worker decodes the oldest unfinished one
 * outside the lock, and poll takes the front job, turns its image into a texture and calls back.
 * Jobs that need no decoding go through the same queue, which keeps completions in request order.
 * The worker starts with the first job that needs decoding, and polling stops once a tick finds
 * the queue empty.
 */
#include "engine/ui/AsyncTextureLoader.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/platform/Platform.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scheduler.h"
#include "engine/render/TextureCache.h"

namespace qe {

namespace {
const std::string kPollKey = "qe.asyncTextures";
}

AsyncTextureLoader& AsyncTextureLoader::getInstance()
{
    static AsyncTextureLoader loader;
    return loader;
}

AsyncTextureLoader::~AsyncTextureLoader()
{
    {
        // Set under the mutex so the worker cannot miss it between testing its condition and going
        // to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void AsyncTextureLoader::addImageAsync(const std::string& path, Callback callback)
{
    auto job = std::make_shared<Job>();
    job->path = path;
    job->callback = std::move(callback);
    // The resolved path is also the texture cache key, so both lookups and the later insertion
    // must use it.
    job->fullPath = FileUtils::instance().fullPathForFilename(path);
    if (job->fullPath.empty()) {
        job->error = path + ": image not found";
        job->done = true;
    } else if (TextureCache::getInstance().getTextureForKey(job->fullPath)) {
        job->cached = true;
        job->done = true;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job->id = nextId_++;
        jobs_.push_back(job);
    }
    if (!job->done) {
        // A notification sent before the new thread waits is not lost work: the wait tests its
        // condition first and finds the job.
        ensureWorker();
        wake_.notify_one();
    }
    ensureScheduled();
}

size_t AsyncTextureLoader::getPendingCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_.size();
}

void AsyncTextureLoader::cancelAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A decode in progress still finishes, into a job that only the worker holds.
    jobs_.clear();
}

void AsyncTextureLoader::ensureScheduled()
{
    // Checked every time: the director may have dropped every schedule since.
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    if (scheduler->isScheduled(kPollKey, this)) return;
    scheduler->schedule([this](float) { poll(); }, this, 0.f, false, kPollKey);
}

void AsyncTextureLoader::ensureWorker()
{
    if (!worker_.joinable()) worker_ = std::thread([this] { workerLoop(); });
}

void AsyncTextureLoader::workerLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        std::shared_ptr<Job> job;
        wake_.wait(lock, [&] {
            if (stop_) return true;
            // Finished jobs stay queued until poll takes them, so the scan skips them.
            for (auto& j : jobs_)
                if (!j->done) {
                    job = j;
                    return true;
                }
            return false;
        });
        if (stop_) {
            lock.unlock();
            if (Platform* p = platform()) p->releaseThreadState();
            return;
        }
        // Decode outside the lock; the job stays alive through our reference.
        lock.unlock();
        Image image;
        std::string error;
        bool ok = TextureCache::decodeFile(job->fullPath, image, error);
        // The result is published under the lock, because poll tests done under it.
        lock.lock();
        job->image = std::move(image);
        if (!ok) job->error = error;
        job->done = true;
        finished_.notify_all();
    }
}

void AsyncTextureLoader::poll()
{
    std::shared_ptr<Job> job;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (jobs_.empty()) {
            lock.unlock();
            Director::getInstance()->getScheduler()->unschedule(kPollKey, this);
            return;
        }
        job = jobs_.front();
        finished_.wait(lock, [&] { return job->done; });
        // cancelAll may have run meanwhile on this same thread only, so the front is ours.
        jobs_.pop_front();
    }
    Texture2D* texture = nullptr;
    TextureCache& cache = TextureCache::getInstance();
    if (job->cached) {
        // Looked up again, since the texture may have left the cache after the request; the
        // callback then gets nullptr.
        texture = cache.getTextureForKey(job->fullPath);
    } else if (job->error.empty()) {
        texture = cache.addDecodedImage(job->fullPath, std::move(job->image));
    }
    if (!texture) log("%s", job->error.empty() ? (job->path + ": cannot be loaded").c_str() : job->error.c_str());
    // Called with the mutex released, so a callback may queue or cancel requests without deadlock.
    if (job->callback) job->callback(texture);
}

} // namespace qe
