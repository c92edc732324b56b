#pragma once

#include "engine/ui/LayoutReader.h"

// Makes the hub's layout root, registered as "CUIInteractive".
class CUIInteractiveLoader : public qe::NodeLoader {
public:
    static CUIInteractiveLoader* loader();
    qe::Node* createNode(qe::Node* parent, qe::LayoutReader* reader) override;
};
