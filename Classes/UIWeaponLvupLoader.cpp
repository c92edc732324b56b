/*
 * Creates the upgrade dialog for the layout reader, through a node loader that is autoreleased.
 */
#include "UIWeaponLvupLoader.h"

#include "UIWeaponLvup.h"

CUIWeaponLvupLoader* CUIWeaponLvupLoader::loader()
{
    return static_cast<CUIWeaponLvupLoader*>((new CUIWeaponLvupLoader())->autorelease());
}

qe::Node* CUIWeaponLvupLoader::createNode(qe::Node*, qe::LayoutReader*) { return CUIWeaponLvup::create(); }
