#pragma once

#include "engine/scene/ActionInterval.h"
#include "engine/scene/Node.h"
#include "engine/render/Types.h"

#include <vector>

namespace qe {

class Sprite;

// Shows part of a sprite by a percentage: a bar that grows from a midpoint along the
// axes its change rate selects, or a radial sweep clockwise from twelve o'clock around
// the midpoint (counter-clockwise when reversed).
class ProgressTimer : public Node {
public:
    enum class Type { Radial, Bar };

    static ProgressTimer* create(Sprite* sprite);
    using Node::init;
    bool init(Sprite* sprite);
    ~ProgressTimer() override;
    const char* getTraceName() const override { return "ProgressTimer"; }

    Type getType() const { return type_; }
    void setType(Type type) { type_ = type; }
    float getPercentage() const { return percentage_; }
    void setPercentage(float percent);
    // 0..1 of the sprite: where the bar grows from, or the radial centre.
    const Vec2& getMidpoint() const { return midpoint_; }
    void setMidpoint(const Vec2& p);
    // Per axis, 1 = the bar grows along it, 0 = always full along it.
    const Vec2& getBarChangeRate() const { return changeRate_; }
    void setBarChangeRate(const Vec2& r);
    bool isReverseDirection() const { return reverse_; }
    void setReverseDirection(bool reverse) { reverse_ = reverse; }
    Sprite* getSprite() const { return sprite_; }

    // The drawn shape, in 0..1 of the sprite, as a triangle fan (first point the centre
    // for radial, a quad for bars). Empty at 0 %.
    const std::vector<Vec2>& getShape();
    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;

private:
    void buildShape();
    Sprite* sprite_ = nullptr;
    Type type_ = Type::Radial;
    float percentage_ = 0.f;
    Vec2 midpoint_{0.5f, 0.5f};
    Vec2 changeRate_{1.f, 1.f};
    bool reverse_ = false;
    std::vector<Vec2> shape_;
    std::vector<Vertex> vertices_;
    std::vector<int> indices_;
};

// Runs a progress timer's percentage to a value over a duration.
class ProgressTo : public ActionInterval {
public:
    static ProgressTo* create(float duration, float percent);
    bool init(float duration, float percent);
    ProgressTo* clone() const override;
    ProgressTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float to_ = 100.f, from_ = 0.f;
};

class ProgressFromTo : public ActionInterval {
public:
    static ProgressFromTo* create(float duration, float from, float to);
    bool init(float duration, float from, float to);
    ProgressFromTo* clone() const override;
    ProgressFromTo* reverse() const override;
    void update(float t) override;

private:
    float from_ = 0.f, to_ = 100.f;
};

} // namespace qe
