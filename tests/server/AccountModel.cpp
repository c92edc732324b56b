/*
 * Holds players, weapons and items in memory and answers the server's requests on them as the
 * rules demand, so that replies and rows can be compared with those of the store. Apply sends a
 * request to its handler; Login finds or creates the player and sets mnCurrent, on whom the other
 * requests act. A refused request leaves the rows unchanged, because handlers check before they
 * write or work on copies that they store at the end. RandomRequest makes requests that mostly fit
 * the current rows. Describe and DescribeStore put the model and the store into the same text.
 */
#include "AccountModel.h"

#include <algorithm>
#include <climits>
#include <sstream>

#include "ProcessMsg.h"

namespace {

// Splits a list of numbers joined by underscores. An empty piece counts as 0, so "3__5" gives 3,
// 0, 5, and an empty text gives no numbers at all.
std::vector<int> Ids(const std::string& text)
{
    std::vector<int> out;
    if (text.empty()) return out;
    std::stringstream in(text);
    std::string piece;
    while (std::getline(in, piece, '_')) out.push_back(std::atoi(piece.c_str()));
    // getline reports no piece after a final underscore, so it is added here: "3_5_" gives 3, 5,
    // 0.
    if (text.back() == '_') out.push_back(0);
    return out;
}

// Reply to a request that costs something. b_Deposit has two meanings: the balance left after a
// success, and the amount that was lacking after a failure. With a price of 30 and a balance of 20
// it is 10 with b_result false.
Json::Value Outcome(bool ok, bool gem, long long deposit)
{
    Json::Value r;
    r["b_result"] = ok;
    r["b_cost_type"] = gem;
    r["b_Deposit"] = static_cast<int>(deposit);
    return r;
}

} // namespace

// The most a player may hold of one kind, in the unit that is stored: pieces for an item, bullets
// for a weapon. A weapon with maxCart 10 and 30 bullets per cart gives 300. An unknown id gives 0,
// so any positive amount is over the limit. The product is formed in long long so that it cannot
// overflow int.
long long AccountModel::Limit(bool item, int csv) const
{
    if (item) {
        const SFixItem* i = mFix.Item(csv);
        return i ? i->maxCart : 0;
    }
    const SFixWeapon* w = mFix.Weapon(csv);
    return w ? static_cast<long long>(w->maxCart) * w->cartBullets : 0;
}

// Groups 201 to 203, both ends included, can be unlocked; Unlock refuses the rest.
bool AccountModel::InShop(const SFixWeapon& w) { return w.group >= 201 && w.group <= 203; }

// The bare refusal of a request that breaks a rule. A player who merely lacks the money gets
// Outcome instead, which also names the shortfall.
Json::Value AccountModel::Refuse() const
{
    Json::Value r;
    r["b_result"] = false;
    return r;
}

// Returns null while mnCurrent names no account. It uses find because the function is const and
// must not create an account the way operator[] would.
const AccountModel::Account* AccountModel::Current() const
{
    auto it = mmAccounts.find(mnCurrent);
    return it == mmAccounts.end() ? nullptr : &it->second;
}

Json::Value AccountModel::Apply(int type, const Json::Value& r)
{
    // Login comes before the check for a player because it is the one request that works without
    // one.
    if (type == NETP_LOGIN) return Login(r);
    // With nobody logged in, a bill that asks for no answer gets a null value and anything else is
    // refused, even an unknown type. Once a player is there, an unknown type gets a null value
    // instead.
    if (!mnCurrent) return type == NETP_SAVEBILL && !r["b_ret_val"].asBool() ? Json::Value() : Refuse();
    switch (type) {
    case NETP_SAVEGINFO: return SaveGInfo(r);
    case NETP_SAVEBILL: return SaveBill(r);
    case NETP_WEAPONUNLOCK: return Unlock(r);
    case NETP_BUYBULLET: return Buy(r);
    case NETP_WEAPONFIT: return Fit(r);
    case NETP_WEAPONLVUP: return Lvup(r);
    case NETP_REVIVAL: return Revival();
    default: return Json::Value();
    }
}

// The weapon's fields as they appear in the login list and, merged into the reply, after a gift or
// an unlock. The key must exist, since at() throws otherwise.
Json::Value AccountModel::EquipJson(int key) const
{
    const Weapon& w = mmWeapons.at(key);
    Json::Value e;
    e["n_equip_id"] = key;
    e["n_csv_id"] = w.csv;
    e["n_level"] = w.level;
    e["n_slot_no"] = w.slot;
    e["b_fitted"] = w.fitted;
    e["n_bullet_num"] = w.bullets;
    return e;
}

