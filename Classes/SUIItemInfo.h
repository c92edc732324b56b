#pragma once

#include <string>

struct SItemInfo;

// One row of the hub's weapons list, built from a row of data/equip.csv or data/item.csv.
struct SUIItemInfo {
    int nRecNo = 0;            // data-row number in its table (sent as n_recno)
    int nUnlockScene = 0;      // weapons not owned: the level that lowers the price
    int nCostType = 0;         // 0 coins, else gems (items: 0)
    int nBaseCost = 0;         // weapons not owned: price once nUnlockScene is reached
    int nMoreCost = 0;         // weapons not owned: price before that
    int nCartridgeCost = 0;    // weapons: coins per magazine pack
    int nCartridgeBullets = 0; // weapons: rounds per magazine; items: 1
    bool bUseInGame = false;
    std::string strIcon;
    SItemInfo* pItem = nullptr; // the owned record, or null
};
