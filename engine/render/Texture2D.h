#pragma once

#include "engine/base/Ref.h"
#include "engine/image/Image.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qe {

// A picture the renderer can draw. It keeps its pixels on the CPU; a backend uploads
// them on first use and again whenever the version changes. A picture from a file may be
// deferred: its size is read from the file's header and its pixels only when first asked
// for, so that building a scene that is never drawn (checks, headless runs) decodes nothing.
class Texture2D : public Ref {
public:
    enum class Filter { Linear, Nearest };

    static Texture2D* createWithImage(Image image, const std::string& path = "");
    bool initWithImage(Image image, const std::string& path = "");
    bool init(Image image, const std::string& path) { return initWithImage(std::move(image), path); }
    // `fullPath` declares width x height in its header; it is decoded by getImage().
    bool initDeferred(const std::string& fullPath, int width, int height);
    ~Texture2D() override;

    int getPixelsWide() const { return width_; }
    int getPixelsHigh() const { return height_; }
    Size getContentSize() const { return {float(width_), float(height_)}; }
    // The pixels, decoded first when deferred. Empty (and logged once) when the file no
    // longer decodes; the size stays the declared one.
    const Image& getImage() const;
    bool isDecoded() const { return !deferred_; }
    // Replaces the pixels (labels, render textures).
    void updateImage(Image image);
    // Changes the pixels in place (keeping the size), so that redrawing reuses the buffer.
    template <class Edit>
    void editImage(Edit&& edit)
    {
        getImage();
        if (image_.empty()) return;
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
    mutable Image image_;
    mutable bool deferred_ = false;
    int width_ = 0;
    int height_ = 0;
    std::string path_;
    Filter filter_ = Filter::Linear;
    uint64_t id_ = 0;
    uint32_t version_ = 0;
};

} // namespace qe
