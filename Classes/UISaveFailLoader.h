#pragma once

#include "engine/ui/LayoutReader.h"

// Makes the unsaved-result dialog's layout root, registered as "CUISaveFail".
class CUISaveFailLoader : public qe::NodeLoader {
public:
    static CUISaveFailLoader* loader();
    qe::Node* createNode(qe::Node* parent, qe::LayoutReader* reader) override;
};
