/*
 * Keeps a wait overlay in the running scene while a reply is due. show makes the overlay or reuses
 * the existing one, brings it into the running scene and sets its text; close takes it out again.
 * They share a pointer that holds no reference, so it has to be cleared whenever the overlay goes,
 * by close or by the destructor.
 */
#include "NetwordLoading.h"

#include "AppDelegate.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/Event.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/FocusScope.h"

namespace {
// Not a reference: the scene owns the overlay, which forgets itself here when it ends.
NetwordLoading* gpLoading = nullptr;
} // namespace

NetwordLoading* NetwordLoading::create() { return qe::makeAutoreleased<NetwordLoading>(); }

NetwordLoading* NetwordLoading::current() { return gpLoading; }

NetwordLoading::~NetwordLoading()
{
    // The check keeps an overlay that close has already let go from clearing the pointer to a
    // newer one.
    if (gpLoading == this) gpLoading = nullptr;
}

bool NetwordLoading::init()
{
    if (!qe::LayerColor::initWithColor(qe::Color4B{0, 0, 0, 100})) return false;
    if (qe::Sprite* card = qe::Sprite::create("ress/loading.png")) {
        card->setPosition(g_Winsizehalf.x + 115, g_Winsizehalf.y);
        addChild(card);
    }
    mpLabel = qe::Label::createWithSystemFont("", "", 25, qe::Size(400, 0), qe::TextHAlignment::Center,
                                              qe::TextVAlignment::Top);
    if (!mpLabel) return false;
    mpLabel->setColor(qe::Color3B{27, 18, 6});
    mpLabel->setPosition(g_Winsizehalf.x + 165, g_Winsizehalf.y + 10);
    addChild(mpLabel);

    auto* listener = qe::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [](qe::Touch*, qe::Event*) {
        qe::log("loading layer");
        return true;
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
    // No key gets through while a reply is awaited, as no touch does.
    qe::FocusScope::attach(this, true);
    return true;
}

void NetwordLoading::show(const char* text)
{
    if (!gpLoading) {
        gpLoading = create();
        if (!gpLoading) return;
        gpLoading->setTag(kTag);
    }
    qe::Scene* scene = qe::Director::getInstance()->getRunningScene();
    // An overlay already in the running scene keeps its present text. Without a scene, a fresh
    // overlay is left to the autorelease pool, and its destructor resets the pointer.
    if (!scene || scene->getChildByTag(kTag)) return;
    // Still held by a scene on its way out: move it into the running one.
    qe::RefPtr<NetwordLoading> keep(gpLoading);
    if (gpLoading->getParent()) gpLoading->removeFromParentAndCleanup(false);
    scene->addChild(gpLoading, kTag);
    gpLoading->mpLabel->setString(text ? text : "");
}

void NetwordLoading::close()
{
    if (!gpLoading) return;
    NetwordLoading* overlay = gpLoading;
    // Cleared before the removal, which may destroy the overlay, so that current cannot hand out a
    // dying one.
    gpLoading = nullptr;
    overlay->removeFromParentAndCleanup(true);
}
