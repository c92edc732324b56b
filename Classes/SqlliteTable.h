#pragma once

#include <string>
#include <vector>

#include "Table.h"

struct sqlite3;
struct sqlite3_stmt;

// A CTable over the whole result of one query, held in memory. Rows are chosen in the
// SQL, so Location does nothing here. Made by CSqlliteDBase::OpenTable; ended by Close().
class CSqlliteTable final : public CTable {
public:
    explicit CSqlliteTable(sqlite3* db) : mpDBase(db) {}

    // Runs a statement without parameters.
    bool Open(const char* sql) override;
    // Steps a prepared statement, already bound, to its end and keeps every row; false
    // (the table empty, the reason in `error`) when it fails.
    bool Open(sqlite3_stmt* statement, std::string& error);
    void Close() override;
    CField* FieldByName(const char* column) override;
    void Location(const char*, int) override {}
    void Location(const char*, const char*) override {}
    void Location(const char*, const char*, int, int) override {}

    // False when the statement was rejected; the table then reads as empty. Handlers
    // that must be all or nothing look at this rather than at an empty result.
    bool IsOk() const { return mbOk; }

    sqlite3* mpDBase = nullptr;

private:
    ~CSqlliteTable() = default;
    void Clear();

    // (row count + 1) x column count cells in row-major order; row 0 holds the names.
    std::vector<std::string> mvCells;
    std::vector<char> mvNull;
    bool mbOk = false;
};
