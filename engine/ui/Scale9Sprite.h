#pragma once

#include "engine/scene/Node.h"
#include "engine/render/Texture2D.h"
#include "engine/render/Types.h"

#include <string>

namespace qe {

// A picture cut into nine parts so that it stretches to any size with its corners kept:
// the corners stay as they are, the edges stretch along one axis, the middle along both.
// Cap insets are in texels: left, top, right, bottom. Without insets each cap is a third.
class Scale9Sprite : public Node {
public:
    static Scale9Sprite* create(const std::string& file);
    static Scale9Sprite* create(const std::string& file, float left, float top, float right, float bottom);
    static Scale9Sprite* createWithTexture(Texture2D* texture);
    ~Scale9Sprite() override;
    using Node::init;
    bool init(Texture2D* texture) { return initWithTexture(texture); }
    bool initWithTexture(Texture2D* texture);
    const char* getTraceName() const override { return "Scale9Sprite"; }

    Texture2D* getTexture() const { return texture_; }
    void setTexture(Texture2D* texture);
    void setCapInsets(float left, float top, float right, float bottom);
    // The size it is drawn at (the content size).
    void setPreferredSize(const Size& size) { setContentSize(size); }
    const Size& getPreferredSize() const { return getContentSize(); }
    Size getOriginalSize() const;
    const BlendFunc& getBlendFunc() const { return blend_; }
    void setBlendFunc(const BlendFunc& b) { blend_ = b; }

    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;

private:
    Texture2D* texture_ = nullptr;
    float insets_[4] = {-1, -1, -1, -1};
    BlendFunc blend_ = BlendFunc::alphaNonPremultiplied();
    Vertex quad_[4];
};

} // namespace qe
