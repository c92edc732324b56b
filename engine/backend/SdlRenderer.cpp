#include "engine/backend/SdlRenderer.h"

#include "engine/base/Trace.h"
#include "engine/image/Image.h"
#include "engine/render/Primitives.h"
#include "engine/render/Texture2D.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qe {

// Triangles gathered for one geometry call: same texture, blend and clip, in order.
struct SdlRenderer::Batch {
    SDL_Texture* texture = nullptr;
    int mode = SDL_BLENDMODE_BLEND;
    std::vector<SDL_Vertex> vertices;
    std::vector<RasterVertex> pieces; // the software path's split, reused
    bool lastUpright = false;         // the last triangle has legs along both axes
};

SdlRenderer::SdlRenderer() : batch_(std::make_unique<Batch>()) { batch_->vertices.reserve(4096); }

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
    if (batch_->texture == it->second.texture) flush();
    SDL_DestroyTexture(it->second.texture);
    uploads_.erase(it);
    for (auto s = scaled_.begin(); s != scaled_.end();) {
        if (s->first.id != id) {
            ++s;
            continue;
        }
        SDL_DestroyTexture(s->second.texture);
        scaledBytes_ -= s->second.bytes;
        s = scaled_.erase(s);
    }
}

size_t SdlRenderer::ScaledKeyHash::operator()(const ScaledKey& k) const
{
    uint64_t h = k.id * 0x9E3779B97F4A7C15ull ^ k.version;
    for (int v : {k.x, k.y, k.sw, k.sh, k.w, k.h}) h = (h ^ uint32_t(v)) * 0x100000001B3ull;
    return size_t(h ^ (h >> 29));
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
    if (SDL_GetRendererInfo(r->renderer_, &info) == 0) {
        r->softwareRaster_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        // The software renderer reports vsync when asked for it, yet presents at once.
        r->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 && !r->softwareRaster_;
    }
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
    for (auto& [key, scaled] : scaled_) SDL_DestroyTexture(scaled.texture);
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
    if (u.texture && u.version == texture->getVersion()) {
        uploadW_ = u.paddedW, uploadH_ = u.paddedH;
        uploadOpaque_ = u.opaque;
        return u.texture;
    }
    const Image& img = texture->getImage();
    if (img.empty()) return nullptr; // a deferred picture that no longer decodes (logged)
    // The software filler reads one texel past the largest texels of a triangle unless it
    // pulls them in (which shifts the picture): give it a copy of the last column and row
    // to read there instead, so that it need not.
    // Rows stay a whole number of 16 bytes long: SDL's blitters are a sixth slower on others.
    const bool pad = softwareRaster_;
    if (!u.texture || u.w != img.width || u.h != img.height) {
        if (u.texture) SDL_DestroyTexture(u.texture);
        u.paddedW = pad ? (img.width + 1 + 3) / 4 * 4 : img.width;
        u.paddedH = pad ? img.height + 1 : img.height;
        u.texture =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, u.paddedW, u.paddedH);
        u.w = img.width;
        u.h = img.height;
        if (!u.texture) return nullptr;
    }
    uploadW_ = u.paddedW, uploadH_ = u.paddedH;
    // Known once: copies of a picture without see-through texels need no blending.
    u.opaque = true;
    for (size_t i = 3; i < img.pixels.size(); i += 4)
        if (img.pixels[i] != 255) {
            u.opaque = false;
            break;
        }
    uploadOpaque_ = u.opaque;
    const SDL_Rect picture{0, 0, img.width, img.height};
    SDL_UpdateTexture(u.texture, &picture, img.pixels.data(), img.width * 4);
    if (pad) {
        edge_.resize(size_t(std::max(img.width, img.height)) + 1);
        const auto* px = reinterpret_cast<const uint32_t*>(img.pixels.data());
        for (int y = 0; y <= img.height; ++y)
            edge_[size_t(y)] = px[size_t(std::min(y, img.height - 1)) * size_t(img.width) + size_t(img.width - 1)];
        const SDL_Rect column{img.width, 0, 1, img.height + 1};
        SDL_UpdateTexture(u.texture, &column, edge_.data(), 4);
        for (int x = 0; x < img.width; ++x)
            edge_[size_t(x)] = px[size_t(img.height - 1) * size_t(img.width) + size_t(x)];
        const SDL_Rect row{0, img.height, img.width, 1};
        SDL_UpdateTexture(u.texture, &row, edge_.data(), img.width * 4);
    }
    SDL_SetTextureScaleMode(u.texture, texture->getFilter() == Texture2D::Filter::Nearest ? SDL_ScaleModeNearest
                                                                                          : SDL_ScaleModeLinear);
    u.version = texture->getVersion();
    return u.texture;
}

