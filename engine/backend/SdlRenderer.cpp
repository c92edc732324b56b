#include "engine/backend/SdlRenderer.h"

#include "engine/render/Texture2D.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace qe {
namespace {

SDL_BlendMode toSdl(BlendFunc b)
{
    using namespace blend;
    if (b.src == kOne && b.dst == kZero) return SDL_BLENDMODE_NONE;
    if (b.dst == kOne && (b.src == kSrcAlpha || b.src == kOne)) return SDL_BLENDMODE_ADD;
    if ((b.src == kDstColor && b.dst == kZero) || (b.src == kZero && b.dst == kSrcColor)) return SDL_BLENDMODE_MOD;
    if (b.src == kDstColor && b.dst == kOneMinusSrcAlpha) return SDL_BLENDMODE_MUL;
    // Pictures are kept with straight alpha, so the premultiplied pair draws as plain
    // alpha blending too.
    return SDL_BLENDMODE_BLEND;
}

// Every live renderer hears of dying textures; there is normally one.
std::vector<SdlRenderer*>& liveRenderers()
{
    static std::vector<SdlRenderer*> v;
    return v;
}

void forgetTexture(uint64_t id);

} // namespace

void SdlRenderer::forget(uint64_t id)
{
    auto it = uploads_.find(id);
    if (it == uploads_.end()) return;
    SDL_DestroyTexture(it->second.texture);
    uploads_.erase(it);
}

namespace {

void forgetTexture(uint64_t id)
{
    for (SdlRenderer* r : liveRenderers()) r->forget(id);
}

} // namespace

std::unique_ptr<SdlRenderer> SdlRenderer::createForWindow(SDL_Window* window, bool vsync, std::string& error)
{
    std::unique_ptr<SdlRenderer> r(new SdlRenderer());
    Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    r->renderer_ = SDL_CreateRenderer(window, -1, flags);
    if (!r->renderer_) r->renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!r->renderer_) {
        error = std::string("cannot create a renderer for the window: ") + SDL_GetError();
        return nullptr;
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r->renderer_, &w, &h);
    r->output_ = {float(w), float(h)};
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(r->renderer_, &info) == 0) r->softwareRaster_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    liveRenderers().push_back(r.get());
    Texture2D::setDestroyHook(&forgetTexture);
    return r;
}

std::unique_ptr<SdlRenderer> SdlRenderer::createSoftware(int width, int height, std::string& error)
{
    std::unique_ptr<SdlRenderer> r(new SdlRenderer());
    r->surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!r->surface_) {
        error = std::string("cannot create the software image: ") + SDL_GetError();
        return nullptr;
    }
    r->renderer_ = SDL_CreateSoftwareRenderer(r->surface_);
    if (!r->renderer_) {
        error = std::string("cannot create the software renderer: ") + SDL_GetError();
        SDL_FreeSurface(r->surface_);
        r->surface_ = nullptr;
        return nullptr;
    }
    r->output_ = {float(width), float(height)};
    r->softwareRaster_ = true;
    liveRenderers().push_back(r.get());
    Texture2D::setDestroyHook(&forgetTexture);
    return r;
}

