// Random request streams checked, reply by reply, against the reference model.
#include <gtest/gtest.h>

#include "AccountModel.h"

namespace {

// The parameter is the random seed. Each run gets its own fixture, and so a fresh store and
// server.
class Model : public ::testing::TestWithParam<unsigned>, public ServerFixture {};

TEST_P(Model, EveryReplyAndTheStoreAgreeWithTheModel)
{
    StoreReader defaults(mstrStore);
    // Read from the schema, so the model follows the script's default for gems.
    const int defaultGem =
        static_cast<int>(defaults.Value("select dflt_value from pragma_table_info('qr_user') where name='gem'"));
    AccountModel model(mFix, defaultGem);
    std::mt19937 rng(GetParam());
    int refused = 0, paid = 0;
    for (int i = 0; i < 3000; ++i) {
        auto [type, request] = model.RandomRequest(rng);
        Json::Value expected = model.Apply(type, request);
        Json::Value actual = Send(type, request);
        // Compared as text, so a difference in a number's form fails as well as one in its value.
        ASSERT_EQ(Compact(expected), Compact(actual))
            << "request " << i << " of type " << type << ": " << Compact(request);
        // A null reply counts as neither paid nor refused.
        if (actual.isObject()) {
            (actual["b_result"].asBool() ? paid : refused)++;
        }
        if (const AccountModel::Account* a = model.Current()) {
            ASSERT_GE(a->money, 0);
            ASSERT_GE(a->gem, 0);
        }
        // The whole store is compared after requests 499, 999 and so on, which finds a drift that
        // no reply has shown.
        if (i % 500 == 499) {
            ASSERT_EQ(model.Describe(), AccountModel::DescribeStore(mstrStore)) << "after request " << i;
        }
    }
    EXPECT_EQ(model.Describe(), AccountModel::DescribeStore(mstrStore));
    // Each scene's star prizes were paid at most once in all.
    for (const SFixScene& s : mFix.scenes) {
        // Adds up the prizes between underscores: "5_10_20" gives 35, the most one user may get
        // from that scene.
        int all = 0;
        for (const char* p = s.prizeGem.c_str(); *p;) {
            all += std::atoi(p);
            while (*p && *p != '_') ++p;
            if (*p) ++p;
        }
        for (const auto& [key, gems] : model.mmPrizePaid)
            if (key.second == s.id) {
                EXPECT_LE(gems, all) << "user " << key.first << ", scene " << s.id;
            }
    }
    // The stream exercised both outcomes.
    EXPECT_GT(paid, 500);
    EXPECT_GT(refused, 100);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Model, ::testing::Values(1u, 2u, 3u));

} // namespace
