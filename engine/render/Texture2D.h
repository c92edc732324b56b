#pragma once

#include "engine/base/Ref.h"
#include "engine/image/Image.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qe {

// A picture the renderer can draw. It keeps its pixels on the CPU; a backend uploads
// them on first use and again whenever the version changes.
class Texture2D : public Ref {
public:
    enum class Filter { Linear, Nearest };

    static Texture2D* createWithImage(Image image, const std::string& path = "");
    bool initWithImage(Image image, const std::string& path = "");
    bool init(Image image, const std::string& path) { return initWithImage(std::move(image), path); }
    ~Texture2D() override;

    int getPixelsWide() const { return image_.width; }
    int getPixelsHigh() const { return image_.height; }
    Size getContentSize() const { return {float(image_.width), float(image_.height)}; }
    const Image& getImage() const { return image_; }
    // Replaces the pixels (labels, render textures).
    void updateImage(Image image);
    // Changes the pixels in place (keeping the size), so that redrawing reuses the buffer.
    template <class Edit>
    void editImage(Edit&& edit)
    {
        edit(image_.pixels.data(), image_.width, image_.height);
        ++version_;
    }

    Filter getFilter() const { return filter_; }
    void setFilter(Filter f);
    void setAliasTexParameters() { setFilter(Filter::Nearest); }
    void setAntiAliasTexParameters() { setFilter(Filter::Linear); }

    // The resolved file it came from, or "" for pictures made in memory.
    const std::string& getPath() const { return path_; }
    // Unique for the life of the process; backends key their uploads by it.
    uint64_t getId() const { return id_; }
    // Changes whenever the pixels or the filter change.
    uint32_t getVersion() const { return version_; }

    // A backend hears of every texture that dies so that it can free the upload.
    using DestroyHook = std::function<void(uint64_t id)>;
    static void setDestroyHook(DestroyHook hook);

private:
    Image image_;
    std::string path_;
    Filter filter_ = Filter::Linear;
    uint64_t id_ = 0;
    uint32_t version_ = 0;
};

} // namespace qe