SdlRenderer::~SdlRenderer()
{
    auto& live = liveRenderers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (live.empty()) Texture2D::setDestroyHook(nullptr);
    for (auto& [id, u] : uploads_) SDL_DestroyTexture(u.texture);
    for (Upload& u : offscreenTargets_)
        if (u.texture) SDL_DestroyTexture(u.texture);
    for (Upload& u : writeBacks_)
        if (u.texture) SDL_DestroyTexture(u.texture);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

SDL_Texture* SdlRenderer::upload(Texture2D* texture)
{
    Upload& u = uploads_[texture->getId()];
    if (u.texture && u.version == texture->getVersion()) return u.texture;
    const Image& img = texture->getImage();
    if (!u.texture || u.w != img.width || u.h != img.height) {
        if (u.texture) SDL_DestroyTexture(u.texture);
        u.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, img.width, img.height);
        u.w = img.width;
        u.h = img.height;
        if (!u.texture) return nullptr;
    }
    SDL_UpdateTexture(u.texture, nullptr, img.pixels.data(), img.width * 4);
    SDL_SetTextureScaleMode(u.texture,
                            texture->getFilter() == Texture2D::Filter::Nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    u.version = texture->getVersion();
    return u.texture;
}

void SdlRenderer::beginFrame(Color4B clear)
{
    drawCalls_ = 0;
    clips_.clear();
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(renderer_);
}

void SdlRenderer::endFrame()
{
    if (!surface_ && captureNext_) {
        captureNext_ = false;
        readTarget({0, 0, int(output_.width), int(output_.height)}, lastFrame_);
    }
    SDL_RenderPresent(renderer_);
}

void SdlRenderer::drawTriangles(Texture2D* texture, const Vertex* vertices, size_t vertexCount, const int* indices,
                                size_t indexCount, BlendFunc blend)
{
    if (!vertexCount || !indexCount) return;
    SDL_Texture* tex = nullptr;
    if (texture) {
        tex = upload(texture);
        if (!tex) return;
    }
    // SDL's software path turns two triangles that look like a rectangle into a plain
    // blit and loses a quarter turn of the texture. A textured quad is drawn there as four
    // triangles around its centre instead.
    const bool splitQuad = softwareRaster_ && tex && vertexCount == 4 && indexCount == 6;
    sdlVertices_.resize((vertexCount + 1) * sizeof(SDL_Vertex));
    auto* out = reinterpret_cast<SDL_Vertex*>(sdlVertices_.data());
    for (size_t i = 0; i < vertexCount; ++i) {
        const Vec2 p = toPixels(vertices[i].position);
        out[i].position = {p.x, p.y};
        out[i].color = {vertices[i].color.r, vertices[i].color.g, vertices[i].color.b, vertices[i].color.a};
        out[i].tex_coord = {vertices[i].texCoord.x, vertices[i].texCoord.y};
    }
    static const int kFan[12] = {4, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0};
    if (splitQuad) {
        SDL_Vertex& c = out[4];
        c.position = {(out[0].position.x + out[2].position.x) / 2, (out[0].position.y + out[2].position.y) / 2};
        c.tex_coord = {(out[0].tex_coord.x + out[2].tex_coord.x) / 2, (out[0].tex_coord.y + out[2].tex_coord.y) / 2};
        c.color = out[0].color;
        indices = kFan;
        indexCount = 12;
        vertexCount = 5;
    }
    const SDL_BlendMode mode = toSdl(blend);
    if (tex) {
        SDL_SetTextureBlendMode(tex, mode);
    } else {
        SDL_SetRenderDrawBlendMode(renderer_, mode);
    }
    SDL_RenderGeometry(renderer_, tex, out, int(vertexCount), indices, int(indexCount));
    ++drawCalls_;
}

void SdlRenderer::applyClip(bool enabled, int x, int y, int w, int h)
{
    if (!enabled) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    SDL_Rect r{x, y, w, h};
    if (w <= 0 || h <= 0) r = {-2, -2, 1, 1}; // clip everything
    SDL_RenderSetClipRect(renderer_, &r);
}

bool SdlRenderer::readTarget(const PixelRect& area, Image& out)
{
    // Every pixel is read over: no need to clear.
    out.width = area.w;
    out.height = area.h;
    out.pixels.resize(size_t(area.w) * size_t(area.h) * 4);
    const SDL_Rect r{area.x, area.y, area.w, area.h};
    return SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_RGBA32, out.pixels.data(), area.w * 4) == 0;
}

bool SdlRenderer::readPixels(Image& out)
{
    if (surface_) {
        out.allocate(surface_->w, surface_->h);
        SDL_LockSurface(surface_);
        for (int y = 0; y < surface_->h; ++y)
            std::memcpy(&out.pixels[size_t(y) * size_t(surface_->w) * 4],
                        static_cast<const unsigned char*>(surface_->pixels) + size_t(y) * size_t(surface_->pitch),
                        size_t(surface_->w) * 4);
        SDL_UnlockSurface(surface_);
        return true;
    }
    if (lastFrame_.empty()) return false;
    out = lastFrame_;
    return true;
}

bool SdlRenderer::renderToTexture(Texture2D* target, Color4B clear, const std::function<void()>& draw)
{
    if (!target) return false;
    Image image;
    if (!renderOffscreen(image, target->getPixelsWide(), target->getPixelsHigh(), 1.f, 1.f, {}, clear, draw))
        return false;
    target->updateImage(std::move(image));
    return true;
}

