/*
 * Draws one texture as up to nine quads, so that a picture can fill the node's content size
 * without distorting its borders. The create functions load or take a texture and go through
 * initWithTexture(), which sizes the node to the picture and centres its anchor. The sprite holds
 * its own reference to the texture until it is replaced or the sprite is destroyed. Nothing is
 * cached between frames: draw() works out the grid anew from the content size, insets and texture.
 */
#include "engine/ui/Scale9Sprite.h"

#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"

#include <algorithm>

namespace qe {

Scale9Sprite* Scale9Sprite::create(const std::string& file)
{
    Texture2D* t = TextureCache::getInstance().addImage(file);
    return t ? createWithTexture(t) : nullptr;
}

Scale9Sprite* Scale9Sprite::create(const std::string& file, float left, float top, float right, float bottom)
{
    Scale9Sprite* s = create(file);
    if (s) s->setCapInsets(left, top, right, bottom);
    return s;
}

Scale9Sprite* Scale9Sprite::createWithTexture(Texture2D* texture) { return makeAutoreleased<Scale9Sprite>(texture); }

Scale9Sprite::~Scale9Sprite()
{
    if (texture_) texture_->release();
}

bool Scale9Sprite::initWithTexture(Texture2D* texture)
{
    if (!texture || !Node::init()) return false;
    setTexture(texture);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(texture->getContentSize());
    return true;
}

void Scale9Sprite::setTexture(Texture2D* texture)
{
    // Retain comes before release, so setting the texture already held cannot drop its last
    // reference in between.
    if (texture) texture->retain();
    if (texture_) texture_->release();
    texture_ = texture;
}

void Scale9Sprite::setCapInsets(float left, float top, float right, float bottom)
{
    insets_[0] = left, insets_[1] = top, insets_[2] = right, insets_[3] = bottom;
}

Size Scale9Sprite::getOriginalSize() const { return texture_ ? texture_->getContentSize() : Size(); }

void Scale9Sprite::draw(Renderer* renderer, const AffineTransform& world)
{
    if (!texture_ || !renderer || !renderer->drawsAnything() || visitOpacity_ == 0) return;
    const float tw = float(texture_->getPixelsWide()), th = float(texture_->getPixelsHigh());
    float l = insets_[0], t = insets_[1], r = insets_[2], b = insets_[3];
    // A negative left inset alone selects thirds for all four sides; the other three values are
    // then ignored.
    if (l < 0) l = r = tw / 3.f, t = b = th / 3.f;
    // Left and top win when insets overlap: with tw 30, left 25 and right 10, right is cut to 5,
    // so the texture columns never cross.
    l = std::min(l, tw), r = std::min(r, tw - l), t = std::min(t, th), b = std::min(b, th - t);
    const float W = contentSize_.width, H = contentSize_.height;
    // When the node is smaller than the caps, the caps shrink in proportion.
    float sx = (l + r) > W && (l + r) > 0 ? W / (l + r) : 1.f;
    float sy = (t + b) > H && (t + b) > 0 ? H / (t + b) : 1.f;
    // With a 30 texel wide texture, insets of 10 and W 100, the columns fall at 0, 10, 90, 100;
    // with W 10, sx is 0.5 and they fall at 0, 5, 5, 10.
    const float xs[4] = {0, l * sx, W - r * sx, W};
    const float ys[4] = {0, b * sy, H - t * sy, H}; // y up from the bottom
    const float us[4] = {0, l / tw, (tw - r) / tw, 1};
    const float vs[4] = {1, (th - b) / th, t / th, 0}; // v down the image
    const Color4B c{visitColor_.r, visitColor_.g, visitColor_.b, visitOpacity_};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Skips empty parts, such as the middle column once the caps have shrunk to meet.
            if (xs[col + 1] <= xs[col] || ys[row + 1] <= ys[row]) continue;
            quad_[0] = {world.apply({xs[col], ys[row]}), {us[col], vs[row]}, c};
            quad_[1] = {world.apply({xs[col + 1], ys[row]}), {us[col + 1], vs[row]}, c};
            quad_[2] = {world.apply({xs[col + 1], ys[row + 1]}), {us[col + 1], vs[row + 1]}, c};
            quad_[3] = {world.apply({xs[col], ys[row + 1]}), {us[col], vs[row + 1]}, c};
            renderer->drawQuad(texture_, quad_, blend_);
        }
    }
}

} // namespace qe
