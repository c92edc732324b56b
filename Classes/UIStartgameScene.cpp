#include "UIStartgameScene.h"

#include "engine/ui/LayoutReader.h"

#include "AppDelegate.h"
#include "UIStartgame.h"
#include "UIStartgameLoader.h"

CUIStartgameScene* CUIStartgameScene::create() { return qe::makeAutoreleased<CUIStartgameScene>(); }

void CUIStartgameScene::onEnter()
{
    qe::Scene::onEnter();
    if (mpStartgame) return; // entered again after a transition: already built
    qe::NodeLoaderLibrary* library = qe::NodeLoaderLibrary::create();
    library->registerNodeLoader("CUIStartgame", CUIStartgameLoader::loader());
    qe::LayoutReader* reader = qe::LayoutReader::create(library);
    reader->setRootPath("ress/ui/");
    auto* node = dynamic_cast<CUIStartgame*>(reader->readNodeGraphFromFile("ress/ui/startgame"));
    if (!node) return; // the reader has said what is wrong
    node->Init(reader->getAnimationManager());
    node->setPosition((g_Winsize.width - 960.f) * 0.5f, (g_Winsize.height - 640.f) * 0.5f);
    addChild(node);
    mpStartgame = node;
}