SDL_Texture* SdlRenderer::pooled(std::vector<Upload>& pool, size_t level, int w, int h, int access)
{
    if (pool.size() <= level) pool.resize(level + 1);
    Upload& u = pool[level];
    if (u.texture && u.w >= w && u.h >= h) return u.texture;
    if (u.texture) SDL_DestroyTexture(u.texture);
    u.w = std::max(u.w, w);
    u.h = std::max(u.h, h);
    u.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, access, u.w, u.h);
    if (!u.texture) u.w = u.h = 0;
    return u.texture;
}

bool SdlRenderer::renderOffscreen(Image& out, int w, int h, float viewScaleX, float viewScaleY, Vec2 viewOffset,
                                  Color4B clear, const std::function<void()>& draw)
{
    // Deep enough for a clip inside a clip inside a render texture; deeper is a runaway.
    constexpr size_t kMaxDepth = 8;
    if (w <= 0 || h <= 0 || offscreenDepth_ >= kMaxDepth) return false;
    SDL_Texture* rt = pooled(offscreenTargets_, offscreenDepth_, w, h, SDL_TEXTUREACCESS_TARGET);
    if (!rt) return false;
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    const float sx = scaleX_, sy = scaleY_;
    const Vec2 off = offset_;
    const Size outSize = output_;
    if (savedClips_.size() <= offscreenDepth_) savedClips_.resize(offscreenDepth_ + 1);
    std::vector<Rect>& saved = savedClips_[offscreenDepth_];
    saved.swap(clips_);
    clips_.clear();
    if (SDL_SetRenderTarget(renderer_, rt) != 0) {
        clips_.swap(saved);
        return false;
    }
    // The pooled target may be larger than asked: only the top-left w x h is used, so
    // clear just that (a clear would ignore the clip and cost the whole texture).
    const SDL_Rect used{0, 0, w, h};
    SDL_RenderSetClipRect(renderer_, nullptr);
    setViewTransform(viewScaleX, viewScaleY, viewOffset, Size(float(w), float(h)));
    SDL_SetTextureBlendMode(rt, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderFillRect(renderer_, &used);
    SDL_RenderSetClipRect(renderer_, &used);
    ++offscreenDepth_;
    draw();
    --offscreenDepth_;
    const bool ok = readTarget({0, 0, w, h}, out);
    SDL_SetRenderTarget(renderer_, previous);
    setViewTransform(sx, sy, off, outSize);
    clips_.swap(saved);
    reapplyClip();
    return ok;
}

bool SdlRenderer::readTargetPixels(Image& out)
{
    return readTarget({0, 0, int(output_.width), int(output_.height)}, out);
}

bool SdlRenderer::readTargetPixels(const PixelRect& area, Image& out)
{
    const PixelRect target{0, 0, int(output_.width), int(output_.height)};
    if (area.empty() || area.intersect(target) != area) return false;
    return readTarget(area, out);
}

bool SdlRenderer::writeTargetPixels(const Image& in)
{
    return writeTargetPixels({0, 0, int(output_.width), int(output_.height)}, in);
}

bool SdlRenderer::writeTargetPixels(const PixelRect& area, const Image& in)
{
    const PixelRect target{0, 0, int(output_.width), int(output_.height)};
    if (area.empty() || area.intersect(target) != area || in.width != area.w || in.height != area.h ||
        in.pixels.size() < size_t(in.width) * size_t(in.height) * 4)
        return false;
    SDL_Texture* tex = pooled(writeBacks_, offscreenDepth_, area.w, area.h, SDL_TEXTUREACCESS_STREAMING);
    if (!tex) return false;
    const SDL_Rect src{0, 0, area.w, area.h}, dst{area.x, area.y, area.w, area.h};
    SDL_UpdateTexture(tex, &src, in.pixels.data(), in.width * 4);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
    SDL_RenderSetClipRect(renderer_, nullptr);
    const int ok = SDL_RenderCopy(renderer_, tex, &src, &dst);
    reapplyClip();
    ++drawCalls_;
    return ok == 0;
}

} // namespace qe
