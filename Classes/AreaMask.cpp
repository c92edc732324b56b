#include "AreaMask.h"

#include <cmath>

#include "AppDelegate.h"
#include "engine/render/Types.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/RenderTexture.h"

CAreaMask::~CAreaMask()
{
    if (mpSprite) mpSprite->release();
    if (mpTexture) mpTexture->release();
}

CAreaMask* CAreaMask::create(qe::Node* parent) { return qe::makeAutoreleased<CAreaMask>(parent); }

bool CAreaMask::init(qe::Node* parent)
{
    if (!parent) return false;
    mpParent = parent;
    if (auto* shared = parent->getChildByTag<qe::RenderTexture*>(kTextureTag)) {
        mpTexture = shared;
    } else {
        mpTexture = qe::RenderTexture::create(int(g_Winsize.width), int(g_Winsize.height));
        if (!mpTexture) return false;
        mpTexture->setPosition(g_Winsizehalf);
        mpTexture->setVisible(false);
        parent->addChild(mpTexture, 9, kTextureTag);
    }
    mpTexture->retain();
    mpSprite = qe::Sprite::create(kSpriteFile);
    if (!mpSprite) return false;
    mpSprite->setAnchorPoint({0.5f, 0.5f});
    mpSprite->retain();
    return true;
}

void CAreaMask::Show(const qe::Rect& rect)
{
    mpTexture->setVisible(false);
    const qe::Size& size = mpSprite->getContentSize();
    mpSprite->setPosition(rect.origin);
    if (size.width > 0.f && size.height > 0.f)
        mpSprite->setScale(rect.size.width / size.width, rect.size.height / size.height);
    mpTexture->clear(0.f, 0.f, 0.f, 0.3f);
    // The window is cut out where the sprite is opaque: what is there keeps (1 - alpha).
    // The texture lays the drawn sprite on with this blend (the sprite itself draws
    // plainly, or there would be nothing to cut with).
    mpTexture->draw(mpSprite, {qe::blend::kZero, qe::blend::kOneMinusSrcAlpha});
    mpTexture->setVisible(true);
}

void CAreaMask::Hide() { mpTexture->setVisible(false); }
