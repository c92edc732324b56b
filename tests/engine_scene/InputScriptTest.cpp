/*
 * Checks the text form of input scripts in both directions: lines and whole texts are parsed into
 * events, and events and headers are formatted and read back. A table of single lines covers the
 * grammar and the reason given for each bad line. The later tests cover what needs a whole text:
 * line numbers in errors, sorting by frame, and a header that counts only on the first line. The
 * last one sends events through a recorder to a real file, which has to be closed before it is
 * loaded.
 */
#include "engine/input/InputScript.h"

#include <gtest/gtest.h>

using namespace qe;

// One line and what should come of it. When ok is false only errorPart is looked at, and when
// isEvent is false the event fields are not, so those rows hold fillers there.
struct LineCase {
    const char* line;
    bool ok;
    bool isEvent;
    InputEvent::Kind kind;
    uint64_t frame;
    float x, y;
    int id;
    // Also holds the state name of a lifecycle event, such as "focus_lost"; empty for touches.
    const char* key;
    const char* errorPart; // for bad lines: a piece of the reason
};

class InputScriptLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(InputScriptLineTest, Parses)
{
    const LineCase& c = GetParam();
    InputEvent e;
    // Starts as true so that a blank or comment line passes only if the parser really clears it.
    bool isEvent = true;
    std::string error;
    const bool ok = InputScript::parseLine(c.line, e, isEvent, error);
    ASSERT_EQ(ok, c.ok) << c.line << " -> " << error;
    if (!ok) {
        // Only a piece of the message is compared, so its wording can change as long as it still
        // names the field or quotes the bad word.
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.line << " -> " << error;
        return;
    }
    ASSERT_EQ(isEvent, c.isEvent) << c.line;
    // Blank and comment lines are good lines without an event, so there is nothing more to
    // compare.
    if (!isEvent) return;
    EXPECT_EQ(e.kind, c.kind) << c.line;
    EXPECT_EQ(e.frame, c.frame) << c.line;
    EXPECT_FLOAT_EQ(e.location.x, c.x) << c.line;
    EXPECT_FLOAT_EQ(e.location.y, c.y) << c.line;
    EXPECT_EQ(e.touchId, c.id) << c.line;
    EXPECT_EQ(e.key, c.key) << c.line;
}

using K = InputEvent::Kind;
// The rows come in near pairs that mark the limits: touch id 1000000 is taken and 10000000 is not,
// and a missing id means 0. The line "  12\tup 1e2 0.25  # lift" shows that tabs, leading spaces,
// exponents (1e2 is 100) and a trailing comment are accepted, while "nan" is refused although
// number parsers commonly read it.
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
                      LineCase{"3 down 1 2 1000000", true, true, K::TouchDown, 3, 1, 2, 1000000, "", ""},
                      LineCase{"3 down 1 2 10000000", false, false, K::TouchDown, 0, 0, 0, 0, "", "touch id"},
                      LineCase{"7 lifecycle focus_lost", true, true, K::Lifecycle, 7, 0, 0, 0, "focus_lost", ""},
                      LineCase{"8 lifecycle quit", true, true, K::Lifecycle, 8, 0, 0, 0, "quit", ""},
                      LineCase{"7 lifecycle sleep", false, false, K::TouchDown, 0, 0, 0, 0, "", "lifecycle"},
                      LineCase{"7 lifecycle", false, false, K::TouchDown, 0, 0, 0, 0, "", "lifecycle"},
                      LineCase{"3 key Space", false, false, K::TouchDown, 0, 0, 0, 0, "", "FRAME key NAME"},
                      LineCase{"3 key Space sideways", false, false, K::TouchDown, 0, 0, 0, 0, "", "\"sideways\""},
                      // The host's frames start at 1: an event at 0 would silently run at 1.
                      LineCase{"0 down 1 2", false, false, K::TouchDown, 0, 0, 0, 0, "", "frame 0"}),
    [](const ::testing::TestParamInfo<LineCase>& i) {
        // The index makes each name unique, as the lines themselves hold characters a test name
        // may not have: the first row is good0 and "x down 1 2" is bad7.
        return std::string(i.param.ok ? "good" : "bad") + std::to_string(i.index);
    });

