/*
 * Reads the shop's packs from a CSV table into a list indexed by offer number. Load opens the file
 * and hands the table to Read, which holds the rules and stops at the first broken one with a
 * message. Success means that each offer number was given exactly once; after a failure the list
 * may be partly filled.
 */
#include "ShopOffers.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "CSVTable.h"

namespace {

const char* const kOffersFile = "data/shop.csv";

// Takes the cell only if the number runs to its end: "12" gives 12, while "12x" and an empty cell
// are refused. `out` is written on success alone.
bool ParseInt(const char* text, int& out)
{
    if (!text || !*text) return false;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < INT_MIN || value > INT_MAX) return false;
    out = static_cast<int>(value);
    return true;
}

} // namespace

bool CShopOffers::Load(std::vector<SShopOffer>& offers, std::string& error)
{
    offers.assign(kOfferCount, SShopOffer{});
    // Closing the table also frees it.
    struct SClose {
        void operator()(CCSVTable* t) const { t->Close(); }
    };
    // Owns the table through SClose, so each return below closes it.
    std::unique_ptr<CCSVTable, SClose> owner(new CCSVTable());
    CCSVTable& table = *owner;
    if (!table.Open(kOffersFile)) {
        error = std::string(kOffersFile) + ": missing or unreadable";
        return false;
    }
    return Read(table, offers, error);
}

bool CShopOffers::Read(const CCSVTable& table, std::vector<SShopOffer>& offers, std::string& error)
{
    offers.assign(kOfferCount, SShopOffer{});
    std::vector<bool> seen(kOfferCount, false);
    // Columns are found by header name, so their order in the file is free.
    const int idCol = table.ColumnIndex("ID"), gemCol = table.ColumnIndex("gem"),
              amountCol = table.ColumnIndex("amount");
    if (idCol < 0 || gemCol < 0 || amountCol < 0) {
        error = std::string(kOffersFile) + ": the header must name ID, gem and amount";
        return false;
    }
    for (int row = 1; row <= table.mnRowCount; ++row) {
        int id = -1, gem = -1, amount = -1;
        if (!ParseInt(table.CellText(row, idCol), id) || id < 0 || id >= kOfferCount) {
            error = std::string(kOffersFile) + ": row " + std::to_string(row) + ": ID must be an offer number 0 to 6";
            return false;
        }
        if (!ParseInt(table.CellText(row, gemCol), gem) || (gem != 0 && gem != 1)) {
            error = std::string(kOffersFile) + ": row " + std::to_string(row) + ": gem must be 0 (coins) or 1 (gems)";
            return false;
        }
        if (!ParseInt(table.CellText(row, amountCol), amount) || amount < 1) {
            error = std::string(kOffersFile) + ": row " + std::to_string(row) + ": amount must be a positive number";
            return false;
        }
        // Rows may come in any order; a repeated number is refused rather than letting the later
        // row win.
        if (seen[id]) {
            error = std::string(kOffersFile) + ": offer " + std::to_string(id) + " is given twice";
            return false;
        }
        seen[id] = true;
        offers[id] = SShopOffer{gem != 0, amount};
    }
    // Range and repeats were checked above, so a number not seen here is one the file leaves out.
    for (int id = 0; id < kOfferCount; ++id) {
        if (!seen[id]) {
            error = std::string(kOffersFile) + ": offer " + std::to_string(id) + " is missing";
            return false;
        }
    }
    return true;
}
