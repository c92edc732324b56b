/*
 * Makes a CUIStartgame for the layout reader; the parent and reader arguments go unused.
 */
#include "UIStartgameLoader.h"

CUIStartgameLoader* CUIStartgameLoader::loader()
{
    return static_cast<CUIStartgameLoader*>((new CUIStartgameLoader())->autorelease());
}

qe::Node* CUIStartgameLoader::createNode(qe::Node*, qe::LayoutReader*) { return CUIStartgame::create(); }
