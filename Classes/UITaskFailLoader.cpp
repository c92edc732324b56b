/*
 * Makes a CUITaskFail for the layout reader; the parent and reader arguments go unused.
 */
#include "UITaskFailLoader.h"

#include "UITaskFail.h"

CUITaskFailLoader* CUITaskFailLoader::loader()
{
    return static_cast<CUITaskFailLoader*>((new CUITaskFailLoader())->autorelease());
}

qe::Node* CUITaskFailLoader::createNode(qe::Node*, qe::LayoutReader*) { return CUITaskFail::create(); }
