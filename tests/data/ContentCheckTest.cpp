#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ContentCheck.h"
#include "DataTestEnv.h"
#include "engine/base/FileUtils.h"

using namespace datatest;

namespace {

std::string Joined(const std::vector<std::string>& messages)
{
    std::string all;
    for (const auto& m : messages) all += m + "\n";
    return all;
}

TEST(ContentCheck, ShippedContentPasses)
{
    std::string res = Env("QUOREL_RESOURCES");
    if (res.empty()) GTEST_SKIP() << "QUOREL_RESOURCES not set";
    qe::FileUtils::instance().setResourceRoot(res);
    auto messages = CContentCheck::CheckAll();
    EXPECT_TRUE(messages.empty()) << Joined(messages);
    EXPECT_EQ(CContentCheck::AllFiles().size(), 13u);
}

struct FaultCase {
    const char* name;
    std::string text;
    std::vector<std::string> mentions;
};

TEST(ContentCheck, FaultsAreNamedByFileRowAndColumn)
{
    const std::string head = "ID,des\r\nid,tip\r\nint,text\r\n";
    const FaultCase cases[] = {
        {"missing column", "ID,text\r\nd,d\r\nt,t\r\n1,a\r\n", {"data/help.csv", "column \"des\"", "missing"}},
        {"short row", head + "1,a\r\n2\r\n3,c\r\n", {"data/help.csv", "row 2", "line 5", "column \"des\"", "1 fields"}},
        {"long row", head + "1,a,b\r\n", {"data/help.csv", "row 1", "line 4", "3 fields", "\"des\""}},
        {"blank row", head + "1,a\r\n\r\n2,b\r\n", {"data/help.csv", "row 2", "0 fields", "column \"ID\""}},
        {"rows after a blank LF line", head + "1,a\r\n\n2,b\r\n3\r\n", {"row 3", "line 7"}},
        {"no data rows", head, {"data/help.csv", "no data rows"}},
        {"no table", "ID,des\r\n", {"data/help.csv", "no table"}},
        {"LF line ends", "ID,des\nid,tip\nint,text\n1,a\n", {"data/help.csv", "line 1", "CR LF"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string all = Joined(CContentCheck::CheckText("data/help.csv", c.text));
        ASSERT_FALSE(all.empty());
        for (const auto& m : c.mentions) EXPECT_NE(all.find(m), std::string::npos) << m << " not in: " << all;
    }
    EXPECT_TRUE(CContentCheck::CheckText("data/help.csv", head + "1,\"a, b\"\r\n").empty());
}

TEST(ContentCheck, InventoryColumnsOfEveryTable)
{
    // Every table the game reads has its inventory; spot-check columns readers rely on.
    for (const auto& file : CContentCheck::AllFiles()) EXPECT_FALSE(CContentCheck::Columns(file).empty()) << file;
    const auto& equip = CContentCheck::Columns("data/equip.csv");
    for (const char* col : {"ID", "default_cart_num", "attachment_desc", "firing_rate"})
        EXPECT_NE(std::find(equip.begin(), equip.end(), col), equip.end()) << col;
    std::string text = "ID,property_id\r\nd,d\r\nt,t\r\n1,2\r\n";
    std::string all = Joined(CContentCheck::CheckText("data/equip.csv", text));
    EXPECT_NE(all.find("column \"icon\""), std::string::npos) << all;
    EXPECT_EQ(all.find("column \"property_id\""), std::string::npos) << all;
}

TEST(ContentCheck, MissingFilesAndSubsets)
{
    TempDir dir;
    WriteScrambled(dir.path() / "data" / "help.csv", "ID,des\r\nd,d\r\nt,t\r\n1,tip\r\n");
    auto& fu = qe::FileUtils::instance();
    std::string oldRoot = fu.resourceRoot();
    fu.setResourceRoot(dir.path().string());

    EXPECT_TRUE(CContentCheck::Check({"data/help.csv"}).empty());
    auto all = CContentCheck::CheckAll();
    EXPECT_EQ(all.size(), 12u) << Joined(all);
    EXPECT_NE(Joined(all).find("data/equip.csv: file is missing"), std::string::npos) << Joined(all);
    EXPECT_EQ(Joined(all).find("data/help.csv"), std::string::npos);

    // The check unscrambles: a plain (unscrambled) file is not a table.
    WriteFile(dir.path() / "data" / "help.csv", "ID,des\r\nd,d\r\nt,t\r\n1,tip\r\n");
    EXPECT_FALSE(CContentCheck::Check({"data/help.csv"}).empty());
    fu.setResourceRoot(oldRoot);
}

TEST(ContentCheck, ExtraRulesRunOnSoundTables)
{
    int runs = 0;
    CContentCheck::AddRule("data/rule_probe.csv", [&runs](const CCSVTable& t, const std::string& file,
                                                          std::vector<std::string>& out) {
        ++runs;
        for (int r = 1; r <= t.mnRowCount; ++r)
            if (std::string(t.CellText(r, t.ColumnIndex("v"))).empty())
                out.push_back(file + ": row " + std::to_string(r) + ": column \"v\" is empty");
    });
    const std::string head = "ID,v\r\nd,d\r\nt,t\r\n";
    EXPECT_TRUE(CContentCheck::CheckText("data/rule_probe.csv", head + "1,x\r\n").empty());
    auto found = CContentCheck::CheckText("data/rule_probe.csv", head + "1,x\r\n2,\r\n");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], "data/rule_probe.csv: row 2: column \"v\" is empty");
    // A table that is already broken does not reach the rules.
    CContentCheck::CheckText("data/rule_probe.csv", head + "1\r\n");
    EXPECT_EQ(runs, 2);
    CContentCheck::CheckText("data/other.csv", head + "1,\r\n");
    EXPECT_EQ(runs, 2);
}

} // namespace
