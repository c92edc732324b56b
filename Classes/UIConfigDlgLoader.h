#pragma once

#include "engine/ui/LayoutReader.h"

// Makes the pause dialog's layout root, registered as "CUIConfigDlg".
class CUIConfigDlgLoader : public qe::NodeLoader {
public:
    static CUIConfigDlgLoader* loader();
    qe::Node* createNode(qe::Node* parent, qe::LayoutReader* reader) override;
};
