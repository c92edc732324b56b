/*
 * Judges encoded pictures from their raw bytes without decoding them, and gives access to the
 * pixels of decoded ones. The checks build on each other: the size reader recognises the format by
 * its first bytes, the header check adds the zero and side limits, and the layout check then walks
 * the chunks, segments or rows of that format. Offsets are compared with the byte count before
 * they are read, since declared lengths may be wrong. The side limit is the one piece of shared
 * state, held in an atomic.
 */
#include "engine/image/Image.h"

#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace qe {

namespace {

std::atomic<int> g_maxSide{kMaxImageSide};

// The casts come before the shifts because a byte promotes to signed int, where shifting 0x80 or
// more by 24 would not fit.
uint32_t be32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t be16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t le16(const unsigned char* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Takes 64-bit values so that an unsigned 32-bit size from a file can be tested before narrowing:
// 4294967295 is refused here instead of turning into -1. The outputs stay untouched on failure.
bool fits(int64_t w, int64_t h, int& width, int& height)
{
    if (w < 0 || h < 0 || w > INT32_MAX || h > INT32_MAX) return false;
    width = int(w);
    height = int(h);
    return true;
}

bool jpegSize(const unsigned char* d, size_t n, int& width, int& height)
{
    // Walk the marker segments up to the first start of frame.
    size_t i = 2;
    while (i + 4 <= n) {
        if (d[i] != 0xFF) return false;
        const unsigned char marker = d[i + 1];
        if (marker == 0xFF) {
            ++i; // fill byte
            continue;
        }
        // These markers stand alone with no length field, so only their two bytes are skipped.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        const size_t length = be16(d + i + 2);
        if (length < 2) return false;
        // C4, C8 and CC lie in the same range but do not start a frame, so their payload holds no
        // size.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (i + 9 > n) return false;
            // After the marker come two length bytes and one precision byte, then the height at 5
            // and the width at 7, which is why nine bytes must be present.
            return fits(be16(d + i + 7), be16(d + i + 5), width, height);
        }
        if (marker == 0xD9 || marker == 0xDA) return false; // image data before any frame header
        // The length counts its own two bytes but not the marker's: a stored 16 moves on by 18.
        i += 2 + length;
    }
    return false;
}

} // namespace

// Zero, a negative side and anything from kMaxImageSide up all give kMaxImageSide, so the limit
// can be lowered but not raised: 4096 is kept, 16384 becomes 8192.
void setMaxImageSide(int side) { g_maxSide = side > 0 && side < kMaxImageSide ? side : kMaxImageSide; }

int maxImageSide() { return g_maxSide; }

bool readImageSize(const unsigned char* d, size_t n, int& width, int& height)
{
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n >= 8 && std::memcmp(d, kPng, 8) == 0) {
        // The first chunk must be IHDR: width and height, big-endian.
        if (n < 24 || std::memcmp(d + 12, "IHDR", 4) != 0) return false;
        return fits(be32(d + 16), be32(d + 20), width, height);
    }
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return jpegSize(d, n, width, height);
    if (n >= 26 && d[0] == 'B' && d[1] == 'M') {
        const uint32_t header = le32(d + 14);
        // The 12-byte header stores 16-bit sides; the headers of 40 bytes and more store signed
        // 32-bit ones.
        if (header == 12) return fits(le16(d + 18), le16(d + 20), width, height);
        if (header < 40) return false;
        // A negative height stores the rows top-down.
        const int64_t w = int32_t(le32(d + 18));
        // Held in 64 bits so that negating the lowest 32-bit value does not overflow; the result,
        // 2147483648, is then refused by fits().
        const int64_t h = int32_t(le32(d + 22));
        return fits(w, h < 0 ? -h : h, width, height);
    }
    return false;
}

std::string checkImageHeader(const unsigned char* data, size_t size)
{
    int w = 0, h = 0;
    if (!readImageSize(data, size, w, h)) return "not a PNG, JPEG or BMP image (or its header is cut short)";
    if (w == 0 || h == 0) return "the image has no pixels (" + std::to_string(w) + "x" + std::to_string(h) + ")";
    const int limit = maxImageSide();
    // A side equal to the limit passes: with 8192, a width of 8192 is accepted and 8193 is not.
    if (w > limit || h > limit)
        return "the image is " + std::to_string(w) + "x" + std::to_string(h) + " pixels, larger than the " +
               std::to_string(limit) + " pixels a side that can be drawn";
    return "";
}

