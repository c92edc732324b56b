#pragma once

#include "engine/scene/Node.h"
#include "engine/render/Texture2D.h"
#include "engine/render/Types.h"

#include <string>

namespace qe {

// A textured rectangle. The texture rect is in texels from the top-left of the texture;
// the content size is the rect's size.
class Sprite : public Node {
public:
    static Sprite* create();
    // nullptr (and a log line) when the file cannot be read.
    static Sprite* create(const std::string& file);
    static Sprite* create(const std::string& file, const Rect& rect);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    ~Sprite() override;

    bool init() override;
    bool initWithFile(const std::string& file);
    bool initWithFile(const std::string& file, const Rect& rect);
    bool initWithTexture(Texture2D* texture);
    bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    const char* getTraceName() const override { return "Sprite"; }

    Texture2D* getTexture() const { return texture_; }
    // Keeps the texture rect when the new texture has the same size, else uses all of it.
    void setTexture(Texture2D* texture);
    bool setTexture(const std::string& file);
    const Rect& getTextureRect() const { return rect_; }
    // rotated: the rect holds the picture turned 90 degrees clockwise (atlas packing).
    void setTextureRect(const Rect& rect, bool rotated = false);
    void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    bool isTextureRectRotated() const { return rectRotated_; }

    bool isFlippedX() const { return flipX_; }
    bool isFlippedY() const { return flipY_; }
    void setFlippedX(bool flip) { flipX_ = flip; }
    void setFlippedY(bool flip) { flipY_ = flip; }
    void setFlipX(bool flip) { flipX_ = flip; }
    void setFlipY(bool flip) { flipY_ = flip; }

    const BlendFunc& getBlendFunc() const { return blend_; }
    void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }

    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;
    // The quad as drawn last (world positions), for tests and batching.
    const Vertex* getQuad() const { return quad_; }

protected:
    void buildQuad(const AffineTransform& world);

    Texture2D* texture_ = nullptr;
    Rect rect_;
    bool rectRotated_ = false;
    Vec2 offset_; // of the rect inside the untrimmed content
    bool flipX_ = false;
    bool flipY_ = false;
    BlendFunc blend_ = BlendFunc::alphaNonPremultiplied();
    Vertex quad_[4];
};

} // namespace qe
