/*
 * Gives the layout reader an autoreleased loader that creates the weapon switcher's root node.
 */
#include "UISelectGunLoader.h"

#include "UISelectGun.h"

CUISelectGunLoader* CUISelectGunLoader::loader()
{
    return static_cast<CUISelectGunLoader*>((new CUISelectGunLoader())->autorelease());
}

qe::Node* CUISelectGunLoader::createNode(qe::Node*, qe::LayoutReader*) { return CUISelectGun::create(); }
