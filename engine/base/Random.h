#pragma once

#include <cstdint>

namespace qe {

// The one process-wide generator: uniform non-negative 31-bit integers, reproducible
// for a given seed on every platform.
class Random {
public:
    static void seed(uint32_t seed);
    static uint32_t lastSeed();
    // Set by the host when --seed was given, so that code which would reseed from the
    // clock keeps the run reproducible instead.
    static void setFixedSeed(bool fixed);
    static bool hasFixedSeed();
    // 0 ... 2^31 - 1
    static int32_t next();
    // A float in [0, 1).
    static float nextFloat();
};

} // namespace qe
