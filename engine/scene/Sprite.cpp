/*
 * Draws a rectangle of a texture as a scene node. The create functions that take a file or texture
 * run a matching init and return an autoreleased sprite, or delete it and return nullptr when that
 * init fails. The sprite holds one reference on its texture, taken in initWithTexture or
 * setTexture and dropped by the destructor. setTextureRect stores the rect, its rotation and its
 * offset; each draw then has buildQuad combine them with the flips and the visit colour into four
 * vertices.
 */
#include "engine/scene/Sprite.h"

#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"

#include <utility>

namespace qe {

Sprite* Sprite::create() { return makeAutoreleased<Sprite>(); }

Sprite* Sprite::create(const std::string& file)
{
    auto* s = new Sprite();
    if (!s->initWithFile(file)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

Sprite* Sprite::create(const std::string& file, const Rect& rect)
{
    auto* s = new Sprite();
    if (!s->initWithFile(file, rect)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

Sprite* Sprite::createWithTexture(Texture2D* texture)
{
    auto* s = new Sprite();
    if (!s->initWithTexture(texture)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    auto* s = new Sprite();
    if (!s->initWithTexture(texture, rect, rotated)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

Sprite::~Sprite()
{
    if (texture_) texture_->release();
}

bool Sprite::init()
{
    anchorPoint_ = {0.5f, 0.5f};
    markTransformDirty();
    return true;
}

bool Sprite::initWithFile(const std::string& file)
{
    Texture2D* t = TextureCache::getInstance().addImage(file);
    return t && initWithTexture(t);
}

bool Sprite::initWithFile(const std::string& file, const Rect& rect)
{
    Texture2D* t = TextureCache::getInstance().addImage(file);
    return t && initWithTexture(t, rect);
}

bool Sprite::initWithTexture(Texture2D* texture)
{
    if (!texture) return false;
    const Size s = texture->getContentSize();
    return initWithTexture(texture, Rect(0, 0, s.width, s.height));
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    // The qualified call runs this class's init even if a subclass overrides it.
    if (!texture || !Sprite::init()) return false;
    texture->retain();
    texture_ = texture;
    setTextureRect(rect, rotated);
    return true;
}

void Sprite::setTexture(Texture2D* texture)
{
    if (texture == texture_) return;
    // Sizes are compared before the release below, which may destroy the old texture. With no old
    // texture they count as different, so the whole new one is shown.
    const bool sameSize = texture && texture_ && texture->getContentSize() == texture_->getContentSize();
    if (texture) texture->retain();
    if (texture_) texture_->release();
    texture_ = texture;
    if (texture && !sameSize) {
        const Size s = texture->getContentSize();
        setTextureRect(Rect(0, 0, s.width, s.height));
    }
}

bool Sprite::setTexture(const std::string& file)
{
    Texture2D* t = TextureCache::getInstance().addImage(file);
    if (!t) return false;
    setTexture(t);
    return true;
}

void Sprite::setTextureRect(const Rect& rect, bool rotated) { setTextureRect(rect, rotated, rect.size); }

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize)
{
    // The rect's size is that of the upright picture, even when rotated. A 60x40 rect in an
    // untrimmed size of 100x80 gets the offset (20, 20), and the content size becomes 100x80.
    rect_ = rect;
    rectRotated_ = rotated;
    // A trimmed frame sits centred in its untrimmed size.
    offset_ = {(untrimmedSize.width - rect.size.width) * 0.5f, (untrimmedSize.height - rect.size.height) * 0.5f};
    setContentSize(untrimmedSize);
}

void Sprite::buildQuad(const AffineTransform& world)
{
    const float w = rect_.size.width, h = rect_.size.height;
    const float x0 = offset_.x, y0 = offset_.y, x1 = x0 + w, y1 = y0 + h;
    const float tw = float(texture_->getPixelsWide()), th = float(texture_->getPixelsHigh());

    // Corners in texture space (u right, v down) for bl, br, tr, tl.
    Vec2 uv[4];
    if (!rectRotated_) {
        const float l = rect_.minX() / tw, r = rect_.maxX() / tw;
        const float t = rect_.minY() / th, b = rect_.maxY() / th;
        uv[0] = {l, b};
        uv[1] = {r, b};
        uv[2] = {r, t};
        uv[3] = {l, t};
    } else {
        // Packed turned a quarter clockwise: the sprite's left edge is the rect's top edge.
        const float l = rect_.minX() / tw, r = (rect_.minX() + h) / tw;
        // Width and height trade places in the texture: a rotated rect at (10, 20) of size 30x50
        // covers texels 10 to 60 across and 20 to 50 down.
        const float t = rect_.minY() / th, b = (rect_.minY() + w) / th;
        uv[0] = {l, t};
        uv[1] = {l, b};
        uv[2] = {r, b};
        uv[3] = {r, t};
    }
    // uv is indexed by sprite corner, so the same swaps mirror upright and rotated frames alike.
    // The corner positions do not move.
    if (flipX_) {
        std::swap(uv[0], uv[1]);
        std::swap(uv[2], uv[3]);
    }
    if (flipY_) {
        std::swap(uv[0], uv[3]);
        std::swap(uv[1], uv[2]);
    }
    const Color4B c{visitColor_.r, visitColor_.g, visitColor_.b, visitOpacity_};
    const Vec2 local[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 4; ++i) quad_[i] = {world.apply(local[i]), uv[i], c};
}

void Sprite::draw(Renderer* renderer, const AffineTransform& world)
{
    // buildQuad reads the texture's size, so it must not run without one.
    if (!texture_ || !renderer || !renderer->drawsAnything()) return;
    buildQuad(world);
    // Tested after buildQuad so that getQuad is up to date for a fully transparent sprite too.
    if (visitOpacity_ == 0) return;
    renderer->drawQuad(texture_, quad_, blend_);
}

} // namespace qe
