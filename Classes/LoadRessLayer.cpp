#include "LoadRessLayer.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Random.h"
#include "engine/base/Trace.h"
#include "engine/scene/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include <json/value.h>

#include <algorithm>
#include <ctime>

#include "AppDelegate.h"
#include "DataLoadManager.h"
#include "Field.h"
#include "GameInfo.h"
#include "GameScene.h"

namespace {
constexpr int kSpinnerTag = 10086;
// Space between the percentage and the tip, and at the sides of the tip.
constexpr float kGap = 12.f;
constexpr float kMargin = 40.f;
} // namespace

qe::Scene* CLoadRessLayer::scene()
{
    qe::Scene* scene = qe::Scene::create();
    CLoadRessLayer* layer = CLoadRessLayer::create();
    if (!scene) return nullptr;
    scene->setSceneName("CLoadRessLayer");
    if (layer) scene->addChild(layer);
    return scene;
}

CLoadRessLayer* CLoadRessLayer::create() { return qe::makeAutoreleased<CLoadRessLayer>(); }

bool CLoadRessLayer::init()
{
    if (!qe::Layer::init()) return false;
    mpProgress = qe::Label::createWithSystemFont("", "Arial", 30);
    if (!mpProgress) return false;
    mpProgress->setPosition(g_Winsizehalf.x, 200.f);
    addChild(mpProgress);

    auto& files = qe::FileUtils::instance();
    const auto& paths = files.searchPaths();
    if (std::find(paths.begin(), paths.end(), "ress/ui/icon/") == paths.end()) files.addSearchPath("ress/ui/icon");
    if (qe::Sprite* back = qe::Sprite::create("loadingback.png")) {
        back->setPosition(g_Winsizehalf);
        // The picture is drawn for 960 x 640; wider or taller screens would show bars.
        const qe::Size& art = back->getContentSize();
        if (art.width > 0.f && art.height > 0.f)
            back->setScale(std::max(g_Winsize.width / art.width, g_Winsize.height / art.height));
        addChild(back, -1);
    }
    if (qe::Sprite* wheel = qe::Sprite::create("zhuanlun.png")) {
        wheel->setPosition(g_Winsizehalf);
        addChild(wheel);
    }
    if (qe::Sprite* bird = qe::Sprite::create("zhuanxiaoniao.png")) {
        bird->setPosition(g_Winsizehalf);
        addChild(bird, 0, kSpinnerTag);
    }
    schedule(qe::scheduleFn(&CLoadRessLayer::tick));

    // A seed from the command line was applied once, at start: the run goes on drawing from
    // that one generator, so a recorded run replays level after level. Else the clock.
    if (!qe::Random::hasFixedSeed()) qe::Random::seed(uint32_t(std::time(nullptr)));
    CTable* help = g_pGameinfo ? g_pGameinfo->GetTable(CSV_HELP) : nullptr;
    if (help && help->mnRowCount > 0) {
        help->mnCurRow = 1 + qe::Random::next() % help->mnRowCount;
        CField* des = help->FieldByName("des");
        // Wrapped to the screen, and never closer than kGap under the percentage: on a
        // tall screen the quarter height reaches up into the "100%".
        qe::Label* tip =
            qe::Label::createWithSystemFont(des ? des->AsString() : "", "Arial", 25,
                                            qe::Size(g_Winsize.width - 2.f * kMargin, 0.f), qe::TextHAlignment::Center);
        if (tip) {
            float top = g_Winsizehalf.y * 0.5f + tip->getContentSize().height * 0.5f;
            mpProgress->setString("100%");
            top = std::min(top, mpProgress->getBoundingBox().minY() - kGap);
            mpProgress->setString("");
            tip->setAnchorPoint(qe::Vec2(0.5f, 1.f));
            tip->setPosition(g_Winsizehalf.x, top);
            addChild(tip);
        }
    }
    return true;
}

void CLoadRessLayer::onEnter()
{
    qe::Layer::onEnter();
    CDataLoadManager::GetMe()->LoadCCBIFileAsync("scene", this);
}

void CLoadRessLayer::onExit()
{
    // Completions that arrive after we are gone must not reach us.
    CDataLoadManager* loader = CDataLoadManager::GetMe();
    if (loader->mpLoadLayer == this) loader->mpLoadLayer = nullptr;
    qe::Layer::onExit();
}

void CLoadRessLayer::tick(float)
{
    if (qe::Node* spinner = getChildByTag(kSpinnerTag)) spinner->setRotation(spinner->getRotation() + 6.f);
}

void CLoadRessLayer::dataLoaded(float) { OpenGameScene(); }

void CLoadRessLayer::OpenGameScene()
{
    if (CGameScene* scene = CGameScene::create()) qe::Director::getInstance()->replaceScene(scene);
}
