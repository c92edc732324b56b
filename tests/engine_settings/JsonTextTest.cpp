// The one JSON reader of outside input: what it refuses, and that it never throws.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/JsonText.h"

namespace {

std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct ReadCase {
    const char* name;
    std::string text;
    bool comments;
    bool ok;
    const char* error; // part of the message when refused
};

class JsonRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(JsonRead, RefusesWithAReasonOrReads)
{
    const ReadCase& c = GetParam();
    qe::JsonReadOptions options;
    options.allowComments = c.comments;
    Json::Value out;
    std::string error;
    EXPECT_EQ(qe::parseJson(c.text, out, error, options), c.ok) << error;
    if (c.ok) {
        EXPECT_TRUE(error.empty());
    } else {
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_NE(error.back(), '\n');
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonRead,
    ::testing::Values(
        ReadCase{"object", "{\"a\": [1, 2, {\"b\": null}]}", false, true, ""},
        ReadCase{"at_the_limit", Nested(64), false, true, ""},
        // The library throws past its own limit; these must come back as refusals.
        ReadCase{"past_the_limit", Nested(65), false, false, "nested deeper than 64"},
        ReadCase{"settings_256", "{\"a\":" + Nested(256) + "}", false, false, "nested deeper"},
        ReadCase{"preload_1000", "{\"path\":" + Nested(1000) + "}", false, false, "nested deeper"},
        ReadCase{"brackets_in_strings", "{\"a\": \"" + std::string(500, '[') + "\\\"]\"}", false, true, ""},
        // Comments between members pass the library whatever it is told.
        ReadCase{"comment_between_members", "{\"type\": 0 /* x */, \"body\": {}}", false, false, "comment"},
        ReadCase{"comment_at_the_end", "{\"type\": 0} // x", false, false, "comment"},
        ReadCase{"comment_allowed", "{\"type\": 0 /* x */}", true, true, ""},
        ReadCase{"slash_in_string", "{\"a\": \"x/y\"}", false, true, ""},
        ReadCase{"trailing_text", "{\"a\": 1} {", false, false, ""},
        ReadCase{"duplicate_key", "{\"a\": 1, \"a\": 2}", false, false, "a"},
        ReadCase{"nan", "{\"a\": NaN}", false, false, ""},
        ReadCase{"unterminated_string", "{\"a\": \"x", false, false, ""},
        ReadCase{"backslash_at_the_end", "{\"a\": \"x\\", false, false, ""},
        // The library stops at a NUL, so what follows one would be dropped unseen.
        ReadCase{"nul_after_the_value", std::string("{\"a\": 1}\0{\"a\": 2}", 17), false, false, "NUL"},
        ReadCase{"nul_in_a_string", std::string("{\"a\": \"x\0y\"}", 12), false, false, "NUL"},
        ReadCase{"nul_alone", std::string("\0", 1), false, false, "NUL"}),
    [](const ::testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

TEST(JsonWrite, CompactIsOneLineAndIndentedEndsWithANewline)
{
    Json::Value v;
    v["b"] = 1;
    v["a"]["c"] = "x\xff";
    EXPECT_EQ(qe::writeJsonCompact(v), "{\"a\":{\"c\":\"x\xff\"},\"b\":1}");
    const std::string indented = qe::writeJsonIndented(v);
    EXPECT_EQ(indented.back(), '\n');
    Json::Value back;
    std::string error;
    ASSERT_TRUE(qe::parseJson(indented, back, error)) << error;
    EXPECT_EQ(back, v);
}

// Within a keeper a text is parsed once for all its readers; each reader's own rules still
// decide, and nothing outlives the keeper.
TEST(JsonKept, OneParseATextWhileKeptEachReadersRulesStillHold)
{
    const std::string plain = "{\"bones\": [1, 2]}";
    const std::string commented = "{\"a\": 1 /* why */}";
    qe::JsonReadOptions comments;
    comments.allowComments = true;
    std::string error;
    {
        const qe::JsonParseKeeper keep;
        const auto first = qe::parseJsonKept(plain, error, comments);
        ASSERT_TRUE(first) << error;
        const auto again = qe::parseJsonKept(plain, error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(first.get(), again.get());
        EXPECT_EQ((*again)["bones"].size(), 2u);
        {
            const qe::JsonParseKeeper inner;
            EXPECT_EQ(qe::parseJsonKept(plain, error).get(), first.get());
        }
        EXPECT_EQ(qe::JsonParseKeeper::keptCount(), 1u) << "an inner keeper ending lets nothing go";
        // Parsed with comments allowed, the text is still refused to a reader that allows none.
        ASSERT_TRUE(qe::parseJsonKept(commented, error, comments)) << error;
        EXPECT_FALSE(qe::parseJsonKept(commented, error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(qe::parseJsonKept("{", error));
        EXPECT_EQ(qe::JsonParseKeeper::keptCount(), 2u) << "a refused text is not kept";
    }
    EXPECT_EQ(qe::JsonParseKeeper::keptCount(), 0u);
    const auto outside = qe::parseJsonKept(plain, error);
    ASSERT_TRUE(outside) << error;
    EXPECT_NE(outside.get(), qe::parseJsonKept(plain, error).get()) << "outside a keeper nothing is kept";
    EXPECT_EQ(qe::JsonParseKeeper::keptCount(), 0u);
}

} // namespace
