// The keys and gamepad controls named in the settings: defaults written where missing, a
// bad entry reported and its default kept, the rest taken as the player wrote them.
#include "engine/input/KeyBindings.h"

#include <gtest/gtest.h>

#include <json/reader.h>

#include <set>

namespace {

// Reads the tests' own literals with the library directly, so the expected values don't depend on
// the engine's reader. A literal with a mistake fails the test, but the function still returns.
Json::Value Parse(const std::string& text)
{
    Json::Value v;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &v, &errors)) << errors;
    return v;
}

// The bindings are one instance shared by all tests, so each test starts by putting the defaults
// in force and ends by doing so again.
class KeyBindingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        keys().defineAction("jump", {"Space", "W"});
        keys().defineAction("fire", {"J"});
        keys().definePadControl("a", {"Space", "Return"});
        keys().definePadControl("x", {"J"});
        // A short list of names stands for the backend's.
        keys().setKeyNameCheck([](const std::string& n) {
            // "Spcae" and "Kk" are missing, so the cases below can use them as typos. "K" and "Up"
            // are known but are nobody's default, so a match on them can only come from a player's
            // entry.
            static const std::set<std::string> known = {"Space", "W", "J", "K", "Return", "Up"};
            return known.count(n) != 0;
        });
        keys().resetToDefaults();
    }
    void TearDown() override
    {
        // Takes the short list away again, so that it does not judge names for tests that run
        // later.
        keys().setKeyNameCheck(nullptr);
        keys().resetToDefaults();
    }
    static qe::KeyBindings& keys() { return qe::KeyBindings::instance(); }
};

TEST_F(KeyBindingsTest, AFirstStartWritesEveryDefault)
{
    // Both start as null, as when the settings have no such sections yet; apply() turns them into
    // objects.
    Json::Value k, pad;
    std::vector<std::string> problems;
    bool changed = false;
    keys().apply(k, pad, problems, changed);
    EXPECT_TRUE(problems.empty());
    EXPECT_TRUE(changed);
    EXPECT_EQ(k["jump"], Parse(R"(["Space","W"])"));
    EXPECT_EQ(k["fire"], Parse(R"(["J"])"));
    EXPECT_EQ(pad["a"], Parse(R"(["Space","Return"])"));
    EXPECT_EQ(pad["x"].asString(), "J") << "one key is written as a name";
    EXPECT_FALSE(pad.isMember("b")) << "only the controls the game uses are written";

    // Read back as written: nothing more to add.
    changed = false;
    // The second pass also shows that both written forms, a list and a single name, are read back
    // without complaint.
    keys().apply(k, pad, problems, changed);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(problems.empty());
}

TEST_F(KeyBindingsTest, ThePlayersEntriesReplaceTheDefaults)
{
    // An entry may be a list or a single name; both forms appear here.
    Json::Value k = Parse(R"({"jump": ["K", "Up"], "fire": "Return"})");
    Json::Value pad = Parse(R"({"a": "K", "x": "", "b": ["J", "Up"], "y": []})");
    std::vector<std::string> problems;
    bool changed = false;
    keys().apply(k, pad, problems, changed);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_TRUE(keys().is("jump", "k")) << "names match in any case";
    EXPECT_TRUE(keys().is("jump", "up"));
    // The player's list replaces the default and is not added to it.
    EXPECT_FALSE(keys().is("jump", "Space"));
    EXPECT_TRUE(keys().is("fire", "Return"));
    EXPECT_FALSE(keys().is("fire", "J"));
    using Keys = std::vector<std::string>;
    EXPECT_EQ(keys().padKeys("a"), Keys{"K"});
    EXPECT_EQ(keys().padKeys("x"), Keys{}) << "\"\" unbinds";
    EXPECT_EQ(keys().padKeys("y"), Keys{}) << "[] unbinds";
    EXPECT_EQ(keys().padKeys("b"), (Keys{"J", "Up"})) << "any control may be bound, to several keys";
}

