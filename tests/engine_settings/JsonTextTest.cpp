// The one JSON reader of outside input: what it refuses, and that it never throws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <json/reader.h>

#include "engine/base/JsonText.h"

namespace {

// Nested(3) is "[[[]]]": the depth counts the innermost, empty array too.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct ReadCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // A std::string and not a char pointer, because some cases carry a NUL inside the text.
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
        // The library ends its own messages with a newline; the reason handed to a caller must not
        // have one.
        EXPECT_NE(error.back(), '\n');
    }
}

// Texts with a NUL give their length, as a plain literal would be cut at the NUL: 8 bytes, the NUL
// and 8 more make 17. In "settings_256" the object around the arrays adds a level, 257 in all. The
// string of 500 brackets also holds an escaped quote, so a depth count has to follow escapes to
// know where the string ends.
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

// What the library itself makes of a text, read as strictly as parseJson reads.
bool LibraryReads(const std::string& text, bool comments, Json::Value& out)
{
    Json::CharReaderBuilder builder;
    // Strict mode itself turns comments off, so the choice about comments has to be set after it.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder["collectComments"] = false;
    builder["allowComments"] = comments;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string error;
    // The library throws when nesting passes its own limit; that counts as a refusal here, as it
    // does in parseJson.
    try {
        return reader->parse(text.data(), text.data() + text.size(), &out, &error);
    } catch (const std::exception&) {
        return false;
    }
}

// The same value, and of the same type all the way down (5 and 5.0 are not the same read).
void ExpectSame(const Json::Value& a, const Json::Value& b, const std::string& where)
{
    // A failed ASSERT leaves only this call, so after a mismatch deeper down the caller goes on
    // with the next member.
    ASSERT_EQ(a.type(), b.type()) << where;
    if (a.isObject()) {
        // The names come back sorted, so the order of members in the text plays no part.
        ASSERT_EQ(a.getMemberNames(), b.getMemberNames()) << where;
        // The path grows on the way down, for example "name.bones[1]", so a failure tells which
        // value differs.
        for (const std::string& k : a.getMemberNames()) ExpectSame(a[k], b[k], where + "." + k);
    } else if (a.isArray()) {
        ASSERT_EQ(a.size(), b.size()) << where;
        for (Json::ArrayIndex i = 0; i < a.size(); ++i) ExpectSame(a[i], b[i], where + "[" + std::to_string(i) + "]");
    } else if (a.isDouble()) {
        // Exact equality on purpose: both readers must round a decimal to the same double. The
        // sign of a zero is not told apart, since -0.0 equals 0.0.
        EXPECT_EQ(a.asDouble(), b.asDouble()) << where;
    } else {
        EXPECT_EQ(a, b) << where;
    }
}

// Parses the text both ways and requires the same verdict, then the same value if it was accepted.
// A text refused for its comments is left out, because the library may let comments through even
// when told not to.
void ExpectAsTheLibrary(const std::string& text, bool comments, const std::string& name)
{
    qe::JsonReadOptions options;
    options.allowComments = comments;
    Json::Value ours, theirs;
    std::string error;
    const bool ok = qe::parseJson(text, ours, error, options);
    // Comments where none are allowed are refused before the library sees them (above).
    if (!ok && !comments && error.find("comments are not allowed") != std::string::npos) return;
    // This also fills `theirs`, which the comparison below relies on.
    ASSERT_EQ(ok, LibraryReads(text, comments, theirs)) << name << ": " << error;
    if (ok) ExpectSame(ours, theirs, name);
}

