#pragma once

#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"

// The wait overlay a receive callback shows while its reply has not arrived: a dark veil
// with a card and a short code that takes every touch. At most one exists; it belongs to
// the scene it was added to and ends with it.
class NetwordLoading : public qe::LayerColor {
public:
    static constexpr int kTag = 888;

    static void show(const char* text);
    static void close();
    // The overlay that is up, or null.
    static NetwordLoading* current();

    static NetwordLoading* create();
    bool init() override;
    ~NetwordLoading() override;

    qe::Label* mpLabel = nullptr;
};
