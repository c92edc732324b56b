// Preloaded into a whole game run (LD_PRELOAD) to count its heap allocations without a
// branch in the game: the run's total is written at exit to the file named by
// QUOREL_ALLOC_COUNT. Two runs of one deterministic script, stopped N frames apart, differ
// by what those N frames allocated.
#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<long long> g_count{0};

using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);

MallocFn realMalloc = nullptr;
ReallocFn realRealloc = nullptr;
CallocFn realCalloc = nullptr;

// dlsym itself may calloc before the real one is known: serve it from a small arena.
alignas(16) char g_boot[4096];
size_t g_bootUsed = 0;

void* bootAlloc(size_t n)
{
    n = (n + 15) & ~size_t(15);
    if (g_bootUsed + n > sizeof g_boot) return nullptr;
    void* p = g_boot + g_bootUsed;
    g_bootUsed += n;
    return p;
}

struct Writer {
    ~Writer()
    {
        const char* path = std::getenv("QUOREL_ALLOC_COUNT");
        if (!path) return;
        if (FILE* f = std::fopen(path, "w")) {
            std::fprintf(f, "%lld\n", g_count.load());
            std::fclose(f);
        }
    }
} g_writer;

} // namespace

extern "C" {

void* malloc(size_t n)
{
    if (!realMalloc) realMalloc = reinterpret_cast<MallocFn>(dlsym(RTLD_NEXT, "malloc"));
    ++g_count;
    return realMalloc(n);
}

void* calloc(size_t a, size_t b)
{
    if (!realCalloc) {
        static bool looking = false;
        if (looking) return bootAlloc(a * b); // zeroed: static storage
        looking = true;
        realCalloc = reinterpret_cast<CallocFn>(dlsym(RTLD_NEXT, "calloc"));
        looking = false;
    }
    ++g_count;
    return realCalloc(a, b);
}

void* realloc(void* p, size_t n)
{
    if (!realRealloc) realRealloc = reinterpret_cast<ReallocFn>(dlsym(RTLD_NEXT, "realloc"));
    ++g_count;
    return realRealloc(p, n);
}

void free(void* p)
{
    static void (*realFree)(void*) = nullptr;
    if (p >= static_cast<void*>(g_boot) && p < static_cast<void*>(g_boot + sizeof g_boot)) return;
    if (!realFree) realFree = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_NEXT, "free"));
    realFree(p);
}
}
