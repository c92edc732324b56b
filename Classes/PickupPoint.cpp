/*
 * Sets up a weapon pickup and hands the weapon over in two steps. Init parses the type, finds the
 * weapon's table row and builds its picture; the hero's contact merely sets a flag, and the next
 * Tick gives out the weapon and retires the body. This keeps the table work and the body's
 * retirement out of the contact callback. The row found by Init links the steps.
 */
#include "PickupPoint.h"

#include <cstdlib>

#include "GameInfo.h"
#include "GameLayer.h"
#include "UIGameLayer.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/LayoutReader.h"

namespace {
constexpr int kIconTag = 749;
constexpr float kDisplayScale = 0.58f;
} // namespace

CPickupPoint::~CPickupPoint()
{
    if (mpDisplay) mpDisplay->release();
}

bool CPickupPoint::Init(CGameLayer* layer, int kind, const char* type, const qe::Vec2& centre, std::string& error)
{
    mpGameLayer = layer;
    mnKind = kind;
    mCentre = centre;
    if (kind != 1) return true; // not a weapon: shows nothing, does nothing
    const std::string text = type ? type : "";
    const size_t slash = text.find('/');
    char* end = nullptr;
    const char* id = slash == std::string::npos ? "" : text.c_str() + slash + 1;
    const long weapon = std::strtol(id, &end, 10);
    // For "gun/12" the id is 12 and end stops at the closing NUL. "gun/" leaves end at id and
    // "gun/12x" stops at the x, so both are refused, as is a text without a slash.
    if (slash == std::string::npos || end == id || *end) {
        error = "type '" + text + "' is not an effect name and a weapon id joined by '/'";
        return false;
    }
    mstrEffect = text.substr(0, slash);
    mnWeaponId = int(weapon);
    CTable* equip = g_pGameinfo ? g_pGameinfo->GetTable(CSV_EQUIP) : nullptr;
    if (!equip) {
        error = "data/equip.csv cannot be read";
        return false;
    }
    equip->Location("ID", mnWeaponId);
    if (equip->IsEnd()) {
        error = "weapon " + std::to_string(mnWeaponId) + " is not in data/equip.csv";
        return false;
    }
    // The row is remembered because the table comes from the game-wide cache, where other readers
    // move the current row.
    mnWeaponRow = equip->mnCurRow;
    const std::string icon = std::string("ress/ui/icon/") + equip->FieldByName("icon")->AsString() + ".png";

    qe::LayoutReader* reader = qe::LayoutReader::create();
    reader->setRootPath("ress/effect/");
    qe::Node* display = reader->readNodeGraphFromFile("ress/effect/" + mstrEffect);
    if (!display) {
        error = "the pickup's layout: " + reader->getLastError();
        return false;
    }
    auto* iconSprite = dynamic_cast<qe::Sprite*>(display->getChildByTag(kIconTag));
    if (!iconSprite) {
        error = "ress/effect/" + mstrEffect + ".ccbi has no sprite with tag 749 for the weapon's icon";
        return false;
    }
    if (!iconSprite->setTexture(icon)) {
        error = "weapon " + std::to_string(mnWeaponId) + ": its icon " + icon + " cannot be read";
        return false;
    }
    display->setScale(kDisplayScale);
    display->setPosition(centre);
    if (layer && layer->mpActorLayer) layer->mpActorLayer->addChild(display);
    // This reference is held beside the actor layer's, so mpDisplay stays valid after the node
    // leaves its parent, until the destructor releases it.
    display->retain();
    mpDisplay = display;
    return true;
}

// Row 0 means that Init found no weapon, so such a pickup never fires. Further contacts before the
// next Tick only set the flag again.
void CPickupPoint::OnHit(b2Contact*, CCollObject* other)
{
    // Only a weapon pickup answers the hero; another kind stays and does nothing.
    if (mnKind == 1 && mnWeaponRow > 0 && IsHero(other)) mbFired = true;
}

void CPickupPoint::Tick(b2Body* body, float)
{
    if (!mbFired) return;
    if (g_pGameinfo) {
        if (mpDisplay) mpDisplay->removeFromParent();
        CTable* equip = g_pGameinfo->GetTable(CSV_EQUIP);
        if (equip && mnWeaponRow <= equip->mnRowCount) {
            // FieldByName reads the current row, so it has to be put back on this weapon first.
            equip->mnCurRow = mnWeaponRow;
            SItemInfo record;
            record.mnCsvId = equip->FieldByName("ID")->AsInt();
            record.mnLevel = 1;
            record.mnSlotNo = -1;
            record.mbFitted = false;
            record.mnCount = equip->FieldByName("cartridge_bullets")->AsInt();
            g_pGameinfo->ApplayProperty(&record, equip, true);
            g_pGameinfo->PlaySound(SOUND_PICKUP);
            // The gun takes what it needs from the record now: it keeps no reference.
            if (CUIGameLayer* hud = g_pGameinfo->mpUIGameLayer) hud->UpdateCurrWeapon(&record, true);
        }
    }
    // Reached even when the game info or the table is missing: a fired pickup then goes away
    // without giving a weapon.
    Retire(body);
}
