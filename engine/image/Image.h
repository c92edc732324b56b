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

// No image is decoded with a side longer than this, whatever the renderer allows: a
// forged header must not cost gigabytes before anything is drawn.
constexpr int kMaxImageSide = 8192;
// The renderer's texture limit lowers the bound (0 puts it back to kMaxImageSide).
// Safe to read from any thread.
void setMaxImageSide(int side);
int maxImageSide();

// The size an encoded PNG, JPEG or BMP declares, read from its header alone. False when
// the bytes are none of these or the header is cut short.
bool readImageSize(const unsigned char* data, size_t size, int& width, int& height);
// Before decoding: "" when the image may be decoded, else what is wrong with it.
std::string checkImageHeader(const unsigned char* data, size_t size);
// Without decoding: "" when the whole file is laid out as its kind requires (a PNG's chunks
// each whole with a matching checksum, from IHDR through image data to IEND; a JPEG's
// markers up to its scan and its end marker; a BMP's rows all there), else what is wrong.
// A check at start-up reads this much instead of inflating every picture.
std::string checkImageLayout(const unsigned char* data, size_t size);

} // namespace qe
