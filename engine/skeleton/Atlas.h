#pragma once

#include "engine/base/Math.h"
#include "engine/base/Ref.h"
#include "engine/render/Texture2D.h"

#include <string>
#include <vector>

namespace qe {

struct AtlasPage {
    std::string name;      // image file, relative to the atlas file's folder
    std::string imagePath; // resolved
    int width = 0;
    int height = 0;
    std::string format = "RGBA8888";
    Texture2D::Filter minFilter = Texture2D::Filter::Linear;
    Texture2D::Filter magFilter = Texture2D::Filter::Linear;
    bool repeatX = false;
    bool repeatY = false;
    bool premultipliedAlpha = false;
    Texture2D* texture = nullptr; // retained once loaded
};

struct AtlasRegion {
    std::string name;
    int page = 0;
    int x = 0, y = 0;          // top-left of the packed rectangle on the page
    int width = 0, height = 0; // the packed image before rotation
    int degrees = 0;           // 0, 90, 180, 270: stored turned counter-clockwise
    int originalWidth = 0, originalHeight = 0;
    int offsetX = 0, offsetY = 0; // from the original's bottom-left to the packed image's
    int index = -1;
    // Texture coordinates (0..1, v down) of the packed image's corners as it stands
    // unrotated: bottom-left, bottom-right, top-right, top-left.
    Vec2 uv[4];
};

// A texture atlas in the libGDX texture-packer text format (the old "xy/size/orig/offset"
// fields and the newer "bounds/offsets" ones).
class Atlas : public Ref {
public:
    // Reads the file through FileUtils and, when loadTextures is set, its page images
    // through the TextureCache. nullptr with `error` naming the file and the line.
    static Atlas* createFromFile(const std::string& path, std::string& error, bool loadTextures = true);
    ~Atlas() override;

    // `path` names the text in messages and is the base for page images.
    bool parse(const char* text, size_t size, const std::string& path, std::string& error);
    bool loadTextures(std::string& error);

    const std::string& getPath() const { return path_; }
    const std::vector<AtlasPage>& getPages() const { return pages_; }
    const std::vector<AtlasRegion>& getRegions() const { return regions_; }
    const AtlasRegion* findRegion(const std::string& name) const;
    Texture2D* getTexture(const AtlasRegion& region) const { return pages_[size_t(region.page)].texture; }

private:
    std::string path_;
    std::vector<AtlasPage> pages_;
    std::vector<AtlasRegion> regions_;
};

} // namespace qe