TEST(InputScriptFile, NamesTheFileAndLineOfABadLineAndSortsByFrame)
{
    std::vector<InputEvent> events;
    std::string error;
    // "4 up 1" lacks its Y. It is the fourth line only if the comment, the line ending in \r\n and
    // the blank line are counted too.
    ASSERT_FALSE(InputScript::parse("# start\n1 down 1 1\r\n\n4 up 1\n", "play.txt", events, error));
    EXPECT_EQ(error.substr(0, 11), "play.txt:4:");

    ASSERT_TRUE(InputScript::parse("9 up 1 1\n2 down 1 1\r\n9 key J down\n", "ok.txt", events, error)) << error;
    // Exactly three: nothing from the failed parse above may be left in the reused vector.
    ASSERT_EQ(events.size(), 3u);
    // Frames 9, 2, 9 become 2, 9, 9. The sort has to be stable, or a press and a release in the
    // same frame could change places.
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

// Guards the pair formatLine and parseLine: what one writes the other must accept, for a touch, a
// key and a lifecycle event.
TEST(InputScriptFile, WritesLinesThatReadBackAsTheSameEvents)
{
    InputEvent touch;
    touch.frame = 41;
    touch.kind = K::TouchMove;
    // 1/3 has no short decimal form, and a float can need nine significant digits to come back
    // unchanged, so a writer that rounds to fewer would fail here.
    touch.location = Vec2(1.f / 3.f, 639.99f);
    touch.touchId = 1000003;
    InputEvent key;
    key.frame = 42;
    key.kind = K::KeyUp;
    key.key = "Space";
    InputEvent life;
    life.frame = 43;
    life.kind = K::Lifecycle;
    life.key = "background";
    for (const InputEvent& e : {touch, key, life}) {
        const std::string line = InputScript::formatLine(e);
        InputEvent back;
        // Starts as false here, the opposite of the line test, so the parser has to set it.
        bool isEvent = false;
        std::string error;
        ASSERT_TRUE(InputScript::parseLine(line, back, isEvent, error)) << line << ": " << error;
        ASSERT_TRUE(isEvent) << line;
        EXPECT_EQ(back.frame, e.frame) << line;
        EXPECT_EQ(back.kind, e.kind) << line;
        // Bit for bit: a replay must put the finger exactly where it was.
        EXPECT_EQ(back.location.x, e.location.x) << line;
        EXPECT_EQ(back.location.y, e.location.y) << line;
        EXPECT_EQ(back.touchId, e.touchId) << line;
        EXPECT_EQ(back.key, e.key) << line;
    }
}

TEST(InputScriptFile, ReadsTheRecordedHeaderOnTheFirstLineOnly)
{
    ScriptHeader h;
    h.present = true;
    // The largest 32-bit unsigned value; a reader going through a signed int would not bring it
    // back.
    h.seed = 4294967295u;
    h.width = 1920;
    h.height = 1080;
    h.level = 205;
    const std::string text = InputScript::formatHeader(h) + "\n5 key J down\n";
    std::vector<InputEvent> events;
    std::string error;
    ScriptHeader read;
    ASSERT_TRUE(InputScript::parse(text, "rec.txt", events, error, &read)) << error;
    EXPECT_TRUE(read.present);
    EXPECT_EQ(read.seed, h.seed);
    EXPECT_EQ(read.width, 1920);
    EXPECT_EQ(read.height, 1080);
    EXPECT_EQ(read.level, 205);
    // The header line itself gives no event.
    ASSERT_EQ(events.size(), 1u);

    // Without a level the header says none; a reader that asks for no header takes it as a
    // comment, and so does any later line.
    h.level = 0;
    ASSERT_TRUE(InputScript::parse(InputScript::formatHeader(h) + "\n", "rec.txt", events, error, &read)) << error;
    EXPECT_EQ(read.level, 0);
    EXPECT_TRUE(InputScript::parse(text, "rec.txt", events, error)) << error;
    // The header now stands on the second line and ends in a broken level, yet the parse succeeds,
    // because there it is only a comment. present must drop back to false, as read was filled
    // before.
    ASSERT_TRUE(InputScript::parse("5 key J down\n" + InputScript::formatHeader(h) + " level 1x\n", "rec.txt", events,
                                   error, &read))
        << error;
    EXPECT_FALSE(read.present);
}

// A damaged header is an error, not a comment, when the caller asks for one: a replay with the
// wrong seed or window would go astray without a word.
TEST(InputScriptFile, RefusesAMalformedHeaderNamingTheField)
{
    struct Case {
        const char* line;
        const char* why;
    };
    // The rows cover a missing field, a bad value, a zero size, an unknown field and a field
    // without a value. The last seed, 4294967296, is one more than 32 bits can hold and must be
    // refused, not wrapped round to 0.
    const Case cases[] = {
        {"# recorded: seed 7", "the seed and the window are needed"},
        {"# recorded: window 1136x640", "the seed and the window are needed"},
        {"# recorded: seed x7 window 1136x640", "\"seed x7\""},
        {"# recorded: seed 7 window 1136", "\"window 1136\""},
        {"# recorded: seed 7 window 0x640", "\"window 0x640\""},
        {"# recorded: seed 7 window 1136x640 level 42", "\"level 42\""},
        {"# recorded: seed 7 window 1136x640 speed 2", "\"speed 2\""},
        {"# recorded: seed 7 window 1136x640 level", "has no value"},
        {"# recorded: seed 4294967296 window 1136x640", "\"seed 4294967296\""},
    };
    for (const Case& c : cases) {
        std::vector<InputEvent> events;
        std::string error;
        ScriptHeader read;
        EXPECT_FALSE(InputScript::parse(std::string(c.line) + "\n1 key J down\n", "rec.txt", events, error, &read))
            << c.line;
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the file and line.
        EXPECT_EQ(error.rfind("rec.txt:1: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.line << " -> " << error;
    }
}

TEST(InputScriptFile, RecorderWritesTheHeaderAndEachEvent)
{
    const std::string path = ::testing::TempDir() + "recorder_test.txt";
    ScriptHeader h;
    h.present = true;
    h.seed = 7;
    h.width = 1136;
    h.height = 640;
    InputRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.open(path, h, error)) << error;
    InputEvent e;
    e.frame = 300;
    e.kind = K::KeyDown;
    e.key = "Right";
    recorder.write(e);
    // The same event is used again, so key still says "Right" while the kind is now a touch; the
    // file must still load as two events.
    e.frame = 301;
    e.kind = K::TouchDown;
    e.location = Vec2(143.5f, 94.f);
    recorder.write(e);
    // Closed before the file is read, so that nothing written is still waiting in a buffer.
    recorder.close();

    std::vector<InputEvent> events;
    ScriptHeader read;
    ASSERT_TRUE(InputScript::load(path, events, error, &read)) << error;
    EXPECT_TRUE(read.present);
    EXPECT_EQ(read.seed, 7u);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].key, "Right");
    EXPECT_EQ(events[1].frame, 301u);
    // Exact comparison is fair here: 143.5 has an exact binary form.
    EXPECT_EQ(events[1].location.x, 143.5f);

    // A path that cannot be written must fail at open, with the reason, and not later when events
    // are lost. The second path also shows that missing folders are not created.
    EXPECT_FALSE(recorder.open("/tmp", h, error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
    EXPECT_FALSE(recorder.open("/nonexistent/dir/rec.txt", h, error));
    EXPECT_NE(error.find("/nonexistent/dir/rec.txt"), std::string::npos) << error;
}