namespace {

std::string pngLayout(const unsigned char* d, size_t n)
{
    size_t at = 8;
    bool header = false, data = false;
    while (at < n) {
        // Twelve bytes are the least a chunk can take: length, type and checksum, four each,
        // around no data.
        if (n - at < 12) return "a chunk is cut short at byte " + std::to_string(at);
        const uint32_t length = be32(d + at);
        const unsigned char* type = d + at + 4;
        // Subtracting from what is left, which is at least 12 here, avoids the overflow that
        // adding a huge length to the position could cause.
        if (length > n - at - 12) return "the chunk at byte " + std::to_string(at) + " runs past the end of the file";
        const uint32_t stored = be32(d + at + 8 + length);
        // The checksum covers the type and the data but not the length field, hence the start at
        // the type and the four extra bytes.
        if (uint32_t(crc32(crc32(0L, Z_NULL, 0), type, uInt(length + 4))) != stored)
            return "the chunk at byte " + std::to_string(at) + " does not match its checksum";
        const std::string name(reinterpret_cast<const char*>(type), 4);
        if (!header && name != "IHDR") return "the first chunk is not IHDR";
        header = true;
        if (name == "IDAT") data = true;
        if (name == "IEND") return data ? "" : "no image data before IEND";
        at += 12 + size_t(length);
    }
    return "the file ends before IEND";
}

std::string jpegLayout(const unsigned char* d, size_t n)
{
    // Markers with their lengths up to the start of the scan, then the end marker.
    size_t at = 2;
    while (at + 4 <= n) {
        if (d[at] != 0xFF) return "no marker at byte " + std::to_string(at);
        const unsigned char marker = d[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const size_t length = (size_t(d[at + 2]) << 8) | d[at + 3];
        if (length < 2 || at + 2 + length > n) return "the segment at byte " + std::to_string(at) + " is cut short";
        if (marker == 0xDA) {
            // The compressed scan is not walked; the file's last two bytes alone show whether it
            // was cut short.
            if (n < 2 || d[n - 2] != 0xFF || d[n - 1] != 0xD9) return "the file ends before its end marker";
            return "";
        }
        at += 2 + length;
    }
    return "the file ends before its scan";
}

// Relies on the header check having passed: at least 26 bytes are present and the height is
// already positive, whichever way the rows run.
std::string bmpLayout(const unsigned char* d, size_t n, int width, int height)
{
    const uint32_t offset = le32(d + 10);
    const uint32_t header = le32(d + 14);
    const uint32_t bits = header == 12 ? le16(d + 24) : (n >= 30 ? le16(d + 28) : 0);
    if (bits == 0) return "no bit depth";
    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 gives
    // 3 words, so 12 bytes.
    const uint64_t row = (uint64_t(width) * bits + 31) / 32 * 4;
    const uint32_t compression = header >= 40 && n >= 34 ? le32(d + 30) : 0;
    // Compressed rows have no length that follows from the width, so it is only asked that the
    // data starts inside the file.
    if (compression != 0) return offset < n ? "" : "no pixel data";
    if (uint64_t(offset) + row * uint64_t(height) > n) return "the rows are cut short";
    return "";
}

} // namespace

std::string checkImageLayout(const unsigned char* data, size_t size)
{
    const std::string header = checkImageHeader(data, size);
    if (!header.empty()) return header;
    int w = 0, h = 0;
    readImageSize(data, size, w, h);
    // The header check let through just three signatures, so the first byte is enough to tell them
    // apart.
    if (data[0] == 0x89) return pngLayout(data, size);
    if (data[0] == 0xFF) return jpegLayout(data, size);
    return bmpLayout(data, size, w, h);
}

// Negative sides count as 0 and leave no pixels. Every pixel is written, so an image allocated
// again keeps nothing of its old content.
void Image::allocate(int w, int h, Color4B fill)
{
    width = w < 0 ? 0 : w;
    height = h < 0 ? 0 : h;
    pixels.resize(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = fill.r;
        pixels[i + 1] = fill.g;
        pixels[i + 2] = fill.b;
        pixels[i + 3] = fill.a;
    }
}

Color4B Image::pixel(int x, int y) const
{
    // Outside the picture reads as transparent black, and setPixel() ignores such positions, so
    // callers may run over the edges.
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Image::setPixel(int x, int y, Color4B c)
{
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

} // namespace qe