Json::Value AccountModel::Login(const Json::Value& r)
{
    const int ssid = r["n_ss_id"].asInt();
    // 0 stands for "no account found", and Apply reads mnCurrent 0 as "nobody logged in", so user
    // ids must start above 0.
    int user = 0;
    for (const auto& [id, a] : mmAccounts)
        if (a.ssid == ssid) user = id;
    if (!user) {
        user = mnNextUser++;
        // A new player starts with the default money and gems, in the first scene of the table,
        // without stars.
        mmAccounts[user] = {ssid, user, mFix.defaultMoney, mnDefaultGem, mFix.scenes.front().id, {}};
        std::vector<int> equips = Ids(mFix.defaultEquip);
        // The position in the default list becomes the slot: the first weapon goes to slot 0, the
        // second to slot 1. Each starts at level 1, fitted and with cartNum * cartBullets bullets.
        // The ids must be in the weapon table, as the row found is used directly.
        for (size_t k = 0; k < equips.size(); ++k) {
            const SFixWeapon* w = mFix.Weapon(equips[k]);
            mmWeapons[mnNextEquip++] = {w->id, 1, static_cast<int>(k), 1, w->cartNum * w->cartBullets, user};
        }
        for (int id : Ids(mFix.defaultItem)) mmItems[mnNextItem++] = {id, 1, mFix.Item(id)->defaultNum, user};
    }
    mnCurrent = user;
    const Account& a = mmAccounts[user];
    Json::Value out;
    out["b_result"] = true;
    out["n_user_id"] = user;
    out["n_csv_id"] = mFix.playerId;
    out["n_hp_max"] = mFix.hpMax;
    out["n_money"] = a.money;
    out["n_gem"] = a.gem;
    out["n_scene_id"] = a.scene;
    // These begin as null and become arrays with the first append. A player without stars
    // therefore gets a null v_star_data and a count of 0, not an empty array.
    Json::Value equips, items, stars;
    for (const auto& [key, w] : mmWeapons)
        if (w.user == user) equips.append(EquipJson(key));
    for (const auto& [key, i] : mmItems) {
        if (i.user != user) continue;
        Json::Value e;
        e["n_item_id"] = key;
        e["n_csv_id"] = i.csv;
        e["n_level"] = i.level;
        e["n_num"] = i.num;
        items.append(e);
    }
    for (const auto& [scene, n] : a.stars) {
        Json::Value e;
        e["n_scene_id"] = scene;
        e["n_star_num"] = n;
        stars.append(e);
    }
    out["n_equip_num"] = static_cast<int>(equips.size());
    out["v_equip_data"] = equips;
    out["n_item_num"] = static_cast<int>(items.size());
    out["v_item_data"] = items;
    out["n_star_recnum"] = static_cast<int>(stars.size());
    out["v_star_data"] = stars;
    return out;
}

