/*
 * Waits for its own transition to finish, then has the director replace it with a new game scene.
 */
#include "TinyScene.h"

#include "GameScene.h"
#include "engine/scene/Director.h"

CTinyScene* CTinyScene::create() { return qe::makeAutoreleased<CTinyScene>(); }

void CTinyScene::onEnterTransitionDidFinish()
{
    qe::Scene::onEnterTransitionDidFinish();
    if (CGameScene* next = CGameScene::create()) qe::Director::getInstance()->replaceScene(next);
}
