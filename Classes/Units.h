#pragma once

#include <box2d/b2_math.h>

#include "engine/base/Math.h"

// The physics world is in metres; positions and sizes everywhere else are design pixels.
constexpr float kPixelsPerMetre = 32.f;

constexpr float ToMetres(float pixels) { return pixels / kPixelsPerMetre; }
constexpr float ToPixels(float metres) { return metres * kPixelsPerMetre; }
inline b2Vec2 ToMetres(const qe::Vec2& pixels) { return b2Vec2(ToMetres(pixels.x), ToMetres(pixels.y)); }
inline qe::Vec2 ToPixels(const b2Vec2& metres) { return {ToPixels(metres.x), ToPixels(metres.y)}; }
