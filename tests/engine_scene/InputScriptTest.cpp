/*
 * Checks the text format of input scripts, first one line at a time through a table, then as whole
 * texts and files. The line cases cover what is accepted, what is skipped as blank or comment, and
 * which reason a bad line gives. The file test adds what a single line cannot show: line numbers
 * in errors, the order of events and paths that cannot be read.
 */
#include "engine/input/InputScript.h"

#include <gtest/gtest.h>

using namespace qe;

// Which fields count depends on the case: a bad line is checked only for errorPart, a blank or
// comment line only for ok and isEvent, and an event line for everything else. The remaining
// fields are fillers.
struct LineCase {
    const char* line;
    bool ok;
    bool isEvent;
    InputEvent::Kind kind;
    uint64_t frame;
    float x, y;
    int id;
    const char* key;
    const char* errorPart; // for bad lines: a piece of the reason
};

class InputScriptLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(InputScriptLineTest, Parses)
{
    const LineCase& c = GetParam();
    InputEvent e;
    // Starts as true so that the blank and comment cases prove that the parser clears it.
    bool isEvent = true;
    std::string error;
    const bool ok = InputScript::parseLine(c.line, e, isEvent, error);
    ASSERT_EQ(ok, c.ok) << c.line << " -> " << error;
    if (!ok) {
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.line << " -> " << error;
        return;
    }
    ASSERT_EQ(isEvent, c.isEvent) << c.line;
    // A line may be valid and still hold no event; e then has no meaning and is not compared.
    if (!isEvent) return;
    EXPECT_EQ(e.kind, c.kind) << c.line;
    EXPECT_EQ(e.frame, c.frame) << c.line;
    EXPECT_FLOAT_EQ(e.location.x, c.x) << c.line;
    EXPECT_FLOAT_EQ(e.location.y, c.y) << c.line;
    EXPECT_EQ(e.touchId, c.id) << c.line;
    EXPECT_EQ(e.key, c.key) << c.line;
}

using K = InputEvent::Kind;
INSTANTIATE_TEST_SUITE_P(
    Lines, InputScriptLineTest,
    ::testing::Values(LineCase{"10 down 100 200", true, true, K::TouchDown, 10, 100, 200, 0, "", ""},
                      LineCase{"11 move 100.5 -3 2", true, true, K::TouchMove, 11, 100.5f, -3, 2, "", ""},
                      LineCase{"  12\tup 1e2 0.25  # lift", true, true, K::TouchUp, 12, 100, 0.25f, 0, "", ""},
                      LineCase{"1 key Right down", true, true, K::KeyDown, 1, 0, 0, 0, "Right", ""},
                      LineCase{"5 key J up", true, true, K::KeyUp, 5, 0, 0, 0, "J", ""},
                      LineCase{"", true, false, K::TouchDown, 0, 0, 0, 0, "", ""},
                      LineCase{"   # only a comment", true, false, K::TouchDown, 0, 0, 0, 0, "", ""},
                      LineCase{"x down 1 2", false, false, K::TouchDown, 0, 0, 0, 0, "", "frame number"},
                      LineCase{"-1 down 1 2", false, false, K::TouchDown, 0, 0, 0, 0, "", "frame number"},
                      LineCase{"3", false, false, K::TouchDown, 0, 0, 0, 0, "", "event kind"},
                      LineCase{"3 tap 1 2", false, false, K::TouchDown, 0, 0, 0, 0, "", "unknown event \"tap\""},
                      LineCase{"3 down 1", false, false, K::TouchDown, 0, 0, 0, 0, "", "needs X and Y"},
                      LineCase{"3 down a 2", false, false, K::TouchDown, 0, 0, 0, 0, "", "X \"a\""},
                      LineCase{"3 down 1 2y", false, false, K::TouchDown, 0, 0, 0, 0, "", "Y \"2y\""},
                      LineCase{"3 down 1 nan", false, false, K::TouchDown, 0, 0, 0, 0, "", "Y \"nan\""},
                      LineCase{"3 down 1 2 -1", false, false, K::TouchDown, 0, 0, 0, 0, "", "touch id"},
                      LineCase{"3 down 1 2 0 9", false, false, K::TouchDown, 0, 0, 0, 0, "", "too many"},
                      LineCase{"3 key Space", false, false, K::TouchDown, 0, 0, 0, 0, "", "FRAME key NAME"},
                      LineCase{"3 key Space sideways", false, false, K::TouchDown, 0, 0, 0, 0, "", "\"sideways\""},
                      // The host's frames start at 1: an event at 0 would silently run at 1.
                      LineCase{"0 down 1 2", false, false, K::TouchDown, 0, 0, 0, 0, "", "frame 0"}),
    [](const ::testing::TestParamInfo<LineCase>& i) {
        // The index keeps the names unique, since many cases share the same prefix.
        return std::string(i.param.ok ? "good" : "bad") + std::to_string(i.index);
    });

TEST(InputScriptFile, NamesTheFileAndLineOfABadLineAndSortsByFrame)
{
    std::vector<InputEvent> events;
    std::string error;
    // The bad line is the fourth, a release with no Y. The comment, the line ending in CR LF and
    // the empty line all count, so an editor's line number matches the error.
    ASSERT_FALSE(InputScript::parse("# start\n1 down 1 1\r\n\n4 up 1\n", "play.txt", events, error));
    // "play.txt" is 8 characters and ":4:" is 3, hence 11.
    EXPECT_EQ(error.substr(0, 11), "play.txt:4:");

    ASSERT_TRUE(InputScript::parse("9 up 1 1\n2 down 1 1\r\n9 key J down\n", "ok.txt", events, error)) << error;
    // Exactly three, although the same vector went through the failed parse above: nothing from
    // that text is left in it.
    ASSERT_EQ(events.size(), 3u);
    // The frames stand in the text as 9, 2, 9 and come out as 2, 9, 9.
    EXPECT_EQ(events[0].frame, 2u);
    EXPECT_EQ(events[1].kind, K::TouchUp); // same frame: file order
    EXPECT_EQ(events[2].kind, K::KeyDown);

    EXPECT_FALSE(InputScript::load("/nonexistent/script.txt", events, error));
    EXPECT_NE(error.find("/nonexistent/script.txt"), std::string::npos);

    // A folder reads as empty on some systems: it must not pass for an empty script.
    events.assign(1, InputEvent{});
    EXPECT_FALSE(InputScript::load("/tmp", events, error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
}
