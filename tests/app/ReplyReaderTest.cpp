// The one reader of server replies: what fits, what does not, and that an unfit value
// anywhere (a nested element included) refuses the whole reply.
#include <gtest/gtest.h>

#include <string>

#include "ReplyReader.h"

namespace {

// One reader takes all the reads below, so the Fits at the end covers every one of them, the
// absent and null ones included.
TEST(ReplyReader, ReadsFittingValuesAndAbsentOnesAsNothing)
{
    CReplyReader r(R"({"b_result":true,"n":7,"r":5.0,"f":1,"s":"ab","z":null,"v":[{"n":2}]})");
    EXPECT_TRUE(r.Accepted());
    // The upper bound belongs to the range: 7 passes with a top of 7.
    EXPECT_EQ(r.Int("n", 0, 7), 7);
    EXPECT_EQ(r.Int("r"), 5) << "a whole real number is an integer";
    EXPECT_TRUE(r.Bool("f")) << "an integer flag: non-zero is true";
    EXPECT_EQ(r.String("s"), "ab");
    EXPECT_EQ(r.Int("absent", 1, 3), 0) << "absent reads as 0, whatever the range";
    EXPECT_EQ(r.Int("z"), 0);
    EXPECT_FALSE(r.Bool("absent"));
    EXPECT_EQ(r.String("absent"), "");
    // At hands back a reader for the element alone, so n here is the nested 2 and not the outer 7.
    CReplyReader e = r.At("v", 0);
    EXPECT_EQ(e.Int("n"), 2);
    EXPECT_TRUE(r.Fits());
}

TEST(ReplyReader, OneUnfitValueRefusesTheWholeReply)
{
    // The first three cases read nothing, because their text is already unfit when the reader is
    // built; the others parse as an object and fail on a read.
    struct Case {
        const char* what;
        const char* text;
        void (*read)(CReplyReader&);
    } cases[] = {
        {"not JSON", "{", [](CReplyReader&) {}},
        {"trailing text", R"({"b_result":true} x)", [](CReplyReader&) {}},
        {"an array", "[true]", [](CReplyReader&) {}},
        {"a real beyond int", R"({"n":1e12})", [](CReplyReader& r) { r.Int("n"); }},
        {"a fraction", R"({"n":2.5})", [](CReplyReader& r) { r.Int("n"); }},
        {"text for a number", R"({"n":"7"})", [](CReplyReader& r) { r.Int("n"); }},
        {"a flag for a number", R"({"n":true})", [](CReplyReader& r) { r.Int("n"); }},
        {"below the range", R"({"n":-1})", [](CReplyReader& r) { r.Int("n", 0); }},
        {"above the range", R"({"n":4})", [](CReplyReader& r) { r.Int("n", 0, 3); }},
        {"text for a flag", R"({"b":"true"})", [](CReplyReader& r) { r.Bool("b"); }},
        {"a number for text", R"({"s":5})", [](CReplyReader& r) { r.String("s"); }},
        {"an element past the end", R"({"v":[]})", [](CReplyReader& r) { r.At("v", 0); }},
        {"an element of no array", R"({"v":{"0":{}}})", [](CReplyReader& r) { r.At("v", 0); }},
        {"an element that is no object", R"({"v":[1]})", [](CReplyReader& r) { r.At("v", 0).Int("n"); }},
        {"an unfit nested value", R"({"v":[{"n":"x"}]})", [](CReplyReader& r) { r.At("v", 0).Int("n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new reader for each case, since an unfit value stays on record and would spoil the
        // cases after it.
        CReplyReader r(c.text);
        EXPECT_NO_THROW(c.read(r));
        // Asked of r even where the bad read went through the reader At returned: an element's
        // failure has to reach the reader it came from.
        EXPECT_FALSE(r.Fits());
        EXPECT_FALSE(r.Accepted());
    }
    // A refusal is a well-formed reply: with b_result false the values still fit, and Accepted
    // alone says no.
    CReplyReader refused(R"({"b_result":false})");
    EXPECT_TRUE(refused.Fits());
    EXPECT_FALSE(refused.Accepted());
    CReplyReader silent(R"({"n_money":5})");
    EXPECT_FALSE(silent.Accepted()) << "no result is no acceptance";
}

} // namespace