namespace {
// Room for pictures kept scaled (software): past it, copies scale as they draw.
constexpr size_t kScaledBudget = size_t(96) << 20;
// A scaled copy unused this many frames is dropped.
constexpr uint64_t kScaledKeepFrames = 120;
constexpr size_t kSightings = 512, kSightingWays = 4;
// A size asked for again within this many frames is worth keeping.
constexpr uint64_t kSightingFrames = 2;
} // namespace

void SdlRenderer::dropPrescaled(bool all)
{
    for (auto s = scaled_.begin(); s != scaled_.end();) {
        if (!all && s->second.lastFrame + kScaledKeepFrames >= frame_) {
            ++s;
            continue;
        }
        SDL_DestroyTexture(s->second.texture);
        scaledBytes_ -= s->second.bytes;
        s = scaled_.erase(s);
    }
}

SDL_Texture* SdlRenderer::prescaled(Texture2D* texture, SDL_Texture* tex, const PixelRect& src, int w, int h)
{
    const ScaledKey key{texture->getId(), texture->getVersion(), src.x, src.y, src.w, src.h, w, h};
    auto it = scaled_.find(key);
    if (it != scaled_.end()) {
        it->second.lastFrame = frame_;
        return it->second.texture;
    }
    // Drawn into an offscreen target (masks, render textures): those come and go.
    if (offscreenDepth_ > 0 || w <= 0 || h <= 0 || w > maxImageSide() || h > maxImageSide()) return nullptr;
    const size_t bytes = size_t(w) * size_t(h) * 4;
    if (scaledBytes_ + bytes > kScaledBudget) return nullptr;
    // Buckets of a few: sizes asked for in the same frames must not push each other out.
    if (sightings_.empty()) sightings_.resize(kSightings);
    Sighting* bucket = &sightings_[ScaledKeyHash{}(key) % (kSightings / kSightingWays) * kSightingWays];
    Sighting* seen = nullptr;
    Sighting* oldest = bucket;
    for (size_t i = 0; i < kSightingWays; ++i) {
        if (bucket[i].key == key) seen = &bucket[i];
        if (bucket[i].frame < oldest->frame) oldest = &bucket[i];
    }
    if (!seen || seen->frame + kSightingFrames < frame_) {
        *(seen ? seen : oldest) = {key, frame_};
        return nullptr;
    }
    *seen = {};
    flush();
    SDL_Texture* out = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!out) return nullptr;
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    if (SDL_SetRenderTarget(renderer_, out) != 0) {
        SDL_DestroyTexture(out);
        return nullptr;
    }
    // SDL's own scaling, as the copy itself would scale (a blended copy scales into a
    // scratch image unblended first, then blends it).
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    const SDL_Rect from{src.x, src.y, src.w, src.h};
    SDL_RenderCopy(renderer_, tex, &from, nullptr);
    SDL_SetRenderTarget(renderer_, previous);
    reapplyClip();
    SDL_SetTextureScaleMode(out, SDL_ScaleModeNearest);
    scaled_.emplace(key, Scaled{out, frame_, bytes});
    scaledBytes_ += bytes;
    return out;
}

