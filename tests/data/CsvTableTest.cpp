/*
 * Pins down how table text becomes rows and fields, and how readers move through them. Most tests
 * parse a plain text through PlainTable and then work the table's one cursor, mnCurRow, which
 * Location, Next and direct assignment all move and FieldByName reads from. The scrambling tests
 * cover the step before parsing, from the key to a file opened through the shared FileUtils. The
 * last test shows that CGameInfo hands out one table per identifier, so its readers share a cursor
 * and must set it before a scan.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "DataTestEnv.h"
#include "GameInfo.h"
#include "engine/base/FileUtils.h"

using namespace datatest;

namespace {

struct SplitCase {
    const char* line;
    std::vector<std::string> fields;
};

TEST(CsvFieldSplitter, DialectCases)
{
    // Quotes count as quoting only at the start of a field. In "a"b"c" the first pair is removed
    // and the later quotes stay, giving ab"c". A field that is exactly null becomes 0, quoted or
    // not, while "Null" and " null" stay as they are, since case and spaces matter. An empty line
    // has no field at all, but a comma has one on each side, so "a," gives two.
    const SplitCase cases[] = {
        {R"(1,"a,b",null,"say ""hi"" ""x""",x)", {"1", "a,b", "0", R"(say "hi" "x")", "x"}},
        {R"("ab"cd,e)", {"abcd", "e"}},
        {"a,", {"a", ""}},
        {"", {}},
        {",", {"", ""}},
        {"a,,b", {"a", "", "b"}},
        {R"("open,to the end)", {"open,to the end"}},
        {R"("null")", {"0"}},
        {"nullx,Null, null", {"nullx", "Null", " null"}},
        {R"("")", {""}},
        {R"("""")", {"\""}},
        {R"("a"b"c",d)", {"ab\"c\"", "d"}},
        {" 1 , 2 ", {" 1 ", " 2 "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> out;
        CCSVTable::SplitFields(c.line, std::strlen(c.line), out);
        EXPECT_EQ(out, c.fields);
    }
}

TEST(CsvTable, CrLfFileHasItsRowsWithoutTrailingCr)
{
    PlainTable t("ID,name\r\nkey,text\r\nint,text\r\n1,one\r\n2,two\r\n3,three\r\n");
    EXPECT_EQ(t->mnColCount, 2);
    EXPECT_EQ(t->mnRowCount, 3);
    // Opening a table with rows leaves the cursor on the first one.
    EXPECT_EQ(t->mnCurRow, 1);
    std::vector<std::string> names;
    // The usual scan: Next steps past the last row to mnRowCount + 1, which ends the loop.
    for (t->mnCurRow = 1; t->mnCurRow <= t->mnRowCount; t->Next()) names.push_back(FieldText(t.get(), "name"));
    EXPECT_EQ(names, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(CsvTable, LfOnlyFileLosesTheLastCharacterOfEveryLineButTheLast)
{
    // The parser takes the last character before each LF to be a CR and drops it, so "name" turns
    // into "nam" and "one" into "on". The last line has no LF and keeps its text.
    PlainTable t("ID,name\nkey,text\nint,text\n1,one\n2,two\n3,three");
    EXPECT_EQ(t->mnRowCount, 3);
    EXPECT_EQ(t->ColumnIndex("nam"), 1);
    // Column indexes start at 0, and -1 stands for a name that is not in the header.
    EXPECT_EQ(t->ColumnIndex("name"), -1);
    std::vector<std::string> names;
    for (t->mnCurRow = 1; t->mnCurRow <= t->mnRowCount; t->Next()) names.push_back(FieldText(t.get(), "nam"));
    EXPECT_EQ(names, (std::vector<std::string>{"on", "tw", "three"}));
}

struct ShapeCase {
    const char* name;
    std::string text;
    int cols, rows;
};

TEST(CsvTable, LineSplittingShapes)
{
    // Fewer than three lines give no table, not even columns. Runs of LF count as one line end,
    // but a line holding just a CR is a row, which makes three rows of two. The text with a NUL is
    // given its length of 27, as a plain literal would end at the NUL; it is split after \0 so
    // that the 2 is not read as part of the escape.
    const ShapeCase cases[] = {
        {"empty", "", 0, 0},
        {"two lines only", "ID,a\r\nx,y\r\n", 0, 0},
        {"header and people lines, no rows", "ID,a\r\nd,d\r\nt,t\r\n", 2, 0},
        {"runs of LF vanish", "\n\nID,a\r\n\n\nd,d\r\nt,t\r\n\n1,x\r\n\n", 2, 1},
        {"a CR-only line is a row", "ID,a\r\nd,d\r\nt,t\r\n1,x\r\n\r\n2,y\r\n", 2, 3},
        {"NUL ends the text",
         std::string("ID,a\r\nd,d\r\nt,t\r\n1,x\r\n\0"
                     "2,y\r\n",
                     27),
         2, 1},
        {"last line without end", "ID,a\r\nd,d\r\nt,t\r\n1,x", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlainTable t(c.text);
        EXPECT_EQ(t->mnColCount, c.cols);
        EXPECT_EQ(t->mnRowCount, c.rows);
    }
}

TEST(CsvTable, EmptyTableGivesNoFields)
{
    // A single line is too short for a table, so even the name that stands in it is unknown, and
    // the cursor stays at 0.
    PlainTable t("ID\r\n");
    EXPECT_EQ(t->FieldByName("ID"), nullptr);
    t->Location("ID", 1);
    EXPECT_EQ(t->mnCurRow, 0);
}

TEST(CsvTable, DuplicateHeaderNameAndUnknownColumn)
{
    PlainTable t("ID,v,v\r\nd,d,d\r\nt,t,t\r\n1,first,second\r\n");
    // With two columns of the same name, the left one is found.
    EXPECT_EQ(FieldText(t.get(), "v"), "first");
    EXPECT_EQ(t->FieldByName("w"), nullptr);
    // The value "first" does occur, but under "v". An unknown column leaves the cursor where it
    // was, unlike a value that is not found, which moves it past the last row.
    t->Location("w", "first");
    EXPECT_EQ(t->mnCurRow, 1);
}

TEST(CsvTable, ShortRowShiftsLaterRowsAndNeverReadsOutside)
{
    // The table keeps the flat cell layout: a short row shifts what follows.
    PlainTable t("ID,a\r\nd,d\r\nt,t\r\n1\r\n2,x\r\n");
    ASSERT_EQ(t->mnRowCount, 2);
    t->mnCurRow = 1;
    // The cells lie one after another as ID, a, 1, 2, x, and a row is found by counting in steps
    // of two. Row 1 is then "1","2" and row 2 starts at "x".
    EXPECT_EQ(FieldText(t.get(), "a"), "2");
    t->mnCurRow = 2;
    EXPECT_EQ(FieldText(t.get(), "a"), "");
    t->mnCurRow = 3;
    // A cell beyond the end of the list reads as empty text, even for a row that does not exist.
    EXPECT_EQ(FieldText(t.get(), "ID"), "");
}

TEST(CsvTable, AWideHeaderOverManyShortRowsCostsOnlyWhatTheRowsHold)
{
    // A damaged file: 20000 columns named, then 200000 one-field rows. Space for every
    // row at the header's width would be some hundred gigabytes.
    std::string text(19999, ',');
    text += "\r\nd\r\nt\r\n";
    for (int i = 0; i < 200000; ++i) text += "7\r\n";
    PlainTable t(text);
    EXPECT_EQ(t->mnColCount, 20000);
    EXPECT_EQ(t->mnRowCount, 200000);
    // The cells held are the header's 20000 and one for each row. Padding every row to the
    // header's width would take 4000000000.
    EXPECT_EQ(t->mvCells.size(), 20000u + 200000u);
}

struct CursorCase {
    int start;
    int value;
    int expected;
};

// Rows 2 to 4 share the value 5, so the start decides which is found. From row 4 the search stays
// on 4, as the current row is looked at first; from row 5 it wraps round to 2. The value 7 is
// nowhere and leaves the cursor at 6, one past the five rows.
TEST(CsvTable, LocationSearchesFromTheCursorThenWraps)
{
    PlainTable t("ID,n\r\nd,d\r\nt,t\r\n1,a\r\n5,b\r\n5,c\r\n5,d\r\n9,e\r\n");
    const CursorCase cases[] = {
        {4, 5, 4}, {5, 5, 2}, {1, 7, 6}, {6, 1, 1}, {3, 1, 1}, {1, 9, 5}, {2, 5, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " value " << c.value);
        t->mnCurRow = c.start;
        t->Location("ID", c.value);
        EXPECT_EQ(t->mnCurRow, c.expected);
        // The search by number has moved the cursor, so it is set back for the search by text to
        // start from the same row.
        t->mnCurRow = c.start;
        t->Location("ID", std::to_string(c.value).c_str());
        EXPECT_EQ(t->mnCurRow, c.expected);
    }
    t->mnCurRow = 1;
    t->Location("ID", 7);
    t->Next();
    // Next does not go further than one past the last row, so the end test of a scan holds after a
    // miss too.
    EXPECT_EQ(t->mnCurRow, t->mnRowCount + 1);
    // Text comparison is exact.
    t->mnCurRow = 1;
    t->Location("n", "B");
    EXPECT_EQ(t->mnCurRow, 6);
}

TEST(CsvTable, TwoColumnLocation)
{
    PlainTable t("equip_id,lv,v\r\nd,d,d\r\nt,t,t\r\n1,1,a\r\n1,2,b\r\n2,1,c\r\n2,2,d\r\n");
    struct Case {
        // Both columns must match in the same row. For 2 and 3 starting at row 3, the first
        // matches in rows 3 and 4 but the second in neither, so the result is 5, one past the four
        // rows.
        int start, a, b, expected;
    } cases[] = {{1, 2, 1, 3}, {4, 1, 1, 1}, {2, 1, 2, 2}, {1, 3, 1, 5}, {3, 2, 3, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ": " << c.a << "," << c.b);
        t->mnCurRow = c.start;
        t->Location("equip_id", "lv", c.a, c.b);
        EXPECT_EQ(t->mnCurRow, c.expected);
    }
    t->mnCurRow = 2;
    // Row 3 holds the values 2 and 1, but "level" is no column, so the cursor stays at 2.
    t->Location("equip_id", "level", 2, 1);
    EXPECT_EQ(t->mnCurRow, 2);
}

TEST(Scrambling, KeyComesFromTheBuildSettingAndTheOperationIsItsOwnInverse)
{
    const char* hex = QUOREL_SCRAMBLE_KEY;
    // Two hex digits make one byte, so the setting must hold at least 16 digits for the eight
    // bytes.
    for (int i = 0; i < 8; ++i) {
        unsigned byte = std::stoul(std::string(hex + 2 * i, 2), nullptr, 16);
        EXPECT_EQ(gucEnCode[i], byte) << "key byte " << i;
    }
    // At 29 characters the text is longer than the key and no multiple of it, so the key repeats
    // three times and then breaks off after five bytes.
    std::string plain = "ID,name\r\n0123456789abcdefghij";
    std::string buf = plain;
    auto* p = reinterpret_cast<unsigned char*>(buf.data());
    EXPECT_EQ(DecryptData(p, static_cast<int>(buf.size())), p);
    for (size_t i = 0; i < buf.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(buf[i]), static_cast<unsigned char>(plain[i]) ^ gucEnCode[i % 8]) << i;
    // XOR with the same bytes a second time gives back the text, which is why one function serves
    // for both directions.
    DecryptData(p, static_cast<int>(buf.size()));
    EXPECT_EQ(buf, plain);
}

TEST(Scrambling, ShippedTablesAreTheirSourcesScrambled)
{
    std::string res = Env("QUOREL_RESOURCES"), src = Env("QUOREL_SOURCE");
    if (res.empty() || src.empty()) GTEST_SKIP() << "QUOREL_RESOURCES / QUOREL_SOURCE not set";
    for (const auto& entry : fs::directory_iterator(fs::path(src) / "content" / "data")) {
        if (entry.path().extension() != ".csv") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::string shipped = ReadFile(fs::path(res) / "data" / entry.path().filename());
        // ReadFile gives an empty string for a file it cannot open, so this catches a table that
        // was not shipped.
        ASSERT_FALSE(shipped.empty());
        DecryptData(reinterpret_cast<unsigned char*>(shipped.data()), static_cast<int>(shipped.size()));
        EXPECT_EQ(shipped, ReadFile(entry.path()));
    }
}

TEST(CsvTable, OpenReadsAScrambledFileThroughTheFileUtilities)
{
    TempDir dir;
    WriteScrambled(dir.path() / "data" / "t.csv", "ID,name\r\nd,d\r\nt,t\r\n7,\"x,y\"\r\n");
    auto& fu = qe::FileUtils::instance();
    std::string oldRoot = fu.resourceRoot();
    fu.setResourceRoot(dir.path().string());
    CCSVTable* t = new CCSVTable();
    EXPECT_TRUE(t->Open("data/t.csv"));
    EXPECT_EQ(t->mnRowCount, 1);
    EXPECT_EQ(FieldText(t, "name"), "x,y");
    // A missing file reads as an empty table.
    EXPECT_FALSE(t->Open("data/missing.csv"));
    EXPECT_EQ(t->mnRowCount, 0);
    EXPECT_EQ(t->FieldByName("ID"), nullptr);
    t->Close();
    fu.setResourceRoot(oldRoot);
}

TEST(TableCache, OneTablePerIdentifierWithASharedCursor)
{
    std::string res = Env("QUOREL_RESOURCES");
    if (res.empty()) GTEST_SKIP() << "QUOREL_RESOURCES not set";
    qe::FileUtils::instance().setResourceRoot(res);
    CGameInfo info;
    CTable* equip = info.GetTable(CSV_EQUIP);
    ASSERT_NE(equip, nullptr);
    EXPECT_EQ(info.GetTable(CSV_EQUIP), equip);
    EXPECT_NE(info.GetTable(CSV_ITEM), equip);
    // The count itself is one past the last identifier and has no table.
    EXPECT_EQ(info.GetTable(static_cast<E_CSV_TABLE>(CSV_TABLE_COUNT)), nullptr);

    // One reader's lookup leaves the cursor anywhere; a scan starting at row 1 still sees every row.
    int scanned = 0;
    for (equip->mnCurRow = 1; equip->mnCurRow <= equip->mnRowCount; equip->Next()) ++scanned;
    equip->Location("ID", 201);
    // Makes sure that the search found its row, since a miss would leave the cursor past the end.
    ASSERT_LE(equip->mnCurRow, equip->mnRowCount);
    int again = 0;
    // Setting the cursor to 1 is what makes the scan complete; starting from where Location left
    // it would miss the rows before.
    for (equip->mnCurRow = 1; equip->mnCurRow <= equip->mnRowCount; equip->Next()) ++again;
    EXPECT_EQ(again, scanned);
    EXPECT_EQ(scanned, equip->mnRowCount);
}

} // namespace
