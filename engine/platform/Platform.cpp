/*
 * Keeps the installed Platform pointer in an atomic, so threads can read it; setPlatform takes no
 * ownership.
 */
#include "engine/platform/Platform.h"

#include <atomic>

namespace qe {
namespace {

std::atomic<Platform*> g_platform{nullptr};

} // namespace

Platform* platform() { return g_platform.load(); }
void setPlatform(Platform* p) { g_platform.store(p); }

} // namespace qe
