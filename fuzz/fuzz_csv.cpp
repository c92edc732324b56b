// The table reader over arbitrary bytes, as Open sees a file: unscrambling, line and field
// splitting, cursor moves and field reads, and the start-up check over the same text.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CSVTable.h"
#include "ContentCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> bytes(data, data + size);
    CCSVTable* table = new CCSVTable();
    table->OpenScrambled(bytes.data(), bytes.size());

    // Every column on every row, including past the end and on short rows.
    for (table->mnCurRow = 0; table->mnCurRow <= table->mnRowCount + 1; ++table->mnCurRow)
        for (const auto& column : table->mmColumns) {
            CField* f = table->FieldByName(column.first.c_str());
            if (f) {
                volatile int i = f->AsInt();
                volatile float x = f->AsFloat();
                volatile size_t n = std::strlen(f->AsString());
                (void)i, (void)x, (void)n;
            }
        }
    if (!table->mmColumns.empty()) {
        const std::string& first = table->mmColumns.begin()->first;
        const std::string& last = table->mmColumns.rbegin()->first;
        table->mnCurRow = 1;
        table->Location(first.c_str(), 5);
        table->Location(last.c_str(), "null");
        const char* cell = table->CellText(table->mnRowCount, 0);
        if (cell) table->Location(first.c_str(), cell);
        table->Location(first.c_str(), last.c_str(), 1, 2);
        table->Next();
    }
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    CContentCheck::CheckText("data/equip.csv", text);
    table->Close();
    return 0;
}