void SdlRenderer::beginFrame(Color4B clear)
{
    if (++frame_ % 60 == 0 && !scaled_.empty()) dropPrescaled(false);
    batch_->vertices.clear();
    batch_->lastUpright = false;
    drawCalls_ = 0;
    clips_.clear();
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(renderer_);
}

void SdlRenderer::endFrame()
{
    flush();
    if (Trace::isOpen()) {
        Json::Value event(Json::objectValue);
        event["event"] = "render";
        event["draw_calls"] = Json::UInt64(drawCalls_);
        Trace::write(event);
    }
    if (!surface_ && captureNext_) {
        captureNext_ = false;
        readTarget({0, 0, int(output_.width), int(output_.height)}, lastFrame_);
    }
    SDL_RenderPresent(renderer_);
}

bool SdlRenderer::drawRect(SDL_Texture* tex, Texture2D* texture, const Vertex* v, const int* a, const int* b,
                           int blendMode)
{
    int c[4];
    if (!quadFromTriangles(a, b, c)) return false;
    const Color4B col = v[c[0]].color;
    for (int k = 1; k < 4; ++k) {
        const Color4B o = v[c[k]].color;
        if (o.r != col.r || o.g != col.g || o.b != col.b || o.a != col.a) return false;
    }
    Vec2 p[4];
    for (int k = 0; k < 4; ++k) p[k] = toPixels(v[c[k]].position);
    // Software: what can show (the target within the clip), and rounding to the pixels
    // whose centres lie inside, as the geometry path rounds its corners.
    Rect view;
    if (softwareRaster_ && !softwareView(view)) return true;
    auto snap = [](float f) { return std::floor(f + 0.5f); };
    const auto mode = SDL_BlendMode(blendMode);
    if (!tex) {
        Rect r;
        if (!fitAxisRect(p, r)) return false;
        SDL_FRect d{r.minX(), r.minY(), r.size.width, r.size.height};
        if (softwareRaster_) {
            const float x0 = std::max(snap(r.minX()), view.minX()), x1 = std::min(snap(r.maxX()), view.maxX());
            const float y0 = std::max(snap(r.minY()), view.minY()), y1 = std::min(snap(r.maxY()), view.maxY());
            if (x1 <= x0 || y1 <= y0) return true;
            d = {x0, y0, x1 - x0, y1 - y0};
        }
        flush();
        SDL_SetRenderDrawBlendMode(renderer_, mode);
        SDL_SetRenderDrawColor(renderer_, col.r, col.g, col.b, col.a);
        SDL_RenderFillRectF(renderer_, &d);
        ++drawCalls_;
        return true;
    }
    const int tw = texture->getPixelsWide(), th = texture->getPixelsHigh();
    Vec2 t[4];
    for (int k = 0; k < 4; ++k) t[k] = {v[c[k]].texCoord.x * float(tw), v[c[k]].texCoord.y * float(th)};
    RectCopy rc;
    if (!fitRectCopy(p, t, tw, th, rc)) return false;
    SDL_FRect dst{rc.x, rc.y, rc.w, rc.h};
    // A picture without see-through texels drawn fully opaque covers what is under it.
    const auto copyMode = mode == SDL_BLENDMODE_BLEND && col.a == 255 && uploadOpaque_ ? SDL_BLENDMODE_NONE : mode;
    const int flip = (rc.flipX ? SDL_FLIP_HORIZONTAL : 0) | (rc.flipY ? SDL_FLIP_VERTICAL : 0);
    if (softwareRaster_) {
        // The software copy turns only by quarter turns without resampling; other angles
        // are drawn as triangles there.
        if (rc.angle != 0.0 && rc.angle != 90.0) return false;
        float bx0 = std::min({p[0].x, p[1].x, p[2].x, p[3].x}), bx1 = std::max({p[0].x, p[1].x, p[2].x, p[3].x});
        float by0 = std::min({p[0].y, p[1].y, p[2].y, p[3].y}), by1 = std::max({p[0].y, p[1].y, p[2].y, p[3].y});
        const bool inside = !(bx0 < -1.f || by0 < -1.f || bx1 > output_.width + 1.f || by1 > output_.height + 1.f);
        // Scaling costs far more than copying (a blended scaled copy scales into a scratch
        // image every time): a picture that stays at one size on the target is scaled once
        // and copied 1:1, only the part that shows.
        const float fx0 = snap(bx0), fx1 = snap(bx1), fy0 = snap(by0), fy1 = snap(by1);
        if (fx1 <= fx0 || fy1 <= fy0) return true;
        const bool upright = rc.angle == 0.0;
        const int w = int(upright ? fx1 - fx0 : fy1 - fy0), h = int(upright ? fy1 - fy0 : fx1 - fx0);
        SDL_Texture* scaled =
            (w != rc.src.w || h != rc.src.h) && (upright || inside) ? prescaled(texture, tex, rc.src, w, h) : nullptr;
        if (scaled) {
            SDL_Rect part{0, 0, w, h};
            SDL_Rect to{int(fx0), int(fy0), w, h};
            SDL_FRect turned{(fx0 + fx1 - float(w)) * 0.5f, (fy0 + fy1 - float(h)) * 0.5f, float(w), float(h)};
            if (upright) {
                const int x0 = std::max(int(fx0), int(view.minX())), x1 = std::min(int(fx1), int(view.maxX()));
                const int y0 = std::max(int(fy0), int(view.minY())), y1 = std::min(int(fy1), int(view.maxY()));
                if (x1 <= x0 || y1 <= y0) return true;
                to = {x0, y0, x1 - x0, y1 - y0};
                part = {rc.flipX ? int(fx1) - x1 : x0 - int(fx0), rc.flipY ? int(fy1) - y1 : y0 - int(fy0), to.w, to.h};
            }
            flush();
            SDL_SetTextureBlendMode(scaled, copyMode);
            SDL_SetTextureColorMod(scaled, col.r, col.g, col.b);
            SDL_SetTextureAlphaMod(scaled, col.a);
            if (upright && flip == 0)
                SDL_RenderCopy(renderer_, scaled, &part, &to);
            else if (upright)
                SDL_RenderCopyEx(renderer_, scaled, &part, &to, 0.0, nullptr, SDL_RendererFlip(flip));
            else
                SDL_RenderCopyExF(renderer_, scaled, &part, &turned, rc.angle, nullptr, SDL_RendererFlip(flip));
            ++drawCalls_;
            return true;
        }
        if (!inside) {
            // A scaled copy reaching past the target is scaled whole into a scratch image
            // first: cut it to what shows (turned ones are clipped as triangles).
            if (rc.angle != 0.0) return false;
            if (!clipCopyToView(rc, view)) return true;
            bx0 = rc.x, bx1 = rc.x + rc.w, by0 = rc.y, by1 = rc.y + rc.h;
        }
        // Snap the rectangle as it shows to whole pixels (the copy truncates), then go back
        // to the unturned rectangle about the same centre.
        bx0 = snap(bx0), bx1 = snap(bx1), by0 = snap(by0), by1 = snap(by1);
        if (bx1 <= bx0 || by1 <= by0) return true;
        if (rc.angle == 0.0) {
            dst = {bx0, by0, bx1 - bx0, by1 - by0};
        } else {
            const float turnedW = by1 - by0, turnedH = bx1 - bx0;
            dst = {(bx0 + bx1 - turnedW) * 0.5f, (by0 + by1 - turnedH) * 0.5f, turnedW, turnedH};
        }
    }
    const SDL_Rect src{rc.src.x, rc.src.y, rc.src.w, rc.src.h};
    flush();
    SDL_SetTextureBlendMode(tex, copyMode);
    SDL_SetTextureColorMod(tex, col.r, col.g, col.b);
    SDL_SetTextureAlphaMod(tex, col.a);
    if (rc.angle == 0.0 && flip == 0)
        SDL_RenderCopyF(renderer_, tex, &src, &dst);
    else
        SDL_RenderCopyExF(renderer_, tex, &src, &dst, rc.angle, nullptr, SDL_RendererFlip(flip));
    ++drawCalls_;
    return true;
}

