#pragma once

#include "engine/base/Math.h"
#include "engine/platform/TextAlignment.h"

#include <cstdint>

namespace qe {

// Blend factors keep the usual GL numbers, so that values read from layout and particle
// files can be used as they stand.
namespace blend {
constexpr uint32_t kZero = 0;
constexpr uint32_t kOne = 1;
constexpr uint32_t kSrcColor = 0x0300;
constexpr uint32_t kOneMinusSrcColor = 0x0301;
constexpr uint32_t kSrcAlpha = 0x0302;
constexpr uint32_t kOneMinusSrcAlpha = 0x0303;
constexpr uint32_t kDstAlpha = 0x0304;
constexpr uint32_t kOneMinusDstAlpha = 0x0305;
constexpr uint32_t kDstColor = 0x0306;
constexpr uint32_t kOneMinusDstColor = 0x0307;
} // namespace blend

struct BlendFunc {
    uint32_t src = blend::kSrcAlpha;
    uint32_t dst = blend::kOneMinusSrcAlpha;

    constexpr bool operator==(const BlendFunc&) const = default;

    static constexpr BlendFunc disable() { return {blend::kOne, blend::kZero}; }
    static constexpr BlendFunc alphaPremultiplied() { return {blend::kOne, blend::kOneMinusSrcAlpha}; }
    static constexpr BlendFunc alphaNonPremultiplied() { return {blend::kSrcAlpha, blend::kOneMinusSrcAlpha}; }
    static constexpr BlendFunc additive() { return {blend::kSrcAlpha, blend::kOne}; }
};

// One vertex of textured geometry: position in design units (y up), texture coordinate
// (0..1, v down the image), and a colour that multiplies the texel.
struct Vertex {
    Vec2 position;
    Vec2 texCoord;
    Color4B color;
};

} // namespace qe
