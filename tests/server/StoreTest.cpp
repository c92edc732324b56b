// The connection and query tables over a scratch database.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "ServerHarness.h"
#include "SqlliteDBase.h"
#include "SqlliteTable.h"

namespace {

// Runs the static connection functions and the query tables they open against a real scratch
// database. For each test, SetUp builds table t with two rows through a plain SQLite handle,
// closes it and only then connects the code under test to the same path. The connection is shared
// static state, so TearDown has to drop it before the next test connects. The temporary folder
// goes later, with the fixture object, when the store is already closed.
class Store : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = mDir.File("s.db");
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db,
                     "create table t (id integer primary key, v integer, s integer);"
                     "insert into t (v) values (10); insert into t (v) values (20);",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ASSERT_TRUE(CSqlliteDBase::Connect(path.c_str()));
    }
    void TearDown() override { CSqlliteDBase::DisConnect(); }
    TempDir mDir;
};

TEST_F(Store, QueryTablesWalkLikeEveryTable)
{
    CSqlliteTable* t = CSqlliteDBase::OpenTable("select * from t where v>=? order by id", {10});
    ASSERT_TRUE(t->IsOk());
    EXPECT_EQ(t->mnRowCount, 2);
    EXPECT_EQ(t->mnColCount, 3);
    EXPECT_EQ(t->mnCurRow, 1);
    CField* a = t->FieldByName("v");
    EXPECT_EQ(a->AsInt(), 10);
    EXPECT_EQ(t->FieldByName("id"), a); // one field object, holding the latest value
    EXPECT_EQ(a->AsInt(), 1);
    EXPECT_EQ(t->FieldByName("nope"), nullptr);
    t->Location("v", 20); // rows are chosen in the SQL: no move
    EXPECT_EQ(t->mnCurRow, 1);
    t->Next();
    t->Next();
    t->Next();
    // Two rows end at position 3. The third Next leaves it there instead of counting on to 4, and
    // fields read as null past the end.
    EXPECT_EQ(t->mnCurRow, 3);
    EXPECT_EQ(t->FieldByName("v"), nullptr);
    t->Close();

    t = CSqlliteDBase::OpenTable("select * from t where v=?", {99});
    EXPECT_TRUE(t->IsOk());
    // With no match the row count is 0 while the cursor still starts at 1, so a loop running while
    // row <= count never enters.
    EXPECT_LT(t->mnRowCount, t->mnCurRow);
    t->Close();

    // An aggregate over no rows reads by its alias, without text.
    t = CSqlliteDBase::OpenTable("select Max(s) as MaxS from t where v=?", {99});
    ASSERT_EQ(t->mnRowCount, 1);
    ASSERT_NE(t->FieldByName("MaxS"), nullptr);
    EXPECT_EQ(t->FieldByName("MaxS")->mpData, nullptr);
    t->Close();
}

TEST_F(Store, RejectedStatementsReadAsEmptyAndReportFailure)
{
    CSqlliteTable* t = CSqlliteDBase::OpenTable("select * from missing");
    EXPECT_FALSE(t->IsOk());
    EXPECT_EQ(t->mnRowCount, 0);
    EXPECT_EQ(t->FieldByName("v"), nullptr);
    t->Close();
    EXPECT_FALSE(CSqlliteDBase::ExecSql("update missing set v=1"));
    EXPECT_NE(CSqlliteDBase::LastError().find("missing"), std::string::npos);
    // A value can only ever be a value.
    EXPECT_FALSE(CSqlliteDBase::ExecSql("update t set v=? where id=?", {1}));
    // If the second statement ran, the table would be gone and the select below could not count
    // two rows.
    EXPECT_FALSE(CSqlliteDBase::ExecSql("update t set v=1; drop table t"));
    CSqlliteTable* all = CSqlliteDBase::OpenTable("select * from t");
    EXPECT_EQ(all->mnRowCount, 2);
    all->Close();
}

TEST_F(Store, StatementsOverTheLimitAreRefusedNotCut)
{
    // Cut at 511 characters this would update every row.
    std::string sql = "update t set v=0 where 1";
    // Pads the text to exactly the limit, so a cut there would leave "where 1" and lose the id
    // condition added next.
    sql += std::string(CSqlliteDBase::kMaxStatement - sql.size(), ' ');
    sql += " and id=99";
    ASSERT_GT(sql.size(), CSqlliteDBase::kMaxStatement);
    EXPECT_FALSE(CSqlliteDBase::ExecSql(sql.c_str()));
    CSqlliteTable* t = CSqlliteDBase::OpenTable("select count(*) as n from t where v=0");
    EXPECT_EQ(t->FieldByName("n")->AsInt(), 0);
    t->Close();
}

TEST_F(Store, ARolledBackTransactionLeavesNothing)
{
    ASSERT_TRUE(CSqlliteDBase::Begin());
    ASSERT_TRUE(CSqlliteDBase::ExecSql("update t set v=?", {5}));
    CSqlliteDBase::Rollback();
    CSqlliteTable* t = CSqlliteDBase::OpenTable("select sum(v) as n from t");
    // The untouched rows give 10 + 20 = 30; a surviving update would give 5 + 5 = 10.
    EXPECT_EQ(t->FieldByName("n")->AsInt(), 30);
    t->Close();
    ASSERT_TRUE(CSqlliteDBase::Begin()); // the next one starts cleanly
    ASSERT_TRUE(CSqlliteDBase::Commit());
}

} // namespace