bool SdlRenderer::softwareView(Rect& view) const
{
    view = Rect(0.f, 0.f, output_.width, output_.height);
    if (clips_.empty()) return true;
    const Rect& c = clips_.back();
    const float x0 = std::max(0.f, std::round(c.minX())), y0 = std::max(0.f, std::round(c.minY()));
    const float x1 = std::min(output_.width, std::round(c.maxX())), y1 = std::min(output_.height, std::round(c.maxY()));
    if (x1 <= x0 || y1 <= y0) return false;
    view = Rect(x0, y0, x1 - x0, y1 - y0);
    return true;
}

void SdlRenderer::addTriangle(SDL_Texture* tex, Texture2D* texture, const Vertex* v, const int* tri, int blendMode)
{
    Batch& b = *batch_;
    if (!b.vertices.empty() && (b.texture != tex || b.mode != blendMode)) flush();
    b.texture = tex;
    b.mode = blendMode;
    const float tw = texture ? float(texture->getPixelsWide()) : 1.f;
    const float th = texture ? float(texture->getPixelsHigh()) : 1.f;
    auto push = [&](double x, double y, double u, double vv, Color4B c) {
        SDL_Vertex s;
        s.position = {float(x), float(y)};
        s.color = {c.r, c.g, c.b, c.a};
        s.tex_coord = {float(u), float(vv)};
        b.vertices.push_back(s);
    };
    if (!softwareRaster_) {
        for (int k = 0; k < 3; ++k) {
            const Vec2 p = toPixels(v[tri[k]].position);
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return; // nothing to draw, nothing to send
        }
        for (int k = 0; k < 3; ++k) {
            const Vertex& q = v[tri[k]];
            const Vec2 p = toPixels(q.position);
            push(p.x, p.y, clampf(q.texCoord.x, 0.f, 1.f), clampf(q.texCoord.y, 0.f, 1.f), q.color);
        }
        return;
    }
    // The software filler: pieces within its integer limits, inside the target and clip,
    // with corners on whole pixels.
    RasterVertex r[3];
    for (int k = 0; k < 3; ++k) {
        const Vertex& q = v[tri[k]];
        const Vec2 p = toPixels(q.position);
        r[k] = {p.x, p.y, double(clampf(q.texCoord.x, 0.f, 1.f)) * tw, double(clampf(q.texCoord.y, 0.f, 1.f)) * th,
                q.color};
    }
    Rect view;
    if (!softwareView(view)) return;
    const double uploadW = texture ? double(uploadW_) : 1.0, uploadH = texture ? double(uploadH_) : 1.0;
    b.pieces.clear();
    splitForSoftwareRaster(r, view, Rect(0.f, 0.f, output_.width, output_.height), b.pieces);
    for (size_t i = 0; i + 3 <= b.pieces.size(); i += 3) {
        // The filler truncates texels: give it the nearest whole ones. It also pulls the
        // corners with the largest texels in by one, which shifts the picture: undo it (the
        // upload has a texel to spare past the edge).
        double u[3], w[3];
        for (size_t k = 0; k < 3; ++k) {
            u[k] = std::floor(b.pieces[i + k].u + 0.5);
            w[k] = std::floor(b.pieces[i + k].v + 0.5);
        }
        const double maxU = std::max({u[0], u[1], u[2]}), minU = std::min({u[0], u[1], u[2]});
        const double maxV = std::max({w[0], w[1], w[2]}), minV = std::min({w[0], w[1], w[2]});
        double x[3], y[3];
        for (size_t k = 0; k < 3; ++k) {
            x[k] = std::floor(b.pieces[i + k].x + 0.5);
            y[k] = std::floor(b.pieces[i + k].y + 0.5);
        }
        // SDL reads two textured triangles in a row that form an upright rectangle as a
        // plain copy, losing a turn or flip. Only triangles with legs along both axes can
        // pair so; an empty triangle between two of them keeps them triangles.
        bool horizontal = false, vertical = false;
        for (size_t k = 0; k < 3; ++k) {
            const size_t n = (k + 1) % 3;
            horizontal = horizontal || y[k] == y[n];
            vertical = vertical || x[k] == x[n];
        }
        const bool upright = tex && horizontal && vertical;
        if (upright && b.lastUpright)
            for (int k = 0; k < 3; ++k) b.vertices.push_back(b.vertices.back());
        b.lastUpright = upright;
        for (size_t k = 0; k < 3; ++k) {
            if (tex && u[k] == maxU && maxU > minU) u[k] += 1.0;
            if (tex && w[k] == maxV && maxV > minV) w[k] += 1.0;
            // A hair over, so that a whole texel stays whole through the division.
            push(x[k], y[k], std::min(1.0, (u[k] + 1e-3) / uploadW), std::min(1.0, (w[k] + 1e-3) / uploadH),
                 b.pieces[i + k].color);
        }
    }
}

