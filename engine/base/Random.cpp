/*
 * Keeps one process-wide Mersenne Twister that starts from seed 1 and remembers the last seed
 * given, so a run can be repeated.
 */
#include "engine/base/Random.h"

#include <random>

namespace qe {

namespace {
std::mt19937& engine()
{
    static std::mt19937 gen(1);
    return gen;
}
uint32_t g_seed = 1;
bool g_fixed = false;
} // namespace

void Random::seed(uint32_t s)
{
    g_seed = s;
    engine().seed(s);
}

uint32_t Random::lastSeed() { return g_seed; }

void Random::setFixedSeed(bool fixed) { g_fixed = fixed; }

bool Random::hasFixedSeed() { return g_fixed; }

// Dropping the low bit of the 32-bit draw keeps the result non-negative.
int32_t Random::next() { return static_cast<int32_t>(engine()() >> 1); }

float Random::nextFloat() { return static_cast<float>(next()) / 2147483648.0f; }

} // namespace qe
