#pragma once

#include "engine/ui/LayoutReader.h"

// Makes the victory dialog's layout root, registered as "CUITaskWin".
class CUITaskWinLoader : public qe::NodeLoader {
public:
    static CUITaskWinLoader* loader();
    qe::Node* createNode(qe::Node* parent, qe::LayoutReader* reader) override;
};
