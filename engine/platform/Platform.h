#pragma once

#include "engine/base/Math.h"
#include "engine/image/Image.h"
#include "engine/platform/TextAlignment.h"

#include <string>
#include <vector>

namespace qe {

struct TextRequest {
    std::string fontPath; // a font file on the machine
    float fontSize = 24.f;
    std::string text; // UTF-8, '\n' breaks lines
    TextHAlignment hAlign = TextHAlignment::Left;
    TextVAlignment vAlign = TextVAlignment::Top;
    Size dimensions; // 0 x 0: as large as the text; a width wraps lines
};

// Services that need the platform's libraries (image codecs, font rasteriser). The
// backend installs one at start-up; the scene graph calls only this interface.
// decodeImage must be safe to call from a worker thread.
class Platform {
public:
    virtual ~Platform() = default;
    virtual bool decodeImage(const std::vector<unsigned char>& bytes, Image& out, std::string& error) = 0;
    // A worker thread that called decodeImage calls this before it ends, so that what the
    // libraries keep per thread goes with it.
    virtual void releaseThreadState() {}
    virtual bool savePng(const Image& image, const std::string& path, std::string& error) = 0;
    virtual bool renderText(const TextRequest& request, Image& out, std::string& error) = 0;
};

// nullptr until a backend is installed.
Platform* platform();
void setPlatform(Platform* platform);

} // namespace qe