// Books the result of a played scene: ammunition and items as they stand, money earned, stars, and
// gems for new stars. Everything is worked out on copies of the account, the weapons and the
// items, so a refusal halfway through the lists leaves nothing changed.
Json::Value AccountModel::SaveGInfo(const Json::Value& r)
{
    Account a = mmAccounts[mnCurrent];
    const int scene = r["n_scene_id"].asInt(), stars = r["n_star_num"].asInt(), money = r["n_money"].asInt();
    // The row count serves as "not found"; such a scene is refused below, before sceneRow is used
    // as an index.
    size_t sceneRow = mFix.scenes.size();
    for (size_t i = 0; i < mFix.scenes.size(); ++i)
        if (mFix.scenes[i].id == scene) sceneRow = i;
    if (stars < 1 || stars > 3 || money < 0 || sceneRow == mFix.scenes.size()) return Refuse();
    auto weapons = mmWeapons;
    auto items = mmItems;
    // Bounded by both the announced count and the real length of the array, so a count that is too
    // large reads no missing entries.
    for (int i = 0; i < r["n_equip_num"].asInt() && i < static_cast<int>(r["v_equip_data"].size()); ++i) {
        const Json::Value& e = r["v_equip_data"][i];
        if (e["n_bullet_num"].asInt() < 0 || e["n_fitted"].asInt() < 0 || e["n_fitted"].asInt() > 1) return Refuse();
        auto it = weapons.find(e["n_equip_id"].asInt());
        // The limit is checked only for the player's own weapons. An entry with an unknown key or
        // another player's key is passed over and does not fail the request, but a negative count
        // in it has already been refused above.
        if (it != weapons.end() && it->second.user == mnCurrent &&
            e["n_bullet_num"].asInt() > Limit(false, it->second.csv))
            return Refuse();
        if (it != weapons.end() && it->second.user == mnCurrent) {
            it->second.fitted = e["n_fitted"].asInt();
            it->second.bullets = e["n_bullet_num"].asInt();
        }
    }
    // The items follow the same pattern as the weapons: negative or too many refuses everything, a
    // foreign key is ignored.
    for (int i = 0; i < r["n_item_num"].asInt() && i < static_cast<int>(r["v_item_data"].size()); ++i) {
        const Json::Value& e = r["v_item_data"][i];
        if (e["n_num"].asInt() < 0) return Refuse();
        auto it = items.find(e["n_item_id"].asInt());
        if (it != items.end() && it->second.user == mnCurrent && e["n_num"].asInt() > Limit(true, it->second.csv))
            return Refuse();
        if (it != items.end() && it->second.user == mnCurrent) it->second.num = e["n_num"].asInt();
    }
    const int old = a.stars.count(scene) ? a.stars[scene] : 0;
    int got = 0;
    // Gems are paid only for stars above the player's best so far. With prizes "1_2_3", a best of
    // 1 and now 3 stars, the second and third prize are paid, 2 + 3 = 5. Playing again with the
    // same or fewer stars pays nothing and keeps the best.
    if (stars > old) {
        std::vector<int> prizes = Ids(mFix.scenes[sceneRow].prizeGem);
        for (int j = old; j < stars && j < static_cast<int>(prizes.size()); ++j) got += prizes[j];
        a.stars[scene] = stars;
    }
    // Only finishing the scene the player has reached opens the next one; replaying an earlier
    // scene leaves progress alone. The next scene is the next row of the table, whose ids need not
    // be consecutive. After the last row it is the id plus one.
    if (scene == a.scene) a.scene = sceneRow + 1 < mFix.scenes.size() ? mFix.scenes[sceneRow + 1].id : scene + 1;
    // The sums are formed in long long and checked before they are added, since an int overflow
    // could not be detected afterwards.
    if (static_cast<long long>(a.gem) + got > INT_MAX || static_cast<long long>(a.money) + money > INT_MAX)
        return Refuse();
    a.gem += got;
    a.money += money;
    // From here on nothing can refuse, so the three copies are written back together.
    mmAccounts[mnCurrent] = a;
    mmWeapons = weapons;
    mmItems = items;
    // Running total of the gems paid per player and scene. It grows only by what was really
    // credited.
    mmPrizePaid[{mnCurrent, scene}] += got;
    Json::Value out;
    out["b_result"] = true;
    out["n_money"] = a.money;
    out["n_scene_id"] = a.scene;
    out["n_gem"] = a.gem;
    out["n_get_gem"] = got;
    out["n_old_scene_id"] = r["n_scene_id"];
    out["n_star_num"] = r["n_star_num"];
    return out;
}

