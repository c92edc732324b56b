/*
 * Gives the layout reader an autoreleased loader that builds the hub's root node on request.
 */
#include "UIInteractiveLoader.h"

#include "UIInteractive.h"

CUIInteractiveLoader* CUIInteractiveLoader::loader()
{
    return static_cast<CUIInteractiveLoader*>((new CUIInteractiveLoader())->autorelease());
}

qe::Node* CUIInteractiveLoader::createNode(qe::Node*, qe::LayoutReader*) { return CUIInteractive::create(); }
