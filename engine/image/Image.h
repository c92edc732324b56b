#pragma once

#include "engine/base/Math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qe {

// A CPU-side picture: RGBA8, straight (not premultiplied) alpha, rows from the top.
// Every backend can upload it; tests read pixels from it.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    bool empty() const { return width <= 0 || height <= 0; }
    void allocate(int w, int h, Color4B fill = {0, 0, 0, 0});
    Color4B pixel(int x, int y) const;
    void setPixel(int x, int y, Color4B c);
};

} // namespace qe
