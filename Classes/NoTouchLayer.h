#pragma once

#include "engine/scene/Layer.h"

// A colour layer that takes every touch that starts while it is in the scene, so nothing
// drawn under it can be touched. Every dialog sits on one.
class CNoTouchLayer : public qe::LayerColor {
public:
    static CNoTouchLayer* create(const qe::Color4B& color);
    static CNoTouchLayer* create(const qe::Color4B& color, float width, float height);

    bool initWithColor(const qe::Color4B& color);
    bool initWithColor(const qe::Color4B& color, float width, float height);
    void DisableTouch();
};
