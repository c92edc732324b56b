/*
 * Makes a CUIShop for the layout reader; the parent and reader arguments go unused.
 */
#include "UIShopLoader.h"

#include "UIShop.h"

CUIShopLoader* CUIShopLoader::loader() { return static_cast<CUIShopLoader*>((new CUIShopLoader())->autorelease()); }

qe::Node* CUIShopLoader::createNode(qe::Node*, qe::LayoutReader*) { return CUIShop::create(); }
