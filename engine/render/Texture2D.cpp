/*
 * Keeps the counters by which a backend matches its uploads to textures: the id names the texture,
 * and the version rises when pixels or filter change.
 */
#include "engine/render/Texture2D.h"

#include <atomic>

namespace qe {
namespace {

// Starts at 1 so that id 0 can mean never initialised, for which the destructor skips the hook.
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
    path_ = path;
    id_ = g_nextId++;
    ++version_;
    return true;
}

Texture2D::~Texture2D()
{
    if (id_ && destroyHook()) destroyHook()(id_);
}

void Texture2D::updateImage(Image image)
{
    // A buffer without four values per pixel is ignored: the old picture and version stay.
    if (image.pixels.size() != size_t(image.width) * size_t(image.height) * 4) return;
    image_ = std::move(image);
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
