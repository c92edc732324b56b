/*
 * Declares a Platform backend that reports failures through a bool and an error string.
 */
#pragma once

#include "engine/platform/Platform.h"

#include <map>
#include <string>
#include <utility>

typedef struct _TTF_Font TTF_Font;

namespace qe {

// Images through SDL2_image, text through SDL2_ttf.
class SdlPlatform : public Platform {
public:
    SdlPlatform() = default;
    ~SdlPlatform() override;
    bool decodeImage(const std::vector<unsigned char>& bytes, Image& out, std::string& error) override;
    void releaseThreadState() override;
    bool savePng(const Image& image, const std::string& path, std::string& error) override;
    bool renderText(const TextRequest& request, Image& out, std::string& error) override;

private:
    TTF_Font* font(const std::string& path, int size, std::string& error);
    // Keyed by path and size together, so one file at two sizes takes two entries; erasing an
    // entry does not close its raw handle.
    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
};

} // namespace qe
