#include "UIStartgameScene.h"

#include "engine/ui/LayoutReader.h"

#include "AppDelegate.h"
#include "UIProblemLayer.h"
#include "UIStartgame.h"
#include "UIStartgameLoader.h"

namespace {
const std::string kProblemName = "problem";
}

CUIStartgameScene* CUIStartgameScene::create() { return qe::makeAutoreleased<CUIStartgameScene>(); }

void CUIStartgameScene::onEnter()
{
    qe::Scene::onEnter();
    // Entered again after a transition: already built (or already showing why not).
    if (mpStartgame || getChildByName(kProblemName)) return;
    qe::NodeLoaderLibrary* library = qe::NodeLoaderLibrary::create();
    library->registerNodeLoader("CUIStartgame", CUIStartgameLoader::loader());
    qe::LayoutReader* reader = qe::LayoutReader::create(library);
    reader->setRootPath("ress/ui/");
    auto* node = dynamic_cast<CUIStartgame*>(reader->readNodeGraphFromFile("ress/ui/startgame"));
    if (!node) {
        // Without the layout there is no button to press: show the fault and a way out.
        std::string why = reader->getLastError();
        if (why.empty()) why = "ress/ui/startgame: the root is not a CUIStartgame";
        if (CUIProblemLayer* problem = CUIProblemLayer::create("The title screen cannot be shown: " + why))
            addChild(problem, 0, kProblemName);
        return;
    }
    node->Init(reader->getAnimationManager());
    node->setPosition((g_Winsize.width - 960.f) * 0.5f, (g_Winsize.height - 640.f) * 0.5f);
    addChild(node);
    mpStartgame = node;
}
