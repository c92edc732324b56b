#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Table.h"

// The 8-byte key that scrambles the shipped data files (a build setting).
extern const unsigned char gucEnCode[8];

// Unscrambles in place: byte i is XORed with key byte i mod 8. Scrambling is the same
// operation. Returns buf.
unsigned char* DecryptData(unsigned char* buf, int len);
// The same over any size (DecryptData's length is an int): every reader of a scrambled
// file goes through this one.
void Unscramble(unsigned char* data, size_t size);

// A table over a scrambled CSV file. Line 0 is the header, lines 1 and 2 are for people
// and skipped, data rows follow. Cells hold the header first, then every data row, so the
// cell of row r and column c is r * column count + c.
class CCSVTable final : public CTable {
public:
    std::vector<std::string> mvCells;

    CCSVTable() = default;

    // fileName is resolved through the engine's file utilities. False when the file is
    // missing or unreadable (the table is then empty, as it is for a file of fewer than
    // three lines).
    bool Open(const char* fileName) override;
    // Same as Open over bytes already in memory, still scrambled; unscrambles them in place.
    bool OpenScrambled(unsigned char* data, size_t size);
    // Same as Open over plain text (up to its first NUL).
    void OpenText(const char* text, size_t size);

    void Close() override;
    CField* FieldByName(const char* column) override;
    void Location(const char* column, int value) override;
    void Location(const char* column, const char* value) override;
    void Location(const char* columnA, const char* columnB, int a, int b) override;

    // Column position, or -1 when the header does not name it.
    int ColumnIndex(const char* column) const;
    // The text of a cell, or null when the row holds no such cell (a row shorter than
    // the header, or a row outside the table).
    const char* CellText(int row, int col) const;
    // Number of fields each line brought, header first: what a row-length check needs,
    // since short and long rows are otherwise indistinguishable in the flat cells.
    const std::vector<int>& LineFieldCounts() const { return mvLineFields; }

    // The dialect's field splitter, exposed for tools and tests: one line into fields.
    static void SplitFields(const char* line, size_t len, std::vector<std::string>& out);

private:
    template <class Match>
    void SeekRow(const Match& matches);
    ~CCSVTable() = default;
    void Clear();

    std::vector<int> mvLineFields;
};
