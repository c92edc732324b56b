#pragma once

#include "engine/base/Ref.h"

namespace qe {
class Node;
}

// A short bubble ("ress/ui/tishi") that plays its timeline over a screen and then goes.
class CUIDelayTips : public qe::Ref {
public:
    // Shows `text` in a bubble at the screen centre over `parent`. False when there is no
    // parent or the bubble layout cannot be read (the reader logs why).
    static bool Show(qe::Node* parent, const char* text);

    qe::Node* mpBubble = nullptr;

private:
    void OnDone();
};
