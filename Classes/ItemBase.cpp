/*
 * Turns one owned item record into an item object. Build finds the item's row, has the registry
 * create the class named there, reads the value for the record's level and last fills in owner,
 * record and count. It moves the current row of both tables, so a caller must not count on a row
 * it had set before.
 */
#include "ItemBase.h"

#include "BigBomb.h"
#include "GameInfo.h"
#include "IncLife.h"
#include "MedicalKit.h"
#include "Table.h"
#include "engine/base/Log.h"

const CClassRegistry<CItemBase>& CItemBase::Registry()
{
    using R = CClassRegistry<CItemBase>;
    static constexpr R::SEntry kClasses[] = {
        {"CMedicalKit", "", &R::Make<CMedicalKit>},
        {"CIncLife", "", &R::Make<CIncLife>},
        {"CBigBomb", "", &R::Make<CBigBomb>},
    };
    static constexpr R kRegistry(kClasses);
    return kRegistry;
}

CItemBase* CItemBase::Build(CActionPlayer* owner, SItemInfo* record)
{
    if (!owner || !record || !g_pGameinfo) return nullptr;
    CTable* item = g_pGameinfo->GetTable(CSV_ITEM);
    CTable* lvup = g_pGameinfo->GetTable(CSV_ITEM_LVUP);
    if (!item || !lvup) return nullptr;
    // mnRecNo counts rows from 1 and is used directly while it lies within the table; a record
    // with 0 or a number past the end is looked up by its ID instead.
    if (record->mnRecNo >= 1 && record->mnRecNo <= item->mnRowCount)
        item->mnCurRow = record->mnRecNo;
    else
        item->Location("ID", record->mnCsvId);
    if (item->IsEnd() || item->mnCurRow < 1) {
        qe::log("data/item.csv: no item with ID %d", record->mnCsvId);
        return nullptr;
    }
    CField* name = item->FieldByName("class_name");
    CItemBase* made = Registry().Create(name ? name->AsString() : "");
    if (!made) {
        qe::log("data/item.csv: item %d: class_name \"%s\" is no item class", record->mnCsvId,
                name ? name->AsString() : "");
        return nullptr;
    }
    lvup->Location("item_id", "lv", record->mnCsvId, record->mnLevel);
    // A missing level does not stop the build: it is logged, and the item is returned with mfValue
    // at its default of 0.
    if (!lvup->IsEnd() && lvup->mnCurRow >= 1 && lvup->FieldByName("value"))
        made->mfValue = float(lvup->FieldByName("value")->AsInt());
    else
        qe::log("data/item_lvup.csv: item %d has no level %d", record->mnCsvId, record->mnLevel);
    made->mpOwner = owner;
    made->mpItemInfo = record;
    // A copy taken at build time; a later change to the record's count does not reach the item by
    // itself.
    made->mnCount = record->mnCount;
    return made;
}
