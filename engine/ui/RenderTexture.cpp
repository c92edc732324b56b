/*
 * A canvas that nodes can be drawn into, shown by a child sprite. The master copy is a float
 * buffer of premultiplied colour; clear() and draw() change it and then call publish(), which
 * converts it to straight-alpha bytes in the texture. draw() renders the nodes into a separate
 * byte layer and blends that into the buffer on the CPU. Keeping floats between draws stops
 * rounding from building up over many faint strokes.
 */
#include "engine/ui/RenderTexture.h"

#include "engine/scene/Director.h"
#include "engine/platform/Platform.h"
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>

namespace qe {

namespace {

constexpr float kInv255 = 1.f / 255.f;

// A GL blend factor for channel `ch` (3 = alpha) on premultiplied colours.
float factor(uint32_t f, bool isSource, const float* s, const float* d, int ch)
{
    using namespace blend;
    // Red at half alpha arrives as 0.5, so kSrcAlpha as source factor returns 1; multiplying by
    // alpha again would darken it to 0.25. As destination factor it is the plain alpha. An
    // unlisted factor acts as one for the source and zero for the destination, so the source
    // replaces what was there.
    switch (f) {
    case kZero: return 0.f;
    case kOne: return 1.f;
    case kSrcColor: return s[ch];
    case kOneMinusSrcColor: return 1.f - s[ch];
    // The drawn colours are premultiplied already.
    case kSrcAlpha: return isSource ? 1.f : s[3];
    case kOneMinusSrcAlpha: return 1.f - s[3];
    case kDstAlpha: return d[3];
    case kOneMinusDstAlpha: return 1.f - d[3];
    case kDstColor: return d[ch];
    case kOneMinusDstColor: return 1.f - d[ch];
    default: return isSource ? 1.f : 0.f;
    }
}

// Clamping first keeps the cast within a byte. Rounding is to nearest: 0.5 gives 127.5 and becomes
// 128.
uint8_t toByte(float v) { return uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

} // namespace

RenderTexture* RenderTexture::create(int width, int height)
{
    auto* rt = new RenderTexture();
    if (!rt->init(width, height)) {
        delete rt;
        return nullptr;
    }
    rt->autorelease();
    return rt;
}

bool RenderTexture::init(int width, int height)
{
    // The upper limit bounds the buffers as well as the texture; both sides must lie in 1..16384.
    if (!Node::init() || width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
    Image image;
    image.allocate(width, height);
    texture_.reset(Texture2D::createWithImage(std::move(image)));
    if (!texture_) return false;
    sprite_ = Sprite::createWithTexture(texture_.get());
    if (!sprite_) return false;
    // Four floats per texel, starting fully transparent. A 1024x1024 canvas takes 16 MB here
    // besides its texture.
    premultiplied_.assign(size_t(width) * size_t(height) * 4, 0.f);
    setContentSize({float(width), float(height)});
    setAnchorPoint({0.5f, 0.5f});
    sprite_->setPosition(float(width) * 0.5f, float(height) * 0.5f);
    addChild(sprite_);
    return true;
}

void RenderTexture::clear(const Color4F& color)
{
    const float a = std::clamp(color.a, 0.f, 1.f);
    // Stored premultiplied like the rest of the buffer: (1, 0.5, 0) at alpha 0.5 becomes (0.5,
    // 0.25, 0, 0.5).
    const float px[4] = {std::clamp(color.r, 0.f, 1.f) * a, std::clamp(color.g, 0.f, 1.f) * a,
                         std::clamp(color.b, 0.f, 1.f) * a, a};
    for (size_t i = 0; i < premultiplied_.size(); i += 4) std::copy(px, px + 4, premultiplied_.begin() + long(i));
    publish();
}

bool RenderTexture::draw(Node* node, BlendFunc blend) { return draw(&node, node ? 1 : 0, blend); }

bool RenderTexture::draw(Node* const* nodes, size_t count, BlendFunc blend)
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    // A false return leaves the canvas as it was.
    if (!renderer || !renderer->drawsAnything()) return false;
    const int w = texture_->getPixelsWide(), h = texture_->getPixelsHigh();
    struct Pass {
        Node* const* nodes;
        size_t count;
        Renderer* renderer;
    } pass{nodes, count, renderer};
    // One captured pointer keeps the callback free of allocation.
    const bool drawn = renderer->renderOffscreen(layer_, w, h, 1.f, 1.f, {}, {0, 0, 0, 0}, [p = &pass] {
        // The nodes are drawn in array order into one layer, so they first combine among
        // themselves and `blend` is applied once to the result. The identity transform leaves out
        // whatever their parents would add.
        for (size_t i = 0; i < p->count; ++i)
            if (p->nodes[i]) p->nodes[i]->visit(p->renderer, AffineTransform::identity(), 255, Color3B::white());
    });
    // The loop below indexes layer and buffer with the same offsets, so their sizes must agree.
    if (!drawn || layer_.width != w || layer_.height != h) return false;
    const uint8_t* l = layer_.pixels.data();
    float* d = premultiplied_.data();
    for (size_t i = 0, n = size_t(w) * size_t(h) * 4; i < n; i += 4) {
        // Untouched texels: the node does not cover them. (Additive light has colour
        // without alpha, so it still counts.)
        if ((l[i] | l[i + 1] | l[i + 2] | l[i + 3]) == 0) continue;
        // With kOne and kOneMinusSrcAlpha, half-transparent red (0.5, 0, 0, 0.5) over opaque blue
        // (0, 0, 1, 1) gives (0.5, 0, 0.5, 1).
        const float s[4] = {l[i] * kInv255, l[i + 1] * kInv255, l[i + 2] * kInv255, l[i + 3] * kInv255};
        float out[4];
        for (int ch = 0; ch < 4; ++ch)
            out[ch] = s[ch] * factor(blend.src, true, s, d + i, ch) +
                      d[i + size_t(ch)] * factor(blend.dst, false, s, d + i, ch);
        // The cap that follows keeps the division in publish() at or below 1. It also means that
        // light with no alpha, added to an empty texel, leaves nothing.
        for (int ch = 0; ch < 4; ++ch) d[i + size_t(ch)] = std::clamp(out[ch], 0.f, 1.f);
        // Premultiplied colour never exceeds its alpha.
        for (int ch = 0; ch < 3; ++ch) d[i + size_t(ch)] = std::min(d[i + size_t(ch)], std::max(d[i + 3], 0.f));
    }
    publish();
    return true;
}

void RenderTexture::publish()
{
    const float* p = premultiplied_.data();
    texture_->editImage([p](uint8_t* px, int w, int h) {
        for (size_t i = 0, n = size_t(w) * size_t(h) * 4; i < n; i += 4) {
            const float a = p[i + 3];
            // Avoids dividing by zero; a texel without alpha is written as transparent black.
            if (a <= 0.f) {
                px[i] = px[i + 1] = px[i + 2] = px[i + 3] = 0;
                continue;
            }
            // Undoes the premultiplication: 0.25 at alpha 0.5 is 0.5, stored as 128.
            px[i] = toByte(p[i] / a);
            px[i + 1] = toByte(p[i + 1] / a);
            px[i + 2] = toByte(p[i + 2] / a);
            px[i + 3] = toByte(a);
        }
    });
}

bool RenderTexture::saveToFile(const std::string& path, std::string& error) const
{
    Platform* p = platform();
    if (!p) {
        error = path + ": no image encoder (no backend installed)";
        return false;
    }
    std::string why;
    // The encoder's reason is collected separately so that the path can be put in front; `error`
    // is untouched on success.
    if (!p->savePng(getImage(), path, why)) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

} // namespace qe
