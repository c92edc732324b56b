#pragma once

#include "engine/base/Ref.h"
#include "engine/render/Texture2D.h"

#include <set>
#include <string>
#include <unordered_map>

namespace qe {

// Textures by resolved path. addImage decodes on the calling thread; decodeFile is the
// decode step alone (thread-safe) so that loading can move to a worker and finish with
// addDecodedImage on the main thread.
class TextureCache {
public:
    static TextureCache& getInstance();

    // Reads and decodes a file (a full path). Safe on any thread.
    static bool decodeFile(const std::string& fullPath, Image& out, std::string& error);

    // Resolves `path` through FileUtils and reads the picture's header; nullptr (and one
    // log line per path) when it is missing or its header is refused. The pixels are
    // decoded when first drawn or read (Texture2D::getImage).
    Texture2D* addImage(const std::string& path);
    // Stores an already decoded picture under a full path (what async loading finishes with).
    Texture2D* addDecodedImage(const std::string& fullPath, Image image);
    // A picture made in memory, stored under any key.
    Texture2D* addImage(Image image, const std::string& key);

    Texture2D* getTextureForKey(const std::string& pathOrKey) const;
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& pathOrKey);
    // Drops every texture nothing else holds.
    void removeUnusedTextures();
    void removeAllTextures();
    size_t getTextureCount() const { return textures_.size(); }

private:
    // Enough of a file for any header readImageSize understands (a JPEG's frame header
    // may follow its metadata).
    static constexpr size_t kHeaderBytes = 256 * 1024;
    static constexpr size_t kFirstBytes = 4096;
    static bool readHeader(const std::string& fullPath, int& width, int& height, std::string& error);
    std::string keyFor(const std::string& path) const;
    void forgetNames() { byName_.clear(); }
    std::unordered_map<std::string, Texture2D*> textures_;
    // Names as asked for (resolved through the search paths) to what they resolved to:
    // resolving costs a file system look-up per search path. Valid for one lookup
    // generation of FileUtils.
    std::unordered_map<std::string, Texture2D*> byName_;
    uint64_t byNameGeneration_ = 0;
    std::set<std::string> reported_;
};

} // namespace qe
