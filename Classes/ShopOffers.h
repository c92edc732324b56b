#pragma once

#include <string>
#include <vector>

class CCSVTable;

// One pack the shop sells: coins or gems, and how many.
struct SShopOffer {
    bool mbGem = false;
    int mnAmount = 0;
};

// The shop's packs in "data/shop.csv": the shop dialog sells them, the server grants the
// gift weapon only with a coin pack among them, the start-up check refuses what the
// reader would.
class CShopOffers {
public:
    static constexpr int kOfferCount = 7;
    // The weapon every coin pack brings.
    static constexpr int kGiftWeapon = 14;

    // The offers by number 0 … 6. False with `error` naming the file and what is wrong when
    // the file is missing, a row is malformed or an offer is absent.
    static bool Load(std::vector<SShopOffer>& offers, std::string& error);
    // The same rules on a table already open.
    static bool Read(const CCSVTable& table, std::vector<SShopOffer>& offers, std::string& error);
};