// One faulty entry with the report it must cause and the binding that must survive it.
struct BadCase {
    const char* name;
    const char* keys;
    const char* pad;
    const char* reported; // a part of the one problem
    // Either an action's name or "pad:" and a control, so "pad:a" means control a of the gamepad.
    const char* action;   // whose default must stay in force
    const char* defaultKey;
};

class BadEntries : public KeyBindingsTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadEntries, AreReportedByNameAndTheirDefaultKept)
{
    const BadCase& c = GetParam();
    Json::Value k = Parse(c.keys), pad = Parse(c.pad);
    // Copied before apply(), which may write missing defaults into k.
    const Json::Value before = k;
    std::vector<std::string> problems;
    bool changed = false;
    keys().apply(k, pad, problems, changed);
    // Exactly one: a fault must not be reported twice or bring up complaints about the entries
    // left at their defaults.
    ASSERT_EQ(problems.size(), 1u) << c.name;
    EXPECT_NE(problems[0].find(c.reported), std::string::npos) << problems[0];
    // rfind with position 0 tests for the prefix alone, and substr(4) then drops "pad:".
    if (std::string(c.action).rfind("pad:", 0) == 0) {
        // Must stop the test if it fails, since front() on an empty list is undefined.
        ASSERT_FALSE(keys().padKeys(std::string(c.action).substr(4)).empty()) << c.name;
        EXPECT_EQ(keys().padKeys(std::string(c.action).substr(4)).front(), c.defaultKey) << c.name;
    } else {
        EXPECT_TRUE(keys().is(c.action, c.defaultKey)) << c.name;
    }
    // The player's entry is left for the player to mend, not written over.
    if (before.isObject()) {
        for (const std::string& m : before.getMemberNames()) EXPECT_EQ(k[m], before[m]) << c.name;
    }
}

// In "one bad in a list" the good "W" doesn't save the entry: the list is dropped whole, and
// "Space", which it lacks, is in force again. For "jmup" the report is about the unknown name, and
// jump keeps its default because nothing was given for it.
INSTANTIATE_TEST_SUITE_P(
    KeyBindings, BadEntries,
    ::testing::Values(
        BadCase{"typo", R"({"jump": ["Spcae"]})", "{}", "\"keys\".\"jump\": \"Spcae\" is not a key name", "jump",
                "Space"},
        BadCase{"one bad in a list", R"({"jump": ["W", "Spcae"]})", "{}", "\"Spcae\"", "jump", "Space"},
        BadCase{"a number", R"({"fire": 7})", "{}", "\"keys\".\"fire\": is not a key name", "fire", "J"},
        BadCase{"a number in a list", R"({"fire": ["J", 3]})", "{}", "\"keys\".\"fire\"", "fire", "J"},
        BadCase{"empty name", R"({"fire": [""]})", "{}", "\"keys\".\"fire\"", "fire", "J"},
        BadCase{"unknown action", R"({"jmup": ["K"]})", "{}", "\"keys\".\"jmup\": no action", "jump", "Space"},
        BadCase{"keys not an object", R"(["J"])", "{}", "\"keys\" is not an object", "fire", "J"},
        BadCase{"pad key typo", "{}", R"({"a": "Spcae"})", "\"pad\".\"a\": \"Spcae\" is not a key name", "pad:a",
                "Space"},
        BadCase{"pad not a name", "{}", R"({"x": 3})", "\"pad\".\"x\"", "pad:x", "J"},
        BadCase{"pad list with a typo", "{}", R"({"x": ["J", "Kk"]})", "\"Kk\" is not a key name", "pad:x", "J"},
        BadCase{"unknown control", "{}", R"({"z": "J"})", "\"pad\".\"z\": a gamepad has no control", "pad:a", "Space"},
        BadCase{"pad not an object", "{}", R"("a")", "\"pad\" is not an object", "pad:a", "Space"}),
    [](const ::testing::TestParamInfo<BadCase>& tp) {
        // Test names may hold only letters, digits and underscores, so "a number" becomes
        // "a_number". The cast is needed because isalnum is undefined for negative values.
        std::string n = tp.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

} // namespace
