#pragma once

#include "engine/image/Image.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/render/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qe {

// A picture that nodes are drawn into, shown by its sprite (a child, centred on this
// node's anchor; take getSprite() elsewhere if wanted). One design unit is one texel.
//
// The contents are kept premultiplied, and each draw lays the drawn node, as it would
// look on its own, onto them with the blend function given. Nodes draw straight
// colours, so a source factor of SRC_ALPHA means "weigh by the drawn alpha" and reads as
// ONE on the premultiplied picture: {SRC_ALPHA, ONE_MINUS_SRC_ALPHA} is plain painting,
// {ZERO, ONE_MINUS_SRC_ALPHA} cuts the node's shape out of what is there. Only texels
// the node covers take part.
class RenderTexture : public Node {
public:
    static RenderTexture* create(int width, int height);
    using Node::init;
    bool init(int width, int height);
    const char* getTraceName() const override { return "RenderTexture"; }

    Sprite* getSprite() const { return sprite_; }
    Texture2D* getTexture() const { return texture_.get(); }
    // Straight alpha, rows from the top (the sprite's texture).
    const Image& getImage() const { return texture_->getImage(); }

    void clear(const Color4F& color);
    void clear(float r, float g, float b, float a) { clear(Color4F{r, g, b, a}); }
    // Draws `node` (its own transform places it; y up from the bottom-left texel) with
    // the director's renderer. False, and the picture unchanged, when that renderer
    // draws nothing.
    // Not the node drawing itself: that stays Node::draw.
    using Node::draw;
    bool draw(Node* node, BlendFunc blend = BlendFunc::alphaNonPremultiplied());
    // Several nodes as one layer, laid on with one blend function.
    bool draw(Node* const* nodes, size_t count, BlendFunc blend = BlendFunc::alphaNonPremultiplied());

    // PNG; false with the file and the reason in `error`.
    bool saveToFile(const std::string& path, std::string& error) const;

private:
    void publish();

    RefPtr<Texture2D> texture_;
    Sprite* sprite_ = nullptr;         // child
    std::vector<float> premultiplied_; // 0..1, RGBA
    Image layer_;                      // reused for each draw
};

} // namespace qe
