#pragma once

#include "engine/ui/LayoutReader.h"

#include "UIStartgame.h"

// Makes the title layout's root, registered as "CUIStartgame".
class CUIStartgameLoader : public qe::NodeLoader {
public:
    static CUIStartgameLoader* loader();
    qe::Node* createNode(qe::Node* parent, qe::LayoutReader* reader) override;
};
