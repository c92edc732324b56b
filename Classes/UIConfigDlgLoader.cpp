/*
 * Hands out an autoreleased loader whose nodes come from the dialog's own create().
 */
#include "UIConfigDlgLoader.h"

#include "UIConfigDlg.h"

CUIConfigDlgLoader* CUIConfigDlgLoader::loader()
{
    return static_cast<CUIConfigDlgLoader*>((new CUIConfigDlgLoader())->autorelease());
}

qe::Node* CUIConfigDlgLoader::createNode(qe::Node*, qe::LayoutReader*) { return CUIConfigDlg::create(); }
