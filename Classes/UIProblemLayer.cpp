/*
 * Shows a message with a quit hint and lets a tap or a key release end the director. init does all
 * the work: it places the labels, registers both listeners on this layer, sets the exit status and
 * writes a trace event. Either label may fail to be created without stopping the rest, so the way
 * out exists even when no text is drawn.
 */
#include "UIProblemLayer.h"

#include "engine/base/Trace.h"
#include "engine/scene/Director.h"
#include "engine/scene/Event.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Label.h"

#include <json/value.h>

#include "AppDelegate.h"

CUIProblemLayer* CUIProblemLayer::create(const std::string& strProblem)
{
    auto* layer = new CUIProblemLayer();
    if (!layer->init(strProblem)) {
        // Not yet autoreleased here, so no pool holds the layer and it must be deleted directly.
        delete layer;
        return nullptr;
    }
    return static_cast<CUIProblemLayer*>(layer->autorelease());
}

bool CUIProblemLayer::init(const std::string& strProblem)
{
    if (!qe::Layer::init()) return false;
    mstrProblem = strProblem;
    // Leaves 40 units free on each side of both labels.
    const float width = g_Winsize.width - 80.f;
    mpText =
        qe::Label::createWithSystemFont(strProblem, "Arial", 24.f, qe::Size(width, 0.f), qe::TextHAlignment::Center);
    if (mpText) {
        mpText->setPosition(g_Winsizehalf.x, g_Winsizehalf.y + 40.f);
        addChild(mpText);
    }
    if (qe::Label* hint = qe::Label::createWithSystemFont("Tap or press any key to quit.", "Arial", 22.f,
                                                          qe::Size(width, 0.f), qe::TextHAlignment::Center)) {
        hint->setPosition(g_Winsizehalf.x, 90.f);
        addChild(hint);
    }
    // The way out: nothing else on this screen leads anywhere.
    auto* touch = qe::EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(true);
    // Returning true claims the touch; otherwise onTouchEnded would not follow and a tap could not
    // quit.
    touch->onTouchBegan = [](qe::Touch*, qe::Event*) { return true; };
    touch->onTouchEnded = [](qe::Touch*, qe::Event*) { qe::Director::getInstance()->end(); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(touch, this);
    auto* keys = qe::EventListenerKeyboard::create();
    keys->onKeyReleased = [](const std::string&, qe::Event*) { qe::Director::getInstance()->end(); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);

    // However the run ends now, it did not go as it should.
    qe::Director::getInstance()->setExitStatus(1);

    Json::Value event(Json::objectValue);
    event["event"] = "problem";
    event["text"] = strProblem;
    qe::Trace::write(event);
    return true;
}