void SdlRenderer::flush()
{
    Batch& b = *batch_;
    if (b.vertices.empty()) return;
    const auto mode = SDL_BlendMode(b.mode);
    if (b.texture) {
        SDL_SetTextureBlendMode(b.texture, mode);
        SDL_SetTextureColorMod(b.texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(b.texture, 255);
    } else {
        SDL_SetRenderDrawBlendMode(renderer_, mode);
    }
    SDL_RenderGeometry(renderer_, b.texture, b.vertices.data(), int(b.vertices.size()), nullptr, 0);
    ++drawCalls_;
    b.vertices.clear();
    b.lastUpright = false;
}

void SdlRenderer::drawTriangles(Texture2D* texture, const Vertex* vertices, size_t vertexCount, const int* indices,
                                size_t indexCount, BlendFunc blend)
{
    if (!vertexCount || indexCount < 3 || !vertices || !indices) return;
    SDL_Texture* tex = nullptr;
    if (texture) {
        if (texture->getPixelsWide() <= 0 || texture->getPixelsHigh() <= 0) return;
        tex = upload(texture);
        if (!tex) return;
    }
    const int mode = int(toSdl(blend));
    auto valid = [&](const int* t) {
        for (int k = 0; k < 3; ++k)
            if (t[k] < 0 || size_t(t[k]) >= vertexCount) return false;
        return true;
    };
    // Software: copies are far cheaper than the triangle filler. Accelerated: both cost
    // the same, but copies split geometry batches, so meshes (tile layers, particles,
    // skeletons, several glyphs) stay geometry and only a lone rectangle is a copy.
    const bool copies = softwareRaster_ || indexCount == 6;
    for (size_t i = 0; i + 3 <= indexCount;) {
        const int* a = indices + i;
        if (!valid(a)) { // bad indices draw nothing rather than read past the vertices
            i += 3;
            continue;
        }
        if (copies && i + 6 <= indexCount && valid(a + 3) && drawRect(tex, texture, vertices, a, a + 3, mode)) {
            i += 6;
            continue;
        }
        addTriangle(tex, texture, vertices, a, mode);
        i += 3;
    }
}

void SdlRenderer::applyClip(bool enabled, int x, int y, int w, int h)
{
    flush();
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
    flush();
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
    flush();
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
    flush();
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
    flush();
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