// Credits n_money to the gems or to the coins, depending on b_gem. With b_ret_val unset the caller
// wants no reply, so a null value is returned whether or not the amount was booked. The gift is
// then not looked at either.
Json::Value AccountModel::SaveBill(const Json::Value& r)
{
    const bool gem = r["b_gem"].asBool(), answer = r["b_ret_val"].asBool(), gift = r["b_gift"].asBool();
    const int amount = r["n_money"].asInt();
    Account& a = mmAccounts[mnCurrent];
    // A reference into the stored account, so adding to it changes the player at once. It must not
    // be touched before the checks are through.
    int& balance = gem ? a.gem : a.money;
    if (amount < 0 || static_cast<long long>(balance) + amount > INT_MAX) return answer ? Refuse() : Json::Value();
    if (!answer) {
        balance += amount;
        return Json::Value();
    }
    const int weaponId = r["n_weapon_id"].asInt();
    const SFixWeapon* w = gift ? mFix.Weapon(weaponId) : nullptr;
    // The shop's one gift, with a coin pack it sells.
    const bool pack = std::find(mFix.coinPacks.begin(), mFix.coinPacks.end(), amount) != mFix.coinPacks.end();
    // Tested before the amount is booked, so a bill with a wrong gift brings no money either. The
    // gift must be weapon 14, known to the table, and paid as coins with an amount equal to one of
    // the coin packs.
    if (gift && (!w || weaponId != 14 || gem || !pack)) return Refuse();
    balance += amount;
    Json::Value out;
    out["b_result"] = true;
    out["b_gem"] = gem;
    out["n_money"] = balance;
    out["b_gift"] = gift;
    if (!gift) return out;
    // owned becomes the key of the first weapon of this kind, with 0 for none. maxSlot is the
    // highest slot in use, or -1 when no weapon stands in a slot.
    int owned = 0, maxSlot = -1;
    for (const auto& [key, x] : mmWeapons) {
        if (x.user != mnCurrent) continue;
        if (x.csv == weaponId && !owned) owned = key;
        maxSlot = std::max(maxSlot, x.slot);
    }
    if (owned) {
        // A player who already has the weapon gets it raised to its highest level; slot and
        // bullets stay as they are.
        if (mmWeapons[owned].level < w->maxLv) mmWeapons[owned].level = w->maxLv;
    } else {
        // A new weapon goes behind the last one in use: after slots 0, 1 and 2 it takes 3,
        // unfitted. With slot 4 taken there is no room behind it, so the new weapon takes that
        // slot over along with the fitted flag of the weapon that stood there, which moves to -1
        // and is unfitted.
        int slot = maxSlot + 1, fitted = 0;
        if (maxSlot >= 4) {
            slot = maxSlot;
            bool first = true;
            for (auto& [key, x] : mmWeapons) {
                if (x.user != mnCurrent || x.slot != slot) continue;
                if (first) fitted = x.fitted;
                first = false;
                x.slot = -1;
                x.fitted = 0;
            }
        }
        owned = mnNextEquip++;
        mmWeapons[owned] = {weaponId, w->maxLv, slot, fitted, w->cartNum * w->cartBullets, mnCurrent};
    }
    Json::Value e = EquipJson(owned);
    // Adds the weapon's fields to those of the bill; the two sets share no name, so nothing is
    // overwritten.
    for (const auto& k : e.getMemberNames()) out[k] = e[k];
    return out;
}

// A revival costs 10 gems. With 4 gems the reply is a failure with a deposit of 6, and the gems
// stay.
Json::Value AccountModel::Revival()
{
    Account& a = mmAccounts[mnCurrent];
    if (a.gem < 10) return Outcome(false, true, 10 - a.gem);
    a.gem -= 10;
    return Outcome(true, true, a.gem);
}

Json::Value AccountModel::Unlock(const Json::Value& r)
{
    // n_recno is the row in the weapon table counted from 1, not the weapon's id, hence the - 1
    // below.
    const int recno = r["n_recno"].asInt();
    if (recno < 1 || recno > static_cast<int>(mFix.weapons.size())) return Refuse();
    const SFixWeapon& w = mFix.weapons[recno - 1];
    if (!InShop(w)) return Refuse();
    // Each kind can be unlocked once per player; a second request is refused before any price is
    // taken.
    for (const auto& [key, x] : mmWeapons)
        if (x.user == mnCurrent && x.csv == w.id) return Refuse();
    Account& a = mmAccounts[mnCurrent];
    const bool gem = w.costType != 0;
    // Buying before the player has reached unlockScene costs moreCost; from that scene on it is
    // baseCost.
    const int price = a.scene < w.unlockScene ? w.moreCost : w.baseCost;
    int& balance = gem ? a.gem : a.money;
    if (balance < price) return Outcome(false, gem, price - balance);
    balance -= price;
    const int key = mnNextEquip++;
    // An unlocked weapon arrives at level 1 with its starting bullets, but in no slot and
    // unfitted. It takes a Fit request to put it in one.
    mmWeapons[key] = {w.id, 1, -1, 0, w.cartNum * w.cartBullets, mnCurrent};
    Json::Value out = Outcome(true, gem, balance);
    Json::Value e = EquipJson(key);
    for (const auto& k : e.getMemberNames()) out[k] = e[k];
    return out;
}

