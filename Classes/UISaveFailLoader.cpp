/*
 * Returns an autoreleased loader, which a caller must retain to keep using it later.
 */
#include "UISaveFailLoader.h"

#include "UISaveFail.h"

CUISaveFailLoader* CUISaveFailLoader::loader()
{
    return static_cast<CUISaveFailLoader*>((new CUISaveFailLoader())->autorelease());
}

qe::Node* CUISaveFailLoader::createNode(qe::Node*, qe::LayoutReader*) { return CUISaveFail::create(); }
