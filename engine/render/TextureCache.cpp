/*
 * Maps paths and keys to shared textures, reading just a file's header until its pixels are
 * needed. textures_ owns one reference per entry, whereas byName_ holds borrowed pointers as a
 * shortcut past path resolution, so removals clear it. Loading by path tries the exact key, then
 * the remembered name, then the resolved path, and reads the file only when all three miss.
 * decodeFile touches none of this state, which lets Texture2D call it later or a worker call it
 * ahead of addDecodedImage.
 */
#include "engine/render/TextureCache.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/platform/Platform.h"

#include <cstdint>
#include <vector>

namespace qe {

TextureCache& TextureCache::getInstance()
{
    static TextureCache* cache = new TextureCache(); // lives for the process
    return *cache;
}

namespace {

// The first maxBytes of a picture file (SIZE_MAX: all of it), or false naming what is wrong.
bool readPicture(const std::string& fullPath, size_t maxBytes, std::vector<unsigned char>& bytes, std::string& error)
{
    // Tells a failed read from an empty file, which get different messages.
    bool ok = false;
    bytes = FileUtils::instance().getFileHead(fullPath, maxBytes, &ok);
    if (!ok) {
        error = fullPath + ": cannot be read";
        return false;
    }
    if (bytes.empty()) {
        error = fullPath + ": the file is empty";
        return false;
    }
    return true;
}

} // namespace

bool TextureCache::decodeFile(const std::string& fullPath, Image& out, std::string& error)
{
    std::vector<unsigned char> bytes;
    if (!readPicture(fullPath, SIZE_MAX, bytes, error)) return false;
    Platform* p = platform();
    if (!p) {
        error = fullPath + ": no image decoder (no backend installed)";
        return false;
    }
    std::string why;
    if (!p->decodeImage(bytes, out, why)) {
        error = fullPath + ": " + why;
        return false;
    }
    return true;
}

std::string TextureCache::keyFor(const std::string& path) const
{
    return FileUtils::instance().fullPathForFilename(path);
}

Texture2D* TextureCache::addImage(const std::string& path)
{
    if (path.empty()) return nullptr;
    if (auto it = textures_.find(path); it != textures_.end()) return it->second;
    const uint64_t generation = FileUtils::instance().lookupGeneration();
    // A new generation means a name may now resolve to another file, so remembered names are
    // dropped before one is used.
    if (generation != byNameGeneration_) {
        forgetNames();
        byNameGeneration_ = generation;
    }
    if (auto it = byName_.find(path); it != byName_.end()) return it->second;
    const std::string full = keyFor(path);
    if (full.empty()) {
        // insert reports true just the first time, which limits the log to one line per path. The
        // failure itself is not cached, so a later call looks again.
        if (reported_.insert(path).second) log("Texture: %s: file not found", path.c_str());
        return nullptr;
    }
    if (auto it = textures_.find(full); it != textures_.end()) {
        // Another name for a file already loaded: remember it so the next request skips
        // resolution.
        byName_[path] = it->second;
        return it->second;
    }
    // The header alone: the pixels wait until something draws or reads them.
    int w = 0, h = 0;
    std::string error;
    if (!readHeader(full, w, h, error)) {
        if (reported_.insert(full).second) log("Texture: %s", error.c_str());
        return nullptr;
    }
    auto* t = new Texture2D();
    if (!t->initDeferred(full, w, h)) {
        delete t;
        return nullptr;
    }
    textures_[full] = t; // the cache keeps the creator's reference
    byName_[path] = t;
    return t;
}

bool TextureCache::readHeader(const std::string& fullPath, int& width, int& height, std::string& error)
{
    std::vector<unsigned char> bytes;
    // A PNG or BMP says its size in its first bytes; only a JPEG whose frame header follows
    // long metadata needs more.
    if (!readPicture(fullPath, kFirstBytes, bytes, error)) return false;
    int w = 0, h = 0;
    // Fewer than 4096 bytes means the whole file is already here and a second read would add
    // nothing. A full 4096 without a readable size leads to a reread of up to 256 KiB.
    if (bytes.size() == kFirstBytes && !readImageSize(bytes.data(), bytes.size(), w, h) &&
        !readPicture(fullPath, kHeaderBytes, bytes, error))
        return false;
    const std::string why = checkImageHeader(bytes.data(), bytes.size());
    if (!why.empty()) {
        error = fullPath + ": " + why;
        return false;
    }
    if (!readImageSize(bytes.data(), bytes.size(), width, height)) {
        error = fullPath + ": not a readable image";
        return false;
    }
    return true;
}

// For a path already cached, the given pixels are used only by a still deferred texture; a decoded
// one keeps its own and the argument is dropped.
Texture2D* TextureCache::addDecodedImage(const std::string& fullPath, Image image)
{
    if (auto it = textures_.find(fullPath); it != textures_.end()) {
        // Loaded ahead of its first draw: a deferred picture takes the pixels now.
        if (!it->second->isDecoded() && !image.empty()) it->second->updateImage(std::move(image));
        return it->second;
    }
    auto* t = new Texture2D();
    if (!t->initWithImage(std::move(image), fullPath)) {
        delete t;
        log("Texture: %s: the picture has no pixels", fullPath.c_str());
        return nullptr;
    }
    textures_[fullPath] = t; // the cache keeps the creator's reference
    return t;
}

Texture2D* TextureCache::addImage(Image image, const std::string& key)
{
    if (auto it = textures_.find(key); it != textures_.end()) {
        // Updates in place, so holders of this texture see the new picture under the same id.
        it->second->updateImage(std::move(image));
        return it->second;
    }
    auto* t = new Texture2D();
    if (!t->initWithImage(std::move(image))) {
        delete t;
        return nullptr;
    }
    textures_[key] = t;
    return t;
}

Texture2D* TextureCache::getTextureForKey(const std::string& pathOrKey) const
{
    // Exact match first: keys of in-memory pictures need not name a file.
    if (auto it = textures_.find(pathOrKey); it != textures_.end()) return it->second;
    const std::string full = keyFor(pathOrKey);
    if (full.empty()) return nullptr;
    auto it = textures_.find(full);
    return it == textures_.end() ? nullptr : it->second;
}

void TextureCache::removeTexture(Texture2D* texture)
{
    forgetNames();
    for (auto it = textures_.begin(); it != textures_.end(); ++it)
        if (it->second == texture) {
            // The iterator depends on the map and not on the texture, so erasing stays valid even
            // if this release destroys it.
            texture->release();
            textures_.erase(it);
            return;
        }
}

void TextureCache::removeTextureForKey(const std::string& pathOrKey)
{
    if (Texture2D* t = getTextureForKey(pathOrKey)) removeTexture(t);
}

void TextureCache::removeUnusedTextures()
{
    forgetNames();
    for (auto it = textures_.begin(); it != textures_.end();) {
        // A count of 1 is the cache's own reference.
        if (it->second->referenceCount() == 1) {
            it->second->release();
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::removeAllTextures()
{
    for (auto& [key, t] : textures_) t->release();
    textures_.clear();
    forgetNames();
    // Lets files that failed before be logged again.
    reported_.clear();
}

} // namespace qe
