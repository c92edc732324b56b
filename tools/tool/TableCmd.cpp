// table FILE: prints a scrambled table as the game reads it, the header first and then
// every data row, fields joined by a tab, one row a line.
#include <cstdio>
#include <filesystem>
#include <string>

#include "CSVTable.h"
#include "ToolCommand.h"

static int RunTable(const std::vector<std::string>& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: quorel-tool table FILE\n");
        return 2;
    }
    // FILE is a path, not a resource name: make it absolute so no search path applies.
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(args[0], ec);
    if (ec || !std::filesystem::is_regular_file(path, ec)) {
        std::fprintf(stderr, "table: %s is not a readable file\n", args[0].c_str());
        return 1;
    }
    CCSVTable* table = new CCSVTable();
    if (!table->Open(path.string().c_str())) {
        std::fprintf(stderr, "table: cannot read %s\n", args[0].c_str());
        table->Close();
        return 1;
    }
    if (table->mnColCount == 0) {
        std::fprintf(stderr, "table: %s holds no table (fewer than three lines after unscrambling)\n", args[0].c_str());
        table->Close();
        return 1;
    }
    std::string line;
    for (int row = 0; row <= table->mnRowCount; ++row) {
        line.clear();
        for (int col = 0; col < table->mnColCount; ++col) {
            if (col) line += '\t';
            // The cells as the game addresses them: row * column count + column.
            const char* cell = table->CellText(row, col);
            if (cell) line += cell;
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    table->Close();
    return std::fflush(stdout) == 0 ? 0 : 1;
}

static ToolRegistrar reg{"table", "FILE", "print a scrambled data table as the game reads it", &RunTable};
