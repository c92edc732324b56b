/*
 * Builds the hub from its layout on the first entry, centres it in the window and keeps the
 * pointer as the mark that the work is done. A failed read leaves that pointer null, so a later
 * entry tries again. The guide layer is added last, and only when mmGuides has entries.
 */
#include "UIInteractiveScene.h"

#include "engine/scene/Layer.h"
#include "engine/ui/LayoutReader.h"

#include "AppDelegate.h"
#include "GameInfo.h"
#include "UIInteractive.h"
#include "UIInteractiveLoader.h"

CUIInteractiveScene* CUIInteractiveScene::create() { return qe::makeAutoreleased<CUIInteractiveScene>(); }

void CUIInteractiveScene::onEnter()
{
    qe::Scene::onEnter();
    if (mpInteractive) return; // entered again after a transition: already built
    qe::NodeLoaderLibrary* library = qe::NodeLoaderLibrary::create();
    library->registerNodeLoader("CUIInteractive", CUIInteractiveLoader::loader());
    qe::LayoutReader* reader = qe::LayoutReader::create(library);
    reader->setRootPath("ress/ui/");
    auto* hub = dynamic_cast<CUIInteractive*>(reader->readNodeGraphFromFile("ress/ui/map_main"));
    if (!hub) return; // the reader has said what is wrong
    hub->Init(reader->getAnimationManager());
    // Half the spare room goes on each side: a width of 1136 gives x = 88.
    hub->setPosition((g_Winsize.width - 960.f) * 0.5f, (g_Winsize.height - 640.f) * 0.5f);
    addChild(hub);
    mpInteractive = hub;
    if (!g_pGameinfo->mSsidInfo.mmGuides.empty()) {
        qe::Layer* guide = qe::Layer::create();
        if (guide) {
            addChild(guide, 10);
            g_pGameinfo->mpGuideLayer = guide;
        }
    }
}
