/*
 * Makes a CUITaskWin for the layout reader; the parent and reader arguments go unused.
 */
#include "UITaskWinLoader.h"

#include "UITaskWin.h"

CUITaskWinLoader* CUITaskWinLoader::loader()
{
    return static_cast<CUITaskWinLoader*>((new CUITaskWinLoader())->autorelease());
}

qe::Node* CUITaskWinLoader::createNode(qe::Node*, qe::LayoutReader*) { return CUITaskWin::create(); }