// Adds ammunition to a weapon or pieces to an item, always for coins. The row n_recno gives the
// price and the kind, the key n_item_id the row to fill, and both must be of the same kind.
Json::Value AccountModel::Buy(const Json::Value& r)
{
    const int type = r["n_weapon_type"].asInt(), key = r["n_item_id"].asInt(), recno = r["n_recno"].asInt(),
              count = r["n_get_num"].asInt();
    const bool item = type > 2;
    const int rows = item ? static_cast<int>(mFix.items.size()) : static_cast<int>(mFix.weapons.size());
    if (count < 1 || recno < 1 || recno > rows) return Refuse();
    const int csv = item ? mFix.items[recno - 1].id : mFix.weapons[recno - 1].id;
    long long price =
        static_cast<long long>(count) * (item ? mFix.items[recno - 1].cartCost : mFix.weapons[recno - 1].cartCost);
    // An item counts in pieces, a weapon in bullets: 10 carts of 30 bullets add 300.
    const long long amount = item ? count : static_cast<long long>(count) * mFix.weapons[recno - 1].cartBullets;
    // More than one at a time costs 15 percent less, computed in float and cut to a whole number:
    // 10 at 7 each make 70, then 59.5, so 59. A single one is charged in full.
    if (count > 1) price = static_cast<int>(static_cast<float>(price) * 0.85f);
    // Stays null unless the key exists, belongs to the player and is of the kind the price was
    // taken from. So a cheap row cannot be used to fill another weapon.
    int* held = nullptr;
    if (item) {
        auto it = mmItems.find(key);
        if (it != mmItems.end() && it->second.user == mnCurrent && it->second.csv == csv) held = &it->second.num;
    } else {
        auto it = mmWeapons.find(key);
        if (it != mmWeapons.end() && it->second.user == mnCurrent && it->second.csv == csv) held = &it->second.bullets;
    }
    if (!held || *held + amount > INT_MAX || price > INT_MAX) return Refuse();
    // A purchase that would pass the limit is refused whole; it is not cut down to what still
    // fits.
    if (*held + amount > Limit(item, csv)) return Refuse();
    Account& a = mmAccounts[mnCurrent];
    if (a.money < price) return Outcome(false, false, price - a.money);
    a.money -= static_cast<int>(price);
    *held += static_cast<int>(amount);
    Json::Value out = Outcome(true, false, a.money);
    out["n_weapon_type"] = type;
    out["n_csv_id"] = csv;
    out["n_bullet_num"] = *held;
    return out;
}

// Takes one weapon out of its slot, puts another into one, or does both. A fit type above 0 asks
// for the first, a new key of 0 or more for the second.
Json::Value AccountModel::Fit(const Json::Value& r)
{
    const int fitType = r["n_fit_type"].asInt(), oldKey = r["n_old_item_id"].asInt(), oldCsv = r["n_old_csvid"].asInt(),
              newKey = r["n_new_item_id"].asInt(), newCsv = r["n_new_csvid"].asInt(), slot = r["n_new_slot_no"].asInt(),
              fitted = r["n_new_fitted"].asInt();
    // The key must be the player's and its kind must match the one sent, so a request built on
    // outdated data is refused.
    auto own = [&](int key, int csv) {
        auto it = mmWeapons.find(key);
        return it != mmWeapons.end() && it->second.user == mnCurrent && it->second.csv == csv;
    };
    // Slot -1 means in no slot, and 0 to 4 are the places. The values are checked only when there
    // is a new weapon; otherwise they are just echoed.
    if (newKey >= 0 && (slot < -1 || slot > 4 || fitted < 0 || fitted > 1)) return Refuse();
    // Fitted means in a slot.
    if (newKey >= 0 && slot < 0 && fitted != 0) return Refuse();
    if (fitType > 0 && !own(oldKey, oldCsv)) return Refuse();
    if (newKey >= 0 && !own(newKey, newCsv)) return Refuse();
    // A blade stands in slot 0 only.
    const SFixWeapon* w = newKey >= 0 ? mFix.Weapon(newCsv) : nullptr;
    if (w && w->group == 201 && slot > 0) return Refuse();
    // Whether a slot is free can only be told after both steps, so they are tried on a copy.
    auto weapons = mmWeapons;
    // The old weapon leaves first. Replacing the one in slot 2 therefore counts a single weapon
    // there. Without this step both would be counted and the exchange refused.
    if (fitType > 0) {
        weapons[oldKey].slot = -1;
        weapons[oldKey].fitted = 0;
    }
    if (newKey >= 0) {
        weapons[newKey].slot = slot;
        weapons[newKey].fitted = fitted;
        int inSlot = 0;
        // Counts the player's weapons in the chosen slot, the new one included. Slot -1 may hold
        // any number, so it counts as 0.
        for (const auto& [key, x] : weapons) inSlot += x.user == mnCurrent && slot >= 0 && x.slot == slot;
        if (inSlot > 1) return Refuse();
    }
    mmWeapons = weapons;
    Json::Value out;
    out["b_result"] = true;
    out["n_fit_type"] = fitType;
    out["n_old_csvid"] = oldCsv;
    out["n_new_csvid"] = newCsv;
    out["n_new_slot_no"] = slot;
    out["n_new_fitted"] = fitted;
    return out;
}

