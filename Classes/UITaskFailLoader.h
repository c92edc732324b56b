#pragma once

#include "engine/ui/LayoutReader.h"

// Makes the failure dialog's layout root, registered as "CUITaskFail".
class CUITaskFailLoader : public qe::NodeLoader {
public:
    static CUITaskFailLoader* loader();
    qe::Node* createNode(qe::Node* parent, qe::LayoutReader* reader) override;
};
