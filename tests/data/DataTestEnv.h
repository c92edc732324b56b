#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CSVTable.h"

namespace datatest {

namespace fs = std::filesystem;

// A folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (fs::temp_directory_path() / "quorel_data_XXXXXX").string();
        if (mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Writes `text` scrambled with the data key, as the build ships tables.
inline void WriteScrambled(const fs::path& p, std::string text)
{
    DecryptData(reinterpret_cast<unsigned char*>(text.data()), static_cast<int>(text.size()));
    WriteFile(p, text);
}

inline std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A table parsed from plain text; closed with the object.
class PlainTable {
public:
    explicit PlainTable(const std::string& text) : table_(new CCSVTable())
    {
        table_->OpenText(text.data(), text.size());
    }
    ~PlainTable() { table_->Close(); }
    CCSVTable* operator->() const { return table_; }
    CCSVTable* get() const { return table_; }

private:
    CCSVTable* table_;
};

// The text of a column on the current row, "<none>" when the column is unknown.
inline std::string FieldText(CTable* t, const char* column)
{
    CField* f = t->FieldByName(column);
    return f ? f->AsString() : "<none>";
}

} // namespace datatest