// Every text reads as the library reads it: the same refusals, the same values and types.
TEST(JsonRead, ReadsAsTheLibraryDoes)
{
    // The long integers sit around the limits where the type of a number changes:
    // 9223372036854775807 is the largest signed 64-bit value and 18446744073709551615 the largest
    // unsigned one. Other groups cover malformed numbers, stray commas, escapes, raw bytes, and
    // comments in places where a reader could lose track. These are plain literals, so none can
    // contain a NUL.
    const char* const texts[] = {
        "{}",
        "[]",
        " [ ] ",
        "{\"a\":1}",
        "{\"a\": -1, \"b\": 0, \"c\": -0}",
        "[123456789012345678]",
        "[1234567890123456789]",
        "[99999999999999999999]",
        "[9999999999999999999]",
        "[-9999999999999999999]",
        "[-9223372036854775808]",
        "[9223372036854775807]",
        "[18446744073709551615]",
        "[1.5]",
        "[-0.0]",
        "[1e3]",
        "[1E-3]",
        "[2.5e+2]",
        "[0.1, 0.2, 0.30000000000000004]",
        "[1e999]",
        "[1e-400]",
        "[0e5]",
        "[01]",
        "[1.]",
        "[.5]",
        "[-]",
        "[+1]",
        "[1e]",
        "[0x10]",
        "[1,]",
        "[,1]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{\"a\":1 \"b\":2}",
        "{\"a\":1,\"a\":2}",
        "{\"\":3}",
        "{a:1}",
        "['x']",
        "[\"tab\\tquote\\\"slash\\/back\\\\\"]",
        "[\"\\u00e9\\ud83d\\ude00\"]",
        "[\"\\x\"]",
        "[\"raw\ttab\"]",
        "[\"caf\xc3\xa9\"]",
        "[\"\xff\"]",
        "[true, false, null]",
        "[tru]",
        "[nul]",
        "[True]",
        "[NaN]",
        "[Infinity]",
        "[-Infinity]",
        "1",
        "\"x\"",
        "null",
        "",
        "   ",
        "[1] [2]",
        "[1] x",
        "[1]\n",
        "{\"a\":[{}]}}",
        "[[[[1]]]]",
        "[1 /* c */]",
        "// c\n[1]",
        "/* a */ {\"a\" /* b */ : 1}",
        "{/* a */ \"a\": /* b */ 1 /* c */, // d\n \"b\": 2}",
        "[/* a */ 1 /* b */, /* c */ 2 // d\n]",
        "[1]// end",
        "[1]// end\n",
        "[1] /* end */",
        "[1] /* open",
        "[ /* a */ ]",
        "{ /* a */ }",
        "[1/**/]",
        "[1/2]",
        "[1 / 2]",
        "[/x/]",
        "[\"a\"/**/]",
        "[true/**/]",
        "{\"a\":1/**/}",
        "[1 /* a *]",
        "[1 /**/ /**/ ,2]",
        "[1\r// c\r\n,2]",
        "[\"/* not a comment */\"]",
        "[1\r\n,\t2]",
        "{\"k\":{\"k\":{}}}",
        "[123abc]",
        "[1.5.5]",
        "[--1]",
        "[1e5e5]",
        "[\"unterminated]",
        "{\"a\":}",
        "[1}",
        "{\"a\":1]",
    };
    // Each text is read both with and without comments allowed. The quotes in the name make blank
    // and empty texts visible in a failure.
    for (const char* t : texts)
        for (bool comments : {false, true}) ExpectAsTheLibrary(t, comments, std::string("'") + t + "'");
}

// The shipped layouts, rigs and settings read as the library reads them.
TEST(JsonRead, TheShippedFilesReadAsTheLibraryReadsThem)
{
    const char* root = std::getenv("QUOREL_RESOURCES");
    // Stops here if the variable is unset, as a null pointer must not reach the directory walk.
    ASSERT_TRUE(root);
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".json" && ext != ".ccbi")) continue;
        // Binary mode keeps line endings and other bytes as they are on disk.
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // With comments allowed, the early return for refused comments does not apply, so each
        // file is really compared.
        ExpectAsTheLibrary(text.str(), true, entry.path().string());
        ++files;
    }
    // Keeps the test from passing on a wrong or nearly empty folder, where there would be little
    // to compare.
    EXPECT_GT(files, 50);
}

TEST(JsonWrite, CompactIsOneLineAndIndentedEndsWithANewline)
{
    Json::Value v;
    // "b" is set before "a", yet "a" is written first: members come out sorted by name, not in the
    // order they were added.
    v["b"] = 1;
    // The byte 0xff is not valid UTF-8; it must come out unchanged, neither escaped nor replaced.
    v["a"]["c"] = "x\xff";
    EXPECT_EQ(qe::writeJsonCompact(v), "{\"a\":{\"c\":\"x\xff\"},\"b\":1}");
    const std::string indented = qe::writeJsonIndented(v);
    EXPECT_EQ(indented.back(), '\n');
    // Reading the indented form back shows that the added whitespace does not alter the value.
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
        // This reader allows no comments, but the text has none, so it may share the parse made
        // under looser options.
        const auto again = qe::parseJsonKept(plain, error);
        ASSERT_TRUE(again) << error;
        // Equal pointers show that the second reader got the kept value and not an equal copy.
        EXPECT_EQ(first.get(), again.get());
        EXPECT_EQ((*again)["bones"].size(), 2u);
        {
            // Keepers nest: the inner one finds what the outer one holds, and its end leaves that
            // in place.
            const qe::JsonParseKeeper inner;
            EXPECT_EQ(qe::parseJsonKept(plain, error).get(), first.get());
        }
        EXPECT_EQ(qe::JsonParseKeeper::keptCount(), 1u) << "an inner keeper ending lets nothing go";
        // Parsed with comments allowed, the text is still refused to a reader that allows none.
        ASSERT_TRUE(qe::parseJsonKept(commented, error, comments)) << error;
        // The value is already kept from the line above, so this refusal shows that a kept parse
        // does not get round a stricter reader's options.
        EXPECT_FALSE(qe::parseJsonKept(commented, error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(qe::parseJsonKept("{", error));
        // The two are `plain` and `commented`.
        EXPECT_EQ(qe::JsonParseKeeper::keptCount(), 2u) << "a refused text is not kept";
    }
    EXPECT_EQ(qe::JsonParseKeeper::keptCount(), 0u);
    const auto outside = qe::parseJsonKept(plain, error);
    ASSERT_TRUE(outside) << error;
    // `outside` still holds the first value, so its address cannot be reused and different
    // pointers do mean two parses.
    EXPECT_NE(outside.get(), qe::parseJsonKept(plain, error).get()) << "outside a keeper nothing is kept";
    EXPECT_EQ(qe::JsonParseKeeper::keptCount(), 0u);
}

} // namespace