// Raises a weapon or an item by one level, or straight to its highest when n_lvup_type is set. The
// price comes from the level-up rows, starting with the one for the current level.
Json::Value AccountModel::Lvup(const Json::Value& r)
{
    const int type = r["n_weapon_type"].asInt(), toMax = r["n_lvup_type"].asInt(), level = r["n_level"].asInt(),
              csv = r["n_csvid"].asInt(), key = r["n_item_id"].asInt();
    const bool item = type > 2;
    int* have = nullptr;
    if (item) {
        auto it = mmItems.find(key);
        if (it != mmItems.end() && it->second.user == mnCurrent && it->second.csv == csv) have = &it->second.level;
    } else {
        auto it = mmWeapons.find(key);
        if (it != mmWeapons.end() && it->second.user == mnCurrent && it->second.csv == csv) have = &it->second.level;
    }
    // The request must name the level the row has now. If the same request arrives twice, the
    // second no longer matches after a successful rise and is not charged again.
    if (!have || *have != level) return Refuse();
    int maxLv;
    bool gem;
    if (item) {
        const SFixItem* i = mFix.Item(csv);
        if (!i) return Refuse();
        maxLv = i->maxLv;
        // Items are always raised for gems; for weapons the table's cost type decides.
        gem = true;
    } else {
        const SFixWeapon* w = mFix.Weapon(csv);
        if (!w) return Refuse();
        maxLv = w->maxLv;
        gem = w->costType != 0;
    }
    const auto& rows = item ? mFix.itemLvup : mFix.weaponLvup;
    // As in SaveGInfo, the row count means "not found".
    size_t at = rows.size();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].key == csv && rows[i].lv == level) {
            at = i;
            break;
        }
    long long price = 0;
    int newLevel = level;
    if (toMax) {
        // Adds up the costs from the current level on until another key begins, so the rows of one
        // key must stand together in rising level order. With costs 100, 200 and 300 for levels 1
        // to 3, going to the top from level 2 costs 500, less 15 percent 425.
        for (size_t i = at; i < rows.size() && rows[i].key == csv; ++i) price += rows[i].cost;
        price = static_cast<int>(static_cast<float>(price) * 0.85f);
        newLevel = maxLv;
    } else if (level < maxLv) {
        if (at == rows.size()) return Refuse();
        price = rows[at].cost;
        newLevel = level + 1;
    }
    Account& a = mmAccounts[mnCurrent];
    int& balance = gem ? a.gem : a.money;
    if (balance < price) return Outcome(false, gem, price - balance);
    balance -= static_cast<int>(price);
    *have = newLevel;
    Json::Value out = Outcome(true, gem, balance);
    out["n_weapon_type"] = type;
    out["n_csv_id"] = csv;
    out["n_level"] = newLevel;
    return out;
}

// One line per account, star, weapon and item. The wording, the order of the fields and the
// indentation must stay the same as in DescribeStore, or equal states would compare as different.
std::string AccountModel::Describe() const
{
    std::ostringstream out;
    for (const auto& [id, a] : mmAccounts) {
        out << "user " << id << " ssid " << a.ssid << " money " << a.money << " gem " << a.gem << " scene " << a.scene
            << "\n";
        for (const auto& [scene, n] : a.stars) out << "  star " << scene << " " << n << "\n";
    }
    for (const auto& [key, w] : mmWeapons)
        out << "equip " << key << " user " << w.user << " csv " << w.csv << " level " << w.level << " slot " << w.slot
            << " fitted " << w.fitted << " bullets " << w.bullets << "\n";
    for (const auto& [key, i] : mmItems)
        out << "item " << key << " user " << i.user << " csv " << i.csv << " level " << i.level << " num " << i.num
            << "\n";
    return out.str();
}

