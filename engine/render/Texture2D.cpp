/*
 * Holds a picture's pixels and lets backends notice when their uploads are stale. A texture starts
 * either with pixels or deferred with just a path and size, and getImage decodes the latter on
 * first request. New pixels and filter changes raise the version, while the id is assigned by init
 * and passed to the destroy hook at the end.
 */
#include "engine/render/Texture2D.h"

#include "engine/base/Log.h"
#include "engine/render/TextureCache.h"

#include <atomic>

namespace qe {
namespace {

// Starts at 1 because id 0 marks a texture whose init never succeeded; the destructor skips the
// hook for it.
std::atomic<uint64_t> g_nextId{1};

Texture2D::DestroyHook& destroyHook()
{
    static Texture2D::DestroyHook hook;
    return hook;
}

} // namespace

Texture2D* Texture2D::createWithImage(Image image, const std::string& path)
{
    return makeAutoreleased<Texture2D>(std::move(image), path);
}

bool Texture2D::initWithImage(Image image, const std::string& path)
{
    if (image.empty() || image.pixels.size() != size_t(image.width) * size_t(image.height) * 4) return false;
    image_ = std::move(image);
    deferred_ = false;
    width_ = image_.width;
    height_ = image_.height;
    path_ = path;
    id_ = g_nextId++;
    ++version_;
    return true;
}

bool Texture2D::initDeferred(const std::string& fullPath, int width, int height)
{
    if (width <= 0 || height <= 0 || fullPath.empty()) return false;
    image_ = Image{};
    deferred_ = true;
    width_ = width;
    height_ = height;
    path_ = fullPath;
    id_ = g_nextId++;
    ++version_;
    return true;
}

const Image& Texture2D::getImage() const
{
    if (!deferred_) return image_;
    // Cleared before decoding, so a failing file is tried and logged once and later calls return
    // the empty image.
    deferred_ = false;
    Image decoded;
    std::string error;
    if (!TextureCache::decodeFile(path_, decoded, error)) {
        log("Texture: %s", error.c_str());
    } else if (decoded.width != width_ || decoded.height != height_) {
        log("Texture: %s: decodes to %dx%d pixels, its header said %dx%d", path_.c_str(), decoded.width, decoded.height,
            width_, height_);
    } else {
        image_ = std::move(decoded);
    }
    return image_;
}

Texture2D::~Texture2D()
{
    if (id_ && destroyHook()) destroyHook()(id_);
}

void Texture2D::updateImage(Image image)
{
    if (image.pixels.size() != size_t(image.width) * size_t(image.height) * 4) return;
    image_ = std::move(image);
    // Stops a later getImage from decoding the file over these pixels.
    deferred_ = false;
    width_ = image_.width;
    height_ = image_.height;
    ++version_;
}

void Texture2D::setFilter(Filter f)
{
    if (f == filter_) return;
    filter_ = f;
    ++version_;
}

void Texture2D::setDestroyHook(DestroyHook hook) { destroyHook() = std::move(hook); }

} // namespace qe
