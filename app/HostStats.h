#pragma once

#include <cstdint>
#include <json/value.h>

// What the process holds and what its frames cost, sampled every so many frames, so a long
// run shows growth: resident memory, the time per frame over the window, and the counts of
// what piles up when something is never let go (objects, textures, search paths, files).
class HostStats {
public:
    // Starts the first window at frame `frame`.
    void begin(uint64_t frame);
    // The sample of the window from the last begin (or sample) to the end of `frame`.
    Json::Value sample(uint64_t frame);

    // Resident memory in KiB, from the kernel; -1 where it cannot be read.
    static long residentKiB();
    // Open file descriptors of the process; -1 where they cannot be counted.
    static long openFiles();

private:
    uint64_t from_ = 0;
    double wallStart_ = 0;
    double cpuStart_ = 0;
};
