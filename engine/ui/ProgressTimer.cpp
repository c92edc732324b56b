/*
 * Draws part of a sprite's texture as a triangle fan and animates how much of it shows. Setters
 * only store clamped values; the outline is rebuilt from them whenever it is asked for or drawn,
 * so no order of calls is needed between them. The outline lives in unit coordinates with y up,
 * then is scaled to the node's size and mapped into the sprite's texture rectangle. The two
 * actions drive the percentage by linear interpolation and leave targets of other types untouched.
 */
#include "engine/ui/ProgressTimer.h"

#include "engine/render/Renderer.h"
#include "engine/scene/Sprite.h"
#include "engine/render/Texture2D.h"

#include <cmath>

namespace qe {

ProgressTimer* ProgressTimer::create(Sprite* sprite) { return makeAutoreleased<ProgressTimer>(sprite); }

bool ProgressTimer::init(Sprite* sprite)
{
    if (!sprite || !Node::init()) return false;
    sprite_ = sprite;
    // The sprite is held by reference, not added as a child, so it supplies texture, rectangle and
    // blend function without being visited itself.
    sprite_->retain();
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(sprite->getContentSize());
    // A radial outline has at most seven points: centre, start, four corners and end.
    shape_.reserve(8);
    return true;
}

ProgressTimer::~ProgressTimer()
{
    // Null when init() turned the sprite down.
    if (sprite_) sprite_->release();
}

void ProgressTimer::setPercentage(float percent) { percentage_ = clampf(percent, 0.f, 100.f); }
void ProgressTimer::setMidpoint(const Vec2& p) { midpoint_ = {clampf(p.x, 0.f, 1.f), clampf(p.y, 0.f, 1.f)}; }
void ProgressTimer::setBarChangeRate(const Vec2& r) { changeRate_ = {clampf(r.x, 0.f, 1.f), clampf(r.y, 0.f, 1.f)}; }

// The returned vector is the one draw() refills, so its contents last only until the next rebuild.
const std::vector<Vec2>& ProgressTimer::getShape()
{
    buildShape();
    return shape_;
}

void ProgressTimer::buildShape()
{
    shape_.clear();
    const float alpha = percentage_ / 100.f;
    if (alpha <= 0.f) return;
    if (type_ == Type::Bar) {
        // Extent per axis: rate 1 follows alpha, rate 0 stays at 1. At 25 % with rate 1 and
        // midpoint 0.5, ex is 0.25 and x0 is 0.375, so the bar spans 0.375 to 0.625.
        const float ex = 1.f - changeRate_.x + alpha * changeRate_.x;
        const float ey = 1.f - changeRate_.y + alpha * changeRate_.y;
        const float x0 = midpoint_.x * (1.f - ex), y0 = midpoint_.y * (1.f - ey);
        shape_ = {{x0, y0}, {x0 + ex, y0}, {x0 + ex, y0 + ey}, {x0, y0 + ey}};
        return;
    }
    // Radial: a fan around the midpoint; points where rays at the sweep's ends and at the
    // corners between them leave the unit square.
    auto edgePoint = [&](float angle) {
        // angle 0 = up, growing clockwise
        const float dx = std::sin(angle), dy = std::cos(angle);
        // The nearest side the ray meets wins. Near-zero components are skipped to avoid dividing
        // by them.
        float t = 1e9f;
        if (dx > 1e-6f) t = std::min(t, (1.f - midpoint_.x) / dx);
        if (dx < -1e-6f) t = std::min(t, -midpoint_.x / dx);
        if (dy > 1e-6f) t = std::min(t, (1.f - midpoint_.y) / dy);
        if (dy < -1e-6f) t = std::min(t, -midpoint_.y / dy);
        if (t > 1e8f) t = 0.f;
        return Vec2{midpoint_.x + dx * t, midpoint_.y + dy * t};
    };
    const float sweep = alpha * 2.f * kPi;
    const float sign = reverse_ ? -1.f : 1.f;
    shape_.push_back(midpoint_);
    shape_.push_back(edgePoint(0.f));
    const Vec2 corners[4] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    // Corners in sweep order from twelve o'clock.
    float angles[4];
    for (int i = 0; i < 4; ++i) {
        // Mirroring x for a reversed sweep keeps these angles positive in both directions, so they
        // compare directly with the sweep.
        float a = std::atan2(sign * (corners[i].x - midpoint_.x), corners[i].y - midpoint_.y);
        if (a < 0) a += 2.f * kPi;
        angles[i] = a;
    }
    // Reversal or an off-centre midpoint changes which corner comes first, and the fan needs them
    // in angular order.
    int order[4] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (angles[order[j]] < angles[order[i]]) std::swap(order[i], order[j]);
    // A corner at angle zero is already the start point. At 50 % from the centre, the corners at
    // 45 and 135 degrees are added, giving five points.
    for (int k : order)
        if (angles[k] > 1e-6f && angles[k] < sweep) shape_.push_back(corners[k]);
    shape_.push_back(edgePoint(sign * sweep));
}

void ProgressTimer::draw(Renderer* renderer, const AffineTransform& world)
{
    if (!renderer || !renderer->drawsAnything() || visitOpacity_ == 0) return;
    Texture2D* texture = sprite_->getTexture();
    if (!texture) return;
    buildShape();
    if (shape_.size() < 3) return;
    const Rect& r = sprite_->getTextureRect();
    const float tw = float(texture->getPixelsWide()), th = float(texture->getPixelsHigh());
    const Size size = getContentSize();
    const Color4B c{visitColor_.r, visitColor_.g, visitColor_.b, visitOpacity_};
    vertices_.resize(shape_.size());
    for (size_t i = 0; i < shape_.size(); ++i) {
        const Vec2 p = shape_[i];
        // Texture rows run downwards while the outline's y runs up, hence the flip.
        const Vec2 uv{(r.minX() + p.x * r.size.width) / tw, (r.minY() + (1.f - p.y) * r.size.height) / th};
        vertices_[i] = {world.apply({p.x * size.width, p.y * size.height}), uv, c};
    }
    indices_.clear();
    // Each triangle joins point 0 to two neighbours, so five points give three triangles.
    for (size_t i = 1; i + 1 < shape_.size(); ++i) {
        indices_.push_back(0);
        indices_.push_back(int(i));
        indices_.push_back(int(i + 1));
    }
    renderer->drawTriangles(texture, vertices_.data(), vertices_.size(), indices_.data(), indices_.size(),
                            sprite_->getBlendFunc());
}

// ---------------------------------------------------------------- actions

ProgressTo* ProgressTo::create(float duration, float percent)
{
    return makeAutoreleased<ProgressTo>(duration, percent);
}

bool ProgressTo::init(float duration, float percent)
{
    to_ = percent;
    return initWithDuration(duration);
}

ProgressTo* ProgressTo::clone() const { return create(duration_, to_); }

void ProgressTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    auto* timer = dynamic_cast<ProgressTimer*>(target);
    // Read at start rather than at creation, so a run continues from whatever the timer shows
    // then.
    from_ = timer ? timer->getPercentage() : 0.f;
}

void ProgressTo::update(float t)
{
    // From 20 to 80, t = 0.5 gives 50. Values outside 0..100 are clamped by the setter.
    if (auto* timer = dynamic_cast<ProgressTimer*>(target_)) timer->setPercentage(from_ + (to_ - from_) * t);
}

ProgressFromTo* ProgressFromTo::create(float duration, float from, float to)
{
    return makeAutoreleased<ProgressFromTo>(duration, from, to);
}

bool ProgressFromTo::init(float duration, float from, float to)
{
    from_ = from;
    to_ = to;
    return initWithDuration(duration);
}

ProgressFromTo* ProgressFromTo::clone() const { return create(duration_, from_, to_); }
ProgressFromTo* ProgressFromTo::reverse() const { return create(duration_, to_, from_); }

void ProgressFromTo::update(float t)
{
    // Both ends are fixed at creation, so the timer's earlier percentage plays no part.
    if (auto* timer = dynamic_cast<ProgressTimer*>(target_)) timer->setPercentage(from_ + (to_ - from_) * t);
}

} // namespace qe