// Reads the same facts from the store's tables. A field added to Describe needs its column here
// too.
std::string AccountModel::DescribeStore(const std::string& path)
{
    StoreReader r(path);
    std::ostringstream out;
    // The rows are sorted by key because the result is compared as text; without an order the
    // database may return them in any sequence.
    for (auto& u : r.Rows("select * from qr_user order by user_id")) {
        out << "user " << u["user_id"] << " ssid " << u["ssid"] << " money " << u["money"] << " gem " << u["gem"]
            << " scene " << u["scene_id"] << "\n";
        for (auto& s :
             r.Rows("select * from qr_star where user_id=" + std::to_string(u["user_id"]) + " order by scene_id"))
            out << "  star " << s["scene_id"] << " " << s["star_num"] << "\n";
    }
    for (auto& w : r.Rows("select * from qr_equip order by equip_id"))
        out << "equip " << w["equip_id"] << " user " << w["user_id"] << " csv " << w["csv_id"] << " level "
            << w["level"] << " slot " << w["slotNo"] << " fitted " << w["fitted"] << " bullets " << w["bullet_num"]
            << "\n";
    for (auto& i : r.Rows("select * from qr_item order by item_id"))
        out << "item " << i["item_id"] << " user " << i["user_id"] << " csv " << i["csv_id"] << " level " << i["level"]
            << " num " << i["num"] << "\n";
    return out.str();
}

