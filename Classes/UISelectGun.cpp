#include "UISelectGun.h"

#include <algorithm>
#include <vector>

#include <json/json.h>

#include "ActionPlayer.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "SkillAccCount.h"
#include "SkillBase.h"
#include "engine/base/Trace.h"
#include "engine/ui/AnimationManager.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/FocusScope.h"
#include "engine/ui/Scale9Sprite.h"

namespace {

const char* const kOrdinals[CUISelectGun::kPlaces] = {"first", "second", "third", "fourth"};

// Searches depth first, testing a child before its own subtree, so the first match in that order
// wins. The starting node itself is not tested.
qe::Node* FindByTag(qe::Node* node, int tag)
{
    if (!node) return nullptr;
    for (qe::Node* child : node->getChildren()) {
        if (child->getTag() == tag) return child;
        if (qe::Node* inner = FindByTag(child, tag)) return inner;
    }
    return nullptr;
}

void PlaceAtCentre(qe::Node* place, qe::Node* button)
{
    // The position is in the place's own coordinates: a place of 120 by 60 gives (60, 30).
    const qe::Size size = place->getContentSize();
    button->setPosition(size.width * 0.5f, size.height * 0.5f);
    place->addChild(button);
}

void TraceEvent(const char* event, const char* name, const char* key = nullptr, int value = 0)
{
    if (!qe::Trace::isOpen()) return;
    Json::Value line(Json::objectValue);
    line["event"] = event;
    line["name"] = name;
    // Without a key the value is left out of the line.
    if (key) line[key] = value;
    qe::Trace::write(line);
}

} // namespace

bool CompareSlotPos(const SItemInfo* a, const SItemInfo* b) { return a->mnSlotNo < b->mnSlotNo; }

CUISelectGun* CUISelectGun::create() { return qe::makeAutoreleased<CUISelectGun>(); }

CUISelectGun::~CUISelectGun()
{
    if (mpAnimationManager) {
        // The callback may point at this node. The manager can outlive it if someone else holds a
        // reference, so the callback goes before our reference does.
        mpAnimationManager->clearCompletedCallback();
        mpAnimationManager->release();
    }
}

void CUISelectGun::onNodeLoaded(qe::Node*, qe::NodeLoader*)
{
    // Every place is required: a weapon without its place would vanish from the panel.
    std::string missing;
    if (!FindByTag(this, kCurrentPlace)) missing = "5000 (the current weapon)";
    for (int i = 0; i < kPlaces; ++i) {
        if (FindByTag(this, kFirstPlace + i)) continue;
        if (!missing.empty()) missing += ", ";
        missing += std::to_string(kFirstPlace + i) + " (the " + kOrdinals[i] + " weapon)";
    }
    if (!missing.empty()) {
        mstrError = "the weapon switcher lacks the places tagged " + missing;
        return;
    }

    std::vector<SItemInfo*> slotted;
    SItemInfo* current = nullptr;
    if (g_pGameinfo) {
        for (auto& [csvId, record] : g_pGameinfo->mUserInfo.mmEquips) {
            if (record.mnSlotNo <= 0) continue;
            slotted.push_back(&record);
            if (record.mbFitted) current = &record;
        }
    }
    std::sort(slotted.begin(), slotted.end(), CompareSlotPos);
    UpdateCurrWeapon(current, false);
    // Slots run from 1 to 4; a fifth slotted weapon has no place and is left out.
    for (size_t i = 0; i < slotted.size() && i < size_t(kPlaces); ++i) {
        qe::ControlButton* button = MakeButton(slotted[i], qe::controlFn(&CUISelectGun::OnSelectWeapon));
        if (!button) continue;
        button->setUserData(slotted[i]);
        button->setTag(int(i));
        PlaceAtCentre(FindByTag(this, kFirstPlace + int(i)), button);
        if (i == 1 && g_pGameinfo) g_pGameinfo->SetGuideFlag("m_btn_gun1", button);
    }
    // While the panel is open the direction keys choose among its weapons, the press key
    // takes one and the back key closes it; while it is shut the keys are the level's.
    mpKeys = qe::FocusScope::attach(this, false, {qe::controlFn(&CUISelectGun::OnSelectWeapon)},
                                    {qe::controlFn(&CUISelectGun::OnOpenWeapon)});
    if (mpKeys) mpKeys->setActive(false);
}

void CUISelectGun::SetAnimationManager(qe::AnimationManager* manager)
{
    if (manager == mpAnimationManager) return;
    if (manager) manager->retain();
    if (mpAnimationManager) mpAnimationManager->release();
    mpAnimationManager = manager;
    // An error about missing places is kept rather than replaced by one about timelines.
    if (!mstrError.empty()) return;
    for (const char* name : {"tanchu", "xiaoshi"}) {
        if (manager && manager->hasTimeline(name)) continue;
        mstrError = std::string("the weapon switcher lacks the timeline \"") + name + "\"";
        return;
    }
}

qe::ControlButton* CUISelectGun::MakeButton(const SItemInfo* record, qe::ControlFn action) const
{
    // The icon stretches as a whole to the button's size.
    qe::Scale9Sprite* icon = qe::Scale9Sprite::create(record->mstrIcon, 0.f, 0.f, 0.f, 0.f);
    if (!icon) {
        qe::log("weapon switcher: weapon %d: its icon %s cannot be read", record->mnCsvId, record->mstrIcon.c_str());
        return nullptr;
    }
    qe::ControlButton* button = qe::ControlButton::create(icon);
    if (!button) return nullptr;
    button->setPreferredSize(qe::Size(120.f, 60.f));
    // The target must be non-const although this method is const. The action fires on the press,
    // not on the release.
    button->addTargetWithActionForControlEvents(const_cast<CUISelectGun*>(this), action, qe::ControlEvent::TouchDown);
    return button;
}

