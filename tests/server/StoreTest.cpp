// The connection and query tables over a scratch database.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "ServerHarness.h"
#include "SqlliteDBase.h"
#include "SqlliteTable.h"

namespace {

// Gives each test a fresh table t holding 10 and 20, reached through the static connection in
// CSqlliteDBase that SetUp opens and TearDown closes. The tests open query tables, read them by
// field name and close them, while failures come back as a false result and an error text. Because
// the connection is shared static state, a test must finish its tables and transactions before it
// ends.
class Store : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        const std::string path = mDir.File("s.db");
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        // Column s is never filled, so it is NULL in both rows; the integer primary key numbers
        // them 1 and 2.
        sqlite3_exec(db,
                     "create table t (id integer primary key, v integer, s integer);"
                     "insert into t (v) values (10); insert into t (v) values (20);",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ASSERT_TRUE(CSqlliteDBase::Connect(path.c_str(), error)) << error;
    }
    void TearDown() override { CSqlliteDBase::DisConnect(); }
    TempDir mDir;
};

TEST_F(Store, QueryTablesWalkLikeEveryTable)
{
    std::string error;
    CSqlliteTable* t = CSqlliteDBase::OpenTable("select * from t where v>=? order by id", {10}, error);
    ASSERT_TRUE(t->IsOk());
    EXPECT_EQ(t->mnRowCount, 2);
    EXPECT_EQ(t->mnColCount, 3);
    EXPECT_EQ(t->mnCurRow, 1);
    CField* a = t->FieldByName("v");
    // Checked before the next lookup, which puts the id, 1, into this same object.
    EXPECT_EQ(a->AsInt(), 10);
    EXPECT_EQ(t->FieldByName("id"), a); // one field object, holding the latest value
    EXPECT_EQ(a->AsInt(), 1);
    EXPECT_EQ(t->FieldByName("nope"), nullptr);
    t->Location("v", 20); // rows are chosen in the SQL: no move
    EXPECT_EQ(t->mnCurRow, 1);
    // Three steps over two rows go from 1 to 2 to 3 and then stay at 3, one past the last row,
    // where lookups give null.
    t->Next();
    t->Next();
    t->Next();
    EXPECT_EQ(t->mnCurRow, 3);
    EXPECT_EQ(t->FieldByName("v"), nullptr);
    t->Close();

    t = CSqlliteDBase::OpenTable("select * from t where v=?", {99}, error);
    EXPECT_TRUE(t->IsOk());
    // With no match the cursor already lies beyond the count, so a loop running while mnCurRow <=
    // mnRowCount makes no pass.
    EXPECT_LT(t->mnRowCount, t->mnCurRow);
    t->Close();

    // An aggregate over no rows reads by its alias, without text.
    t = CSqlliteDBase::OpenTable("select Max(s) as MaxS from t where v=?", {99}, error);
    // SQL gives an aggregate one row even when nothing matched, so the row count can't reveal an
    // empty match; the null mpData does.
    ASSERT_EQ(t->mnRowCount, 1);
    ASSERT_NE(t->FieldByName("MaxS"), nullptr);
    EXPECT_EQ(t->FieldByName("MaxS")->mpData, nullptr);
    t->Close();
}

TEST_F(Store, RejectedStatementsReadAsEmptyAndReportFailure)
{
    std::string error;
    // A failed open still hands back a table object, which has to be closed like a good one.
    CSqlliteTable* t = CSqlliteDBase::OpenTable("select * from missing", error);
    EXPECT_FALSE(t->IsOk());
    EXPECT_EQ(t->mnRowCount, 0);
    EXPECT_EQ(t->FieldByName("v"), nullptr);
    t->Close();
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(CSqlliteDBase::ExecSql("update missing set v=1", error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    // A value can only ever be a value.
    error.clear();
    EXPECT_FALSE(CSqlliteDBase::ExecSql("update t set v=? where id=?", {1}, error));
    EXPECT_NE(error.find("wrong number of values"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(CSqlliteDBase::ExecSql("update t set v=1; drop table t", error));
    EXPECT_NE(error.find("more than one statement"), std::string::npos) << error;
    CSqlliteTable* all = CSqlliteDBase::OpenTable("select * from t", error);
    EXPECT_EQ(all->mnRowCount, 2);
    all->Close();
}

TEST_F(Store, StatementsOverTheLimitAreRefusedNotCut)
{
    std::string error;
    // Cut at 511 characters this would update every row.
    std::string sql = "update t set v=0 where 1";
    // With the limit at 511, the 24 characters so far get 487 spaces, so the narrowing condition
    // starts just past the limit.
    sql += std::string(CSqlliteDBase::kMaxStatement - sql.size(), ' ');
    sql += " and id=99";
    ASSERT_GT(sql.size(), CSqlliteDBase::kMaxStatement);
    EXPECT_FALSE(CSqlliteDBase::ExecSql(sql.c_str(), error));
    EXPECT_NE(error.find("511"), std::string::npos) << error;
    CSqlliteTable* t = CSqlliteDBase::OpenTable("select count(*) as n from t where v=0", error);
    EXPECT_EQ(t->FieldByName("n")->AsInt(), 0);
    t->Close();
}

TEST_F(Store, ARolledBackTransactionLeavesNothing)
{
    std::string error;
    ASSERT_TRUE(CSqlliteDBase::Begin(error)) << error;
    ASSERT_TRUE(CSqlliteDBase::ExecSql("update t set v=?", {5}, error)) << error;
    CSqlliteDBase::Rollback();
    // 10 + 20 is 30 again; had the update stayed, the sum would be 5 + 5 = 10.
    CSqlliteTable* t = CSqlliteDBase::OpenTable("select sum(v) as n from t", error);
    EXPECT_EQ(t->FieldByName("n")->AsInt(), 30);
    t->Close();
    ASSERT_TRUE(CSqlliteDBase::Begin(error)); // the next one starts cleanly
    ASSERT_TRUE(CSqlliteDBase::Commit(error)) << error;
}

} // namespace
