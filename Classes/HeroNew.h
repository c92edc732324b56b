#pragma once

#include <map>
#include <vector>

#include "ActionPlayer.h"

namespace qe {
class Bone;
class Slot;
} // namespace qe

// The hero: built once at login, attached to every level. Aims its gun arm and head at
// the nearest monster ahead, hides its shadow in the air, and keeps the HUD up to date.
class CHeroNew : public CActionPlayer {
public:
    // The hero of row `id` of data/player_property.csv; only id 1 makes one. nullptr when
    // the row, the id or the skeleton is missing, with the reason in `error` when given.
    static CHeroNew* create(int id, std::string& error);
    ~CHeroNew() override;

    // Switches the weapon in a slot, keeping the outgoing gun's ammunition.
    void ChangeSkill(int index, CSkillBase* skill) override;
    void InitItem(SItemInfo* record) override;
    void UpdateBloodBar() override;
    void UpdateMoney(int n) override;
    void UpdateBullet(const CSkillAccCount* gun) override;
    void SubmitBullet() override;
    void CancelBullet() override;
    void UpdateItems(const CItemBase* item) override;
    void UpdateItem(const SItemInfo* record) override;
    void Revival() override;
    using CActionPlayer::Tick;
    void Tick(float dt) override;
    void ApplayItem(int i) override;
    void Death() override;

    // One frame of aiming: the arm bone turns at most 2 degrees toward the target angle.
    void Aim();
    // The angle the arm aims for this frame: the nearest living monster within 650 pixels
    // and ±45 degrees of the facing, 0 without one (negated facing right).
    float AimAngle() const;
    // Drawn for real: in a running scene, visible with some opacity all the way up, and a
    // part of the body (the shadow aside) showing colour.
    bool IsDrawn() const;

    qe::Bone* mpHeadBone = nullptr;
    qe::Bone* mpArmBone = nullptr;
    qe::Slot* mpShadowSlot = nullptr;
    std::vector<CItemBase*> mvItems;
    std::map<SItemInfo*, int> mmBulletStock;

protected:
    CHeroNew();
};
