#include "Field.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

int CField::AsInt() const
{
    if (!mpData) return 0;
    // strtol rather than atoi: out-of-range text saturates instead of being undefined.
    long v = std::strtol(mpData, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

float CField::AsFloat() const
{
    if (!mpData) return 0.f;
    return std::strtof(mpData, nullptr);
}
