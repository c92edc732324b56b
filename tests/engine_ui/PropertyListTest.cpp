/*
 * Feeds small in-memory property lists and base64 strings to the engine's readers and checks the
 * values or error text that come back. The property list tests go through parse(), mostly on text
 * built by wrap(), and read the result by chained lookups on the tree. One test covers good input
 * of each kind, one runs a table of malformed inputs, one covers depth, and the last calls the
 * base64 decoder directly.
 */
#include <gtest/gtest.h>

#include "engine/base/Base64.h"
#include "engine/base/PropertyList.h"

#include <string>

namespace {

// Gives each text the same made-up file name, which the error checks then look for in the message.
bool parse(const std::string& text, qe::PlistValue& out, std::string& error)
{
    return qe::parsePropertyList(text.data(), text.size(), "cfg.plist", out, error);
}

std::string wrap(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

TEST(PropertyList, ReadsEveryKindIntoTheTree)
{
    std::string text = wrap(R"(<dict>
  <key>scene</key>
  <dict>
    <key>Texture</key>
    <dict><key>folderPath</key><array><string>actor/hero</string><string>ui/icon</string></array></dict>
  </dict>
  <key>count</key><integer>-42</integer>
  <key>ratio</key><real>2.5e-1</real>
  <key>on</key><true/>
  <key>off</key><false/>
  <key>when</key><date>2024-02-29T23:59:00Z</date>
  <key>blob</key><data>
    SGVsbG8=
  </data>
  <key>empty</key><string></string>
</dict>)");
    qe::PlistValue v;
    std::string error;
    ASSERT_TRUE(parse(text, v, error)) << error;
    const qe::PlistValue& folders = v["scene"]["Texture"]["folderPath"];
    ASSERT_TRUE(folders.isArray());
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].asString(), "actor/hero");
    EXPECT_EQ(folders[1].asString(), "ui/icon");
    EXPECT_EQ(v["count"].asInteger(), -42);
    // The exponent form must be read too: 2.5e-1 is 0.25.
    EXPECT_DOUBLE_EQ(v["ratio"].asReal(), 0.25);
    EXPECT_TRUE(v["on"].asBoolean());
    // The type is checked as well as the value, so that a missing entry read as false could not
    // pass for a stored false.
    EXPECT_EQ(v["off"].type(), qe::PlistValue::Type::Boolean);
    EXPECT_FALSE(v["off"].asBoolean());
    EXPECT_EQ(v["when"].type(), qe::PlistValue::Type::Date);
    EXPECT_EQ(v["when"].asString(), "2024-02-29T23:59:00Z");
    // The element's text has line breaks and indentation around SGVsbG8=, which must not reach the
    // decoded bytes.
    EXPECT_EQ(std::string(v["blob"].asData().begin(), v["blob"].asData().end()), "Hello");
    // An empty element is still a string, distinct from the None that a missing key gives.
    EXPECT_TRUE(v["empty"].isString());
    // Lookups through missing keys and wrong kinds give None instead of failing.
    EXPECT_TRUE(v["nothing"]["deeper"][3].isNone());
    EXPECT_TRUE(v["count"]["x"].isNone());
    EXPECT_TRUE(folders[2].isNone());
}

struct BadCase {
    const char* name;
    std::string text;
    const char* expect; // a part of the message
};

TEST(PropertyList, RefusesBadInputNamingFileAndPlace)
{
    const BadCase cases[] = {
        {"not xml", "<plist><dict>", "cfg.plist:1:"},
        {"wrong root", "<root><dict/></root>", "root element is not <plist>"},
        {"no value", "<plist></plist>", "holds no value"},
        {"two values", wrap("<dict/>\n<array/>"), "cfg.plist:4:"},
        {"value without key", wrap("<dict><string>x</string></dict>"), "expects <key>"},
        {"key without value", wrap("<dict><key>a</key></dict>"), "key \"a\" has no value"},
        {"duplicate key", wrap("<dict><key>a</key><true/><key>a</key><false/></dict>"), "appears twice"},
        {"bad integer", wrap("<integer>12x</integer>"), "\"12x\" is not an integer"},
        {"huge integer", wrap("<integer>99999999999999999999999</integer>"), "is not an integer"},
        {"bad real", wrap("<real></real>"), "is not a number"},
        {"bad date", wrap("<date>2024-13-01T00:00:00Z</date>"), "is not a date"},
        {"bad base64", wrap("<data>SGV$bG8=</data>"), "not valid base64"},
        {"bad base64 length", wrap("<data>SGVsbG8</data>"), "not valid base64"},
        {"filled true", wrap("<true>yes</true>"), "must be empty"},
        {"unknown element", wrap("<dict><key>a</key><float>1</float></dict>"), "unknown element <float>"},
        {"element in string", wrap("<string>a<b/></string>"), "holds elements"},
    };
    for (const auto& c : cases) {
        // Starts from a known value rather than None, so that any write to the output during a
        // failed parse shows up below.
        qe::PlistValue v = qe::PlistValue::makeInteger(7);
        std::string error;
        EXPECT_FALSE(parse(c.text, v, error)) << c.name;
        EXPECT_NE(error.find("cfg.plist"), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.name << ": " << error;
        // A refused file leaves the output as it was.
        EXPECT_EQ(v.asInteger(), 7) << c.name;
    }
}

TEST(PropertyList, RefusesNestingDeeperThanTheLimit)
{
    std::string body;
    // The arrays are opened and closed in equal number, so the text is well formed and depth is
    // the sole reason to refuse it.
    for (int i = 0; i < 300; ++i) body += "<array>";
    for (int i = 0; i < 300; ++i) body += "</array>";
    qe::PlistValue v;
    std::string error;
    EXPECT_FALSE(parse(wrap(body), v, error));
    EXPECT_NE(error.find("nesting deeper"), std::string::npos) << error;
}

TEST(Base64, DecodesPaddedFormsAndRefusesBrokenOnes)
{
    // Four characters carry three bytes, and each "=" at the end takes one away: "TWE=" gives two.
    // White space between characters is skipped, while a short group, too much padding, data after
    // padding or a foreign character is refused.
    struct Case {
        const char* in;
        bool ok;
        const char* out;
    } cases[] = {
        {"", true, ""},        {"TQ==", true, "M"},      {"TWE=", true, "Ma"},
        {"TWFu", true, "Man"}, {"TW Fu\n", true, "Man"}, {"TQ=", false, ""},
        {"T===", false, ""},   {"TQ==TQ==", false, ""},  {"TWF*", false, ""},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(qe::decodeBase64(c.in, bytes), c.ok) << c.in;
        // On refusal the content of bytes is left unchecked, so the empty out strings in those
        // rows are mere fillers.
        if (c.ok) {
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.out) << c.in;
        }
    }
}

} // namespace
