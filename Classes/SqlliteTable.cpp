/*
 * Copies a query's whole result into memory as text, so that the statement can be reset before
 * anyone reads the rows. Open fills the cells and the map of column names, and FieldByName then
 * looks up one cell of the current row.
 */
#include "SqlliteTable.h"

#include <sqlite3.h>

#include "SqlliteDBase.h"

bool CSqlliteTable::Open(const char* sql)
{
    std::string error; // the interface has no room for it
    sqlite3_stmt* statement = CSqlliteDBase::Prepare(sql, {}, error);
    if (!statement) {
        Clear();
        return false;
    }
    return Open(statement, error);
}

bool CSqlliteTable::Open(sqlite3_stmt* statement, std::string& error)
{
    Clear();
    if (!statement) return false;
    const int columns = sqlite3_column_count(statement);
    for (int c = 0; c < columns; ++c) {
        const char* name = sqlite3_column_name(statement, c);
        mvCells.emplace_back(name ? name : "");
        mvNull.push_back(0);
    }
    int rows = 0;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            const unsigned char* text = sqlite3_column_text(statement, c);
            mvCells.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            // NULL and an empty string are both stored as "", so this flag keeps them apart.
            mvNull.push_back(text ? 0 : 1);
        }
        ++rows;
    }
    CSqlliteDBase::Finish(statement, rc, error);
    // A failure part way also drops the rows already read, so a partial result is not seen.
    if (rc != SQLITE_DONE) {
        Clear();
        return false;
    }
    mnColCount = columns;
    mnRowCount = rows;
    for (int c = 0; c < columns; ++c) mmColumns.emplace(mvCells[c], c); // first name wins
    mbOk = true;
    return true;
}

void CSqlliteTable::Clear()
{
    mvCells.clear();
    mvNull.clear();
    mmColumns.clear();
    mnColCount = 0;
    mnRowCount = 0;
    // Row 0 holds the names, so the first data row is 1.
    mnCurRow = 1;
    // The field points into mvCells, so it must not outlive them.
    mField.mpData = nullptr;
    mbOk = false;
}

void CSqlliteTable::Close() { delete this; }

CField* CSqlliteTable::FieldByName(const char* column)
{
    if (!column || mnCurRow < 1 || mnCurRow > mnRowCount) return nullptr;
    auto it = mmColumns.find(column);
    if (it == mmColumns.end()) return nullptr;
    // With 3 columns, row 2 and column 1 give cell 2 x 3 + 1 = 7.
    const size_t cell = static_cast<size_t>(mnCurRow) * mnColCount + it->second;
    mField.mpData = mvNull[cell] ? nullptr : mvCells[cell].c_str();
    // The same field object is returned each time, so the next lookup changes what an earlier
    // result shows.
    return &mField;
}