// Swaps the button, then has the hero set up the weapon's skill. The two parts are independent:
// without a place or a readable icon the hero still changes weapon, and without a hero the button
// still changes.
void CUISelectGun::UpdateCurrWeapon(SItemInfo* record, bool noRecord)
{
    if (!record) return;
    qe::Node* place = FindByTag(this, kCurrentPlace);
    if (mpCurrBtn) {
        mpCurrBtn->removeFromParent();
        // Removal may free the button, so the pointer is cleared at once. If the new one cannot be
        // made, it stays null and CurrentRecord returns null.
        mpCurrBtn = nullptr;
    }
    if (place) {
        mpCurrBtn = MakeButton(record, qe::controlFn(&CUISelectGun::OnOpenWeapon));
        if (mpCurrBtn) {
            // Leaving this out for a picked-up weapon is what makes CurrentRecord report none.
            if (!noRecord) mpCurrBtn->setUserData(record);
            PlaceAtCentre(place, mpCurrBtn);
            if (g_pGameinfo) g_pGameinfo->SetGuideFlag("m_btn_gun", mpCurrBtn);
        }
    }
    CActionPlayer* hero = g_pGameinfo ? g_pGameinfo->mUserInfo.mpHero : nullptr;
    if (!hero) return;
    CSkillBase* skill = hero->InitSkill(record, 0.f, noRecord);
    // A weapon that counts no ammunition leaves the label as it was.
    if (CSkillAccCount* gun = skill ? skill->AsAccCount() : nullptr) hero->UpdateBullet(gun);
}

SItemInfo* CUISelectGun::CurrentRecord() const
{
    return mpCurrBtn ? static_cast<SItemInfo*>(mpCurrBtn->getUserData()) : nullptr;
}

qe::ControlButton* CUISelectGun::PanelButton(int i) const
{
    qe::Node* place = FindByTag(const_cast<CUISelectGun*>(this), kFirstPlace + i);
    // Looks only inside the one place, so the small tags 0 to 3 cannot be confused with tags
    // elsewhere in the layout.
    return place ? dynamic_cast<qe::ControlButton*>(place->getChildByTag(i)) : nullptr;
}

void CUISelectGun::PauseLevel(bool pause)
{
    CGameLayer* level = g_pGameinfo ? g_pGameinfo->mpGameLayer : nullptr;
    if (!level) return;
    if (pause)
        level->PauseGame(false);
    else
        level->ResumeGame();
}

void CUISelectGun::OnOpenWeapon(qe::Ref*, qe::ControlEvent)
{
    // The HUD lies above the pause dialog: opening over another pause would let the
    // panel's closing start the level under that dialog.
    const CGameLayer* level = g_pGameinfo ? g_pGameinfo->mpGameLayer : nullptr;
    if (!mbOpen && level && level->mbPaused) return;
    mbOpen = !mbOpen;
    mstrTimeline = mbOpen ? "tanchu" : "xiaoshi";
    TraceEvent("dialog", "huanwuqi", "open", mbOpen ? 1 : 0);
    if (mpAnimationManager) {
        mpAnimationManager->runTimeline(mstrTimeline);
        mpAnimationManager->setCompletedCallback(this, qe::callFn(&CUISelectGun::OnLauchGuide));
    }
    mbReady = false;
    if (mpKeys) mpKeys->setActive(mbOpen);
    PauseLevel(mbOpen);
}

void CUISelectGun::OnSelectWeapon(qe::Ref* sender, qe::ControlEvent)
{
    // Until "tanchu" has played out the panel is still moving: a press does nothing.
    if (!mbReady) return;
    auto* button = dynamic_cast<qe::ControlButton*>(sender);
    auto* chosen = button ? static_cast<SItemInfo*>(button->getUserData()) : nullptr;
    TraceEvent("button", "weapon", "weapon", chosen ? chosen->mnCsvId : 0);
    TraceEvent("dialog", "huanwuqi", "open", 0);
    mbOpen = false;
    mbReady = false;
    if (mpKeys) mpKeys->setActive(false);
    mstrTimeline = "xiaoshi";
    if (mpAnimationManager) mpAnimationManager->runTimeline(mstrTimeline);
    SItemInfo* previous = CurrentRecord();
    if (chosen && chosen != previous) {
        UpdateCurrWeapon(chosen, false);
        if (previous) previous->mbFitted = false;
        // Over a picked-up gun there is no previous record, yet the owned gun fitted before
        // it still is: one slotted gun is fitted, or the level's result stores two.
        if (g_pGameinfo)
            for (auto& [csvId, record] : g_pGameinfo->mUserInfo.mmEquips)
                if (record.mnSlotNo > 0 && &record != chosen) record.mbFitted = false;
        chosen->mbFitted = true;
    }
    PauseLevel(false);
}

void CUISelectGun::OnLauchGuide()
{
    mbReady = true;
    // mstrTimeline names the timeline started last, so the guide can tell opening from closing.
    if (g_pGameinfo) g_pGameinfo->ShowGuide(mstrTimeline.c_str());
}
