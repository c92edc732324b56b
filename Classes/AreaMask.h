#pragma once

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

namespace qe {
class Node;
class RenderTexture;
class Sprite;
} // namespace qe

// A 30 % dark overlay over the whole screen with a clear window cut out of it, shown
// while the level is paused. Masks of one parent share their render texture (tag 1023).
class CAreaMask : public qe::Ref {
public:
    static constexpr int kTextureTag = 1023;
    static constexpr const char* kSpriteFile = "ress/helpskill/baise_fanwei.png";

    ~CAreaMask() override;

    // A mask over `parent`; nullptr when the window's picture cannot be read or the
    // texture cannot be made. Autoreleased.
    static CAreaMask* create(qe::Node* parent);

    // Darkens the screen with a window centred at rect's origin, rect's size across.
    void Show(const qe::Rect& rect);
    void Hide();

    bool init(qe::Node* parent);

    qe::Node* mpParent = nullptr;           // not retained: the mask goes before it
    qe::Sprite* mpSprite = nullptr;         // retained
    qe::RenderTexture* mpTexture = nullptr; // retained; also the parent's child
};
