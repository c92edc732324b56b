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
    bool hasSize = false;         // false for old files that leave it to the image
    int line = 0;                 // of the page's name, for messages
    Texture2D* texture = nullptr; // retained once loaded
    // The page's shapes in white (alpha kept), for drawing a skeleton lit white; made on
    // first use, retained.
    Texture2D* whiteTexture = nullptr;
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
    // Nine-patch borders (left, right, top, bottom) and content padding, as the packer wrote them.
    bool hasSplit = false, hasPad = false;
    int split[4] = {0, 0, 0, 0};
    int pad[4] = {0, 0, 0, 0};
    int line = 0; // of the region's name, for messages
    // Texture coordinates (0..1, v down) of the packed image's corners as it stands
    // unrotated: bottom-left, bottom-right, top-right, top-left.
    Vec2 uv[4];
};

// A texture atlas in the libGDX texture-packer text format (the old "xy/size/orig/offset"
// fields and the newer "bounds/offsets" ones). See docs/formats.md for what is taken.
class Atlas : public Ref {
public:
    // Reads the file through FileUtils and, when loadTextures is set, its page images
    // through the TextureCache. nullptr with `error` naming the file and the line.
    static Atlas* createFromFile(const std::string& path, std::string& error, bool loadTextures = true);
    ~Atlas() override;

    // `path` names the text in messages and is the base for page images.
    bool parse(const char* text, size_t size, const std::string& path, std::string& error);
    bool loadTextures(std::string& error);
    // Reads each page image's header: it must be a PNG (or a JPEG where the atlas gives the
    // size) of the size the atlas says; pages without a size take the image's. Regions are
    // then checked against their page. Errors name the atlas file and the page's line.
    bool checkPages(std::string& error);

    const std::string& getPath() const { return path_; }
    const std::vector<AtlasPage>& getPages() const { return pages_; }
    const std::vector<AtlasRegion>& getRegions() const { return regions_; }
    // The first region of that name in file order.
    const AtlasRegion* findRegion(const std::string& name) const;
    // The region of that name and frame index, or nullptr.
    const AtlasRegion* findRegion(const std::string& name, int index) const;
    // Every region of that name, by index (frames may be written in any order).
    std::vector<const AtlasRegion*> findFrames(const std::string& name) const;
    Texture2D* getTexture(const AtlasRegion& region) const { return pages_[size_t(region.page)].texture; }
    // The region's page in white (see AtlasPage::whiteTexture); nullptr without a texture.
    Texture2D* getWhiteTexture(const AtlasRegion& region);

private:
    bool placeRegions(std::string& error);

    std::string path_;
    std::vector<AtlasPage> pages_;
    std::vector<AtlasRegion> regions_;
};

} // namespace qe
