#include "CSVTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/base/FileUtils.h"

namespace {

constexpr int HexDigit(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

constexpr bool ValidKey(const char* text)
{
    for (int i = 0; i < 16; ++i)
        if (HexDigit(text[i]) < 0) return false;
    return text[16] == '\0';
}

static_assert(ValidKey(QUOREL_SCRAMBLE_KEY), "QUOREL_SCRAMBLE_KEY must be 16 hex digits");

constexpr unsigned char KeyByte(int i)
{
    return static_cast<unsigned char>(HexDigit(QUOREL_SCRAMBLE_KEY[2 * i]) * 16 +
                                      HexDigit(QUOREL_SCRAMBLE_KEY[2 * i + 1]));
}

// A field that is the word null reads as 0.
void AppendField(std::vector<std::string>& out, std::string&& field)
{
    if (field == "null") field = "0";
    out.push_back(std::move(field));
}

} // namespace

const unsigned char gucEnCode[8] = {KeyByte(0), KeyByte(1), KeyByte(2), KeyByte(3),
                                    KeyByte(4), KeyByte(5), KeyByte(6), KeyByte(7)};

unsigned char* DecryptData(unsigned char* buf, int len)
{
    if (!buf) return buf;
    for (int i = 0; i < len; ++i) buf[i] ^= gucEnCode[i & 7];
    return buf;
}

void Unscramble(unsigned char* data, size_t size)
{
    // Chunks start at multiples of 8, so the key stays in step across them.
    constexpr size_t kChunk = size_t(1) << 30;
    for (size_t done = 0; done < size; done += kChunk)
        DecryptData(data + done, static_cast<int>(std::min(kChunk, size - done)));
}

void CCSVTable::SplitFields(const char* line, size_t len, std::vector<std::string>& out)
{
    if (len == 0) return;
    size_t pos = 0;
    for (;;) {
        std::string field;
        bool atEnd = false;
        // After a trailing comma pos == len: that last field is empty and plain.
        if (pos < len && line[pos] == '"') {
            size_t i = pos + 1;
            bool closed = false;
            while (i < len) {
                if (line[i] == '"') {
                    if (i + 1 < len && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                field += line[i++];
            }
            if (!closed) {
                atEnd = true;
                pos = len;
            } else {
                // Whatever follows the closing quote up to the comma joins the value.
                const void* comma = std::memchr(line + i, ',', len - i);
                size_t stop = comma ? static_cast<size_t>(static_cast<const char*>(comma) - line) : len;
                field.append(line + i, stop - i);
                atEnd = stop == len;
                pos = stop + 1;
            }
        } else {
            const void* comma = std::memchr(line + pos, ',', len - pos);
            size_t stop = comma ? static_cast<size_t>(static_cast<const char*>(comma) - line) : len;
            field.assign(line + pos, stop - pos);
            atEnd = stop == len;
            pos = stop + 1;
        }
        AppendField(out, std::move(field));
        if (atEnd) return;
    }
}

void CCSVTable::Clear()
{
    mvCells.clear();
    mvLineFields.clear();
    mmColumns.clear();
    mnColCount = 0;
    mnRowCount = 0;
    mnCurRow = 0;
    mField.mpData = nullptr;
}

void CCSVTable::OpenText(const char* text, size_t size)
{
    Clear();
    if (!text || size == 0) return;
    const void* nul = std::memchr(text, '\0', size);
    if (nul) size = static_cast<size_t>(static_cast<const char*>(nul) - text);

    // Lines at LF; the character in front of each LF (the CR of a CR LF end) is dropped,
    // runs of LF are skipped, and a last line without an end is taken whole.
    struct Piece {
        size_t begin, len;
    };
    std::vector<Piece> lines;
    size_t pos = 0;
    while (pos < size && text[pos] == '\n') ++pos;
    while (pos < size) {
        const void* lf = std::memchr(text + pos, '\n', size - pos);
        if (!lf) {
            lines.push_back({pos, size - pos});
            break;
        }
        size_t at = static_cast<size_t>(static_cast<const char*>(lf) - text);
        lines.push_back({pos, at - 1 - pos});
        pos = at + 1;
        while (pos < size && text[pos] == '\n') ++pos;
    }
    if (lines.size() < 3) return;

    SplitFields(text + lines[0].begin, lines[0].len, mvCells);
    mnColCount = static_cast<int>(mvCells.size());
    mnRowCount = static_cast<int>(lines.size()) - 3;
    mnCurRow = 1;
    mvLineFields.push_back(mnColCount);
    for (int c = 0; c < mnColCount; ++c) mmColumns.emplace(mvCells[c], c);

    // A line of n bytes holds at most n + 1 fields: a damaged file with a wide header over
    // short rows must not reserve for rows it does not have.
    const size_t wanted = static_cast<size_t>(mnColCount) * (lines.size() - 2);
    mvCells.reserve(std::min(wanted, mvCells.size() + size + lines.size()));
    for (size_t l = 3; l < lines.size(); ++l) {
        size_t before = mvCells.size();
        SplitFields(text + lines[l].begin, lines[l].len, mvCells);
        mvLineFields.push_back(static_cast<int>(mvCells.size() - before));
    }
}

bool CCSVTable::OpenScrambled(unsigned char* data, size_t size)
{
    Unscramble(data, size);
    OpenText(reinterpret_cast<const char*>(data), size);
    return true;
}

bool CCSVTable::Open(const char* fileName)
{
    Clear();
    if (!fileName) return false;
    bool ok = false;
    std::vector<unsigned char> bytes = qe::FileUtils::instance().getDataFromFile(fileName, &ok);
    if (!ok) return false;
    return OpenScrambled(bytes.data(), bytes.size());
}

void CCSVTable::Close()
{
    Clear();
    delete this;
}

int CCSVTable::ColumnIndex(const char* column) const
{
    if (!column) return -1;
    auto it = mmColumns.find(column);
    return it == mmColumns.end() ? -1 : it->second;
}

const char* CCSVTable::CellText(int row, int col) const
{
    if (row < 0 || col < 0 || col >= mnColCount) return nullptr;
    size_t index = static_cast<size_t>(row) * static_cast<size_t>(mnColCount) + static_cast<size_t>(col);
    if (index >= mvCells.size()) return nullptr;
    return mvCells[index].c_str();
}

CField* CCSVTable::FieldByName(const char* column)
{
    int col = ColumnIndex(column);
    if (col < 0) return nullptr;
    // Reading off the end of the cells (cursor past the end, or short rows before it)
    // gives an empty text rather than a read outside the table.
    const char* text = CellText(mnCurRow, col);
    mField.mpData = text ? text : "";
    return &mField;
}

// From the current row to the end, then from row 1 up to it; past the end when no row matches.
template <class Match>
void CCSVTable::SeekRow(const Match& matches)
{
    int start = mnCurRow < 1 ? 1 : mnCurRow;
    for (int r = start; r <= mnRowCount; ++r)
        if (matches(r)) {
            mnCurRow = r;
            return;
        }
    for (int r = 1; r < start && r <= mnRowCount; ++r)
        if (matches(r)) {
            mnCurRow = r;
            return;
        }
    mnCurRow = mnRowCount + 1;
}

void CCSVTable::Location(const char* column, const char* value)
{
    int col = ColumnIndex(column);
    if (col < 0 || !value) return;
    auto matches = [&](int row) {
        const char* cell = CellText(row, col);
        return std::strcmp(cell ? cell : "", value) == 0;
    };
    SeekRow(matches);
}

void CCSVTable::Location(const char* column, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    Location(column, text);
}

void CCSVTable::Location(const char* columnA, const char* columnB, int a, int b)
{
    int colA = ColumnIndex(columnA);
    int colB = ColumnIndex(columnB);
    if (colA < 0 || colB < 0) return;
    char textA[16], textB[16];
    std::snprintf(textA, sizeof textA, "%d", a);
    std::snprintf(textB, sizeof textB, "%d", b);
    auto matches = [&](int row) {
        const char* cellA = CellText(row, colA);
        const char* cellB = CellText(row, colB);
        return std::strcmp(cellA ? cellA : "", textA) == 0 && std::strcmp(cellB ? cellB : "", textB) == 0;
    };
    SeekRow(matches);
}