// Makes the next request from the generator and the model's present rows and returns its type with
// its fields. It changes nothing itself, so the same generator state on the same rows gives the
// same request.
std::pair<int, Json::Value> AccountModel::RandomRequest(std::mt19937& rng) const
{
    // A number from 0 to n - 1; n must be above 0. The output of mt19937 is fixed by the standard,
    // so a seed repeats its sequence everywhere, which the standard distributions do not promise.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Json::Value r(Json::objectValue);
    // Keys of the current player's rows, and now and then anyone's.
    std::vector<int> weapons, items;
    // One request in ten may use any player's keys, which exercises the ownership checks.
    const bool anyone = pick(10) == 0;
    for (const auto& [key, w] : mmWeapons)
        if (anyone || w.user == mnCurrent) weapons.push_back(key);
    for (const auto& [key, i] : mmItems)
        if (anyone || i.user == mnCurrent) items.push_back(key);
    const bool odd = pick(12) == 0; // a value out of range
    int type = pick(100);
    // The draw picks the first threshold above it: 50 is under 62, so it buys. In percent this
    // gives 4 logins, 16 saved games, 12 bills, 12 unlocks, 18 purchases, 14 fits, 18 level-ups
    // and 6 revivals.
    type = type < 4    ? NETP_LOGIN
           : type < 20 ? NETP_SAVEGINFO
           : type < 32 ? NETP_SAVEBILL
           : type < 44 ? NETP_WEAPONUNLOCK
           : type < 62 ? NETP_BUYBULLET
           : type < 76 ? NETP_WEAPONFIT
           : type < 94 ? NETP_WEAPONLVUP
                       : NETP_REVIVAL;
    switch (type) {
    // Only the three ids 40 to 42, so later logins return to accounts that already have a history.
    case NETP_LOGIN: r["n_ss_id"] = 40 + pick(3); break;
    case NETP_SAVEGINFO: {
        r["n_user_id"] = mnCurrent;
        r["n_money"] = odd ? -pick(50) - 1 : pick(300);
        r["n_scene_id"] = pick(8) == 0 ? 555 : mFix.scenes[pick(static_cast<int>(mFix.scenes.size()))].id;
        // The odd range runs from -1 to 4, so some of these values are still valid; the negative
        // money set above refuses the request in any case.
        r["n_star_num"] = odd ? pick(6) - 1 : 1 + pick(3);
        int n = pick(3);
        // The count is sent even when there are no weapons to list, so it can be larger than the
        // array.
        r["n_equip_num"] = n;
        for (int i = 0; i < n && !weapons.empty(); ++i) {
            Json::Value e;
            e["n_equip_id"] = weapons[pick(static_cast<int>(weapons.size()))];
            e["n_fitted"] = pick(2);
            e["n_bullet_num"] = pick(200);
            r["v_equip_data"].append(e);
        }
        if (!items.empty() && pick(2)) {
            r["n_item_num"] = 1;
            r["v_item_data"][0]["n_item_id"] = items[pick(static_cast<int>(items.size()))];
            r["v_item_data"][0]["n_num"] = pick(9);
        }
        break;
    }
    case NETP_SAVEBILL:
        r["b_gem"] = pick(2) == 0;
        r["b_ret_val"] = pick(4) != 0;
        r["b_gift"] = pick(3) == 0;
        // Mostly what the shop sends with a gift: one of its coin packs and its one weapon.
        r["n_money"] = odd ? -1 : pick(2) ? mFix.coinPacks[pick(static_cast<int>(mFix.coinPacks.size()))] : pick(400);
        // One bill in ten names 999, about 45 percent name the gift weapon 14, and the rest any
        // weapon of the table.
        r["n_weapon_id"] = pick(10) == 0  ? 999
                           : pick(2) == 0 ? 14
                                          : mFix.weapons[pick(static_cast<int>(mFix.weapons.size()))].id;
        break;
    case NETP_WEAPONUNLOCK: r["n_recno"] = odd ? 0 : 1 + pick(static_cast<int>(mFix.weapons.size())); break;
    case NETP_BUYBULLET: {
        const bool item = pick(3) == 0;
        const auto& keys = item ? items : weapons;
        // Matches the split in Buy and Lvup: 3 is an item, 0 to 2 are weapons.
        r["n_weapon_type"] = item ? 3 : pick(3);
        int key = keys.empty() ? 1 : keys[pick(static_cast<int>(keys.size()))];
        r["n_item_id"] = key;
        int csv =
            item ? (mmItems.count(key) ? mmItems.at(key).csv : 1) : (mmWeapons.count(key) ? mmWeapons.at(key).csv : 1);
        // Looks up the row of the kind the chosen key has, counted from 1, so that key and row
        // agree and most purchases get past the check in Buy.
        int recno = 1;
        if (item) {
            for (size_t i = 0; i < mFix.items.size(); ++i)
                if (mFix.items[i].id == csv) recno = static_cast<int>(i) + 1;
        } else {
            for (size_t i = 0; i < mFix.weapons.size(); ++i)
                if (mFix.weapons[i].id == csv) recno = static_cast<int>(i) + 1;
        }
        // One in fifteen sends a different row: 1 becomes 2, 2 becomes 3, and 3 becomes 1. The
        // result never equals the right row, so key and kind disagree.
        r["n_recno"] = pick(15) == 0 ? recno % 3 + 1 : recno;
        // Ten at once reaches the discount and, more often, the limit; the odd values -2 to 0 are
        // all refused.
        r["n_get_num"] = odd ? -pick(3) : (pick(2) ? 1 : 10);
        break;
    }
    case NETP_WEAPONFIT: {
        auto any = [&]() { return weapons.empty() ? 1 : weapons[pick(static_cast<int>(weapons.size()))]; };
        // The kind is looked up for the key, so a request with the player's own keys passes the
        // ownership test and reaches the slot rules.
        auto csvOf = [&](int key) { return mmWeapons.count(key) ? mmWeapons.at(key).csv : 0; };
        const int fitType = pick(3);
        int oldKey = any(), newKey = pick(6) == 0 ? -1 : any();
        r["n_fit_type"] = fitType;
        r["n_old_item_id"] = oldKey;
        r["n_old_csvid"] = csvOf(oldKey);
        r["n_new_item_id"] = newKey;
        r["n_new_csvid"] = newKey >= 0 ? csvOf(newKey) : 0;
        // 5 is one past the last slot; otherwise all values from -1 to 4 occur.
        r["n_new_slot_no"] = odd ? 5 : pick(6) - 1;
        r["n_new_fitted"] = pick(2);
        break;
    }
    case NETP_WEAPONLVUP: {
        const bool item = pick(3) == 0;
        const auto& keys = item ? items : weapons;
        int key = keys.empty() ? 1 : keys[pick(static_cast<int>(keys.size()))];
        int csv = 1, level = 1;
        if (item && mmItems.count(key)) csv = mmItems.at(key).csv, level = mmItems.at(key).level;
        if (!item && mmWeapons.count(key)) csv = mmWeapons.at(key).csv, level = mmWeapons.at(key).level;
        r["n_weapon_type"] = item ? 3 : pick(3);
        r["n_lvup_type"] = pick(4) == 0 ? 1 : 0;
        // The odd level is one too high and stands for a request that no longer matches the row.
        r["n_level"] = odd ? level + 1 : level;
        r["n_csvid"] = csv;
        r["n_item_id"] = key;
        break;
    }
    // A revival has no fields of its own and goes out as an empty object.
    default: break;
    }
    return {type, r};
}
