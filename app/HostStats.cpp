/*
 * Measures what a stretch of frames cost and what the process holds at its end. begin stores the
 * first frame and both clocks; sample divides the time since then by the frames covered, adds
 * counts from the kernel and the engine, and opens the next window itself. So begin is called
 * once, before the first sample.
 */
#include "HostStats.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Ref.h"
#include "engine/render/TextureCache.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <unistd.h>

namespace {

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU time of the whole process: a machine shared with other work stretches the wall clock,
// not this.
double CpuSeconds()
{
    timespec t{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

long HostStats::residentKiB()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    long size = 0, resident = 0;
    // The first two fields are the total and the resident size, both in pages: 2500 resident pages
    // of 4096 bytes give 10000 KiB.
    const bool ok = std::fscanf(f, "%ld %ld", &size, &resident) == 2;
    std::fclose(f);
    return ok ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

long HostStats::openFiles()
{
    std::error_code ec;
    long n = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++n;
    // The listing holds its own descriptor while it reads.
    return ec ? -1 : n - 1;
}

void HostStats::begin(uint64_t frame)
{
    from_ = frame;
    wallStart_ = WallSeconds();
    cpuStart_ = CpuSeconds();
}

Json::Value HostStats::sample(uint64_t frame)
{
    // The clocks are read before the counts, so the work of gathering those falls into the next
    // window.
    const double wall = WallSeconds();
    const double cpu = CpuSeconds();
    // Both ends count: begin(1) and sample(60) cover 60 frames, and the next window starts at 61.
    const double frames = frame >= from_ ? double(frame - from_ + 1) : 1.0;
    Json::Value s(Json::objectValue);
    s["event"] = "stats";
    s["frames"] = Json::UInt64(frame - from_ + 1);
    s["rss_kb"] = Json::Int64(residentKiB());
    s["wall_ns"] = Json::Int64(std::llround((wall - wallStart_) / frames * 1e9));
    s["cpu_ns"] = Json::Int64(std::llround((cpu - cpuStart_) / frames * 1e9));
    s["refs"] = Json::Int64(qe::Ref::liveCount());
    s["textures"] = Json::UInt64(qe::TextureCache::getInstance().getTextureCount());
    s["search_paths"] = Json::UInt64(qe::FileUtils::instance().searchPaths().size());
    s["files"] = Json::Int64(openFiles());
    from_ = frame + 1;
    wallStart_ = wall;
    cpuStart_ = cpu;
    return s;
}
