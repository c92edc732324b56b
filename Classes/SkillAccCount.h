#pragma once

#include "SkillBase.h"

// A skill that counts ammunition: magazines in reserve and rounds in the current one.
class CSkillAccCount : public CSkillBase {
public:
    bool CanFire() override;
    CSkillAccCount* AsAccCount() override { return this; }
    // Spends rounds; an emptied magazine starts a reload.
    virtual void UpdateBullet(int used);
    // Writes the stock back into the item record.
    void SubmitBullet();

    // Splits a stock into spare magazines and loaded rounds (a full last magazine is loaded).
    void SetStock(int stock);
    int GetStock() const { return mnCartridgeBullets * mnSpareMagazines + mnBullets; }
    // The record's level is its maximum: the reserve never runs out.
    bool IsUnlimitedReserve() const;
    // Asks for the reload state; false when it cannot attach.
    bool StartReload();

    SItemInfo* mpItemInfo = nullptr;
    int mnSpareMagazines = 0;
    int mnCartridgeBullets = 0; // 0 or less: unlimited
    int mnBullets = 0;

private:
    // A dry gun without a record hands the HUD back once, not on every attempt to fire.
    bool mbHandedBack = false;
};
