/*
 * Hands layout text from memory to the parser and checks the document it fills, or the error text
 * when it refuses. One large demo layout covers nodes, bindings and timelines together, and a
 * table of small broken layouts pins down the reason and the place given for a refusal. The last
 * two tests leave the parser aside: they build a track by hand and call the sampling and easing
 * functions directly. The tests share no state beyond the constant demo text, so they do not
 * depend on their order.
 */
#include <gtest/gtest.h>

#include "engine/ui/ControlEvent.h"
#include "engine/ui/LayoutDocument.h"

#include <string>

namespace {

// The path is a fixed label. It heads the place strings kept in the document as well as the error
// messages, and the tests below compare against it, so a change here has to be repeated there.
bool parse(const std::string& text, qe::LayoutDocument& out, std::string& error)
{
    return qe::parseLayout(text.data(), text.size(), "ress/ui/demo.ccbi", out, error);
}

// The checks pick children, timelines and tracks by index, so inserting an entry in the middle of
// a list shifts what they look at. Scale is a pair on the logo node but a single number in the
// first key of its track, and the comment line inside the text is part of what is tested.
const char* kDemo = R"({
  // comments are allowed: these files are written by hand
  "root": {
    "kind": "layer", "class": "CDemo", "size": [960, 640],
    "children": [
      {"kind": "sprite", "id": "logo", "file": "logo.png", "position": [480, 400], "scale": [1.5, 2],
       "opacity": 128, "color": [255, 200, 0], "tag": 7, "z": -1, "blend": ["one", "oneMinusSrcAlpha"]},
      {"kind": "button", "id": "start", "member": "m_btn_start", "memberOf": "owner", "normal": "btn.png",
       "highlighted": "btn_on.png", "title": "Start", "size": [200, 80], "insets": [10, 10, 10, 10],
       "selectors": {"touchDown": "doStart", "touchUpInside": "doStartUp"}},
      {"kind": "label", "text": "hi", "fontSize": 30, "hAlign": "left", "visible": false, "rotation": 15}
    ]
  },
  "timelines": [
    {"name": "Default Timeline", "length": 1},
    {"name": "loop", "length": 2, "autoPlay": true, "next": "loop", "tracks": [
      {"node": "logo", "property": "scale", "keys": [
        {"time": 0, "value": 1, "ease": "easeInOut", "rate": 3}, {"time": 2, "value": [2, 3]}]},
      {"node": "start", "property": "visible", "keys": [{"time": 0, "value": false}, {"time": 1, "value": true}]}
    ]}
  ]
})";

// A failed parse or a wrong count stops the test at an ASSERT, because the checks after it index
// into the lists that the parse filled.
TEST(LayoutDocument, ReadsNodesPropertiesBindingsAndTimelines)
{
    qe::LayoutDocument doc;
    std::string error;
    ASSERT_TRUE(parse(kDemo, doc, error)) << error;
    EXPECT_EQ(doc.root.kind, qe::LayoutKind::Layer);
    EXPECT_EQ(doc.root.customClass, "CDemo");
    ASSERT_EQ(doc.root.children.size(), 3u);
    const auto& logo = doc.root.children[0];
    EXPECT_EQ(logo.kind, qe::LayoutKind::Sprite);
    EXPECT_EQ(logo.file, "logo.png");
    EXPECT_EQ(logo.position, qe::Vec2(480, 400));
    EXPECT_FLOAT_EQ(logo.scaleX, 1.5f);
    EXPECT_FLOAT_EQ(logo.scaleY, 2.f);
    EXPECT_EQ(logo.opacity, 128);
    EXPECT_EQ(logo.color, (qe::Color3B{255, 200, 0}));
    EXPECT_EQ(logo.tag, 7);
    EXPECT_EQ(logo.z, -1);
    // The blend is optional in the document, so its presence is checked before it is dereferenced.
    // The pair one and oneMinusSrcAlpha has to come out equal to the premultiplied blend.
    ASSERT_TRUE(logo.blend.has_value());
    EXPECT_EQ(*logo.blend, qe::BlendFunc::alphaPremultiplied());
    // The place is the path, a colon and the way down through the JSON, with list entries counted
    // from 0. The refusals further down are expected in the same form.
    EXPECT_EQ(logo.place, "ress/ui/demo.ccbi:/root/children/0");

    const auto& start = doc.root.children[1];
    EXPECT_EQ(start.member, "m_btn_start");
    EXPECT_EQ(start.memberOf, qe::LayoutBinding::Owner);
    // Slot 0 holds the normal picture and slot 1 the highlighted one.
    EXPECT_EQ(start.background[0], "btn.png");
    EXPECT_EQ(start.background[1], "btn_on.png");
    EXPECT_EQ(start.text, "Start");
    ASSERT_EQ(start.selectors.size(), 2u);
    // The JSON object becomes a list of pairs, first the event as a number and then the handler's
    // name, with touchDown in front.
    EXPECT_EQ(start.selectors[0], std::make_pair(uint32_t(qe::ControlEvent::TouchDown), std::string("doStart")));
    EXPECT_EQ(start.selectors[1].first, uint32_t(qe::ControlEvent::TouchUpInside));

    const auto& label = doc.root.children[2];
    EXPECT_FALSE(label.visible);
    EXPECT_EQ(label.hAlign, qe::TextHAlignment::Left);
    EXPECT_FLOAT_EQ(label.rotation, 15.f);

    ASSERT_EQ(doc.timelines.size(), 2u);
    // The marked timeline wins over "Default Timeline".
    EXPECT_EQ(doc.autoPlay, 1);
    const auto& loop = doc.timelines[1];
    // This timeline names itself as its successor, which the parser has to accept like any other
    // known name.
    EXPECT_EQ(loop.next, "loop");
    ASSERT_EQ(loop.tracks.size(), 2u);
    EXPECT_EQ(loop.tracks[0].keys[0].ease, qe::LayoutEase::EaseInOut);
    EXPECT_FLOAT_EQ(loop.tracks[0].keys[0].rate, 3.f);
    // The pair [2, 3] fills the value slots in order, so slot 1 holds the y scale.
    EXPECT_FLOAT_EQ(loop.tracks[0].keys[1].value[1], 3.f);
    // Visibility never blends.
    EXPECT_EQ(loop.tracks[1].keys[0].ease, qe::LayoutEase::Instant);
}

// The fallback goes by name and not by position: the default timeline stands second here, so index
// 1 is expected. With neither a mark nor that name the answer is -1.
TEST(LayoutDocument, DefaultTimelinePlaysWhenNoneIsMarked)
{
    qe::LayoutDocument doc;
    std::string error;
    ASSERT_TRUE(parse(R"({"root": {"kind": "node"}, "timelines": [{"name": "a", "length": 1},
        {"name": "Default Timeline", "length": 1}]})",
                      doc, error))
        << error;
    EXPECT_EQ(doc.autoPlay, 1);
    // The document is reused while its autoPlay still holds 1, so this also shows that a parse
    // replaces the old value.
    ASSERT_TRUE(parse(R"({"root": {"kind": "node"}, "timelines": [{"name": "a", "length": 1}]})", doc, error));
    EXPECT_EQ(doc.autoPlay, -1);
}

// Unknown keys count as errors, so the misspelt "positon" is reported instead of being ignored.
// Keys are judged against the node's kind too: "file" is refused on a plain node although a sprite
// needs it.
TEST(LayoutDocument, RefusesBadInputNamingFileAndPlace)
{
    struct Case {
        const char* name;
        const char* text;
        // A piece of the message, not the whole of it: some cases pin the place, some the reason,
        // some both.
        const char* expect;
    } cases[] = {
        {"syntax", R"({"root": {"kind": "node",}})", "ress/ui/demo.ccbi: not valid JSON: * Line 1, Column"},
        {"duplicate key", R"({"root": {"kind": "node", "kind": "layer"}})", "not valid JSON"},
        {"no root", R"({"timelines": []})", ":/: no \"root\" node"},
        {"unknown top key", R"({"root": {"kind": "node"}, "extra": 1})", "unknown key \"extra\""},
        {"no kind", R"({"root": {"children": []}})", ":/root: a node needs a \"kind\""},
        {"unknown kind", R"({"root": {"kind": "widget"}})", ":/root/kind: unknown kind \"widget\""},
        {"typo", R"({"root": {"kind": "node", "positon": [1, 2]}})", "unknown key \"positon\""},
        {"kind-specific key", R"({"root": {"kind": "node", "file": "a.png"}})", "unknown key \"file\""},
        {"sprite without file", R"({"root": {"kind": "sprite"}})", "needs a \"file\""},
        {"short position", R"({"root": {"kind": "node", "children": [{"kind": "node", "position": [1]}]}})",
         ":/root/children/0/position: expected an array of 2 numbers"},
        {"opacity range", R"({"root": {"kind": "node", "opacity": 300}})",
         "/root/opacity: expected an integer in 0..255"},
        {"string number", R"({"root": {"kind": "node", "rotation": "45"}})", "/root/rotation: expected a number"},
        {"bad colour", R"({"root": {"kind": "node", "color": [1, 2]}})", "/root/color: expected [r, g, b]"},
        {"button without normal", R"({"root": {"kind": "button"}})", "needs a \"normal\" background"},
        {"unknown event", R"({"root": {"kind": "button", "normal": "b.png", "selectors": {"tap": "doX"}}})",
         "unknown control event \"tap\""},
        {"duplicate id", R"({"root": {"kind": "node", "id": "a", "children": [{"kind": "node", "id": "a"}]}})",
         "/root/children/0/id: id \"a\" is used twice"},
        {"track on unknown node", R"({"root": {"kind": "node"}, "timelines": [{"name": "t", "length": 1,
          "tracks": [{"node": "ghost", "property": "opacity", "keys": [{"time": 0, "value": 1}]}]}]})",
         "/timelines/0/tracks/0/node: no node has the id \"ghost\""},
        {"key past the end", R"({"root": {"kind": "node", "id": "n"}, "timelines": [{"name": "t", "length": 1,
          "tracks": [{"node": "n", "property": "opacity", "keys": [{"time": 2, "value": 1}]}]}]})",
         "/timelines/0/tracks/0/keys/0/time: time outside"},
        {"keys out of order", R"({"root": {"kind": "node", "id": "n"}, "timelines": [{"name": "t", "length": 2,
          "tracks": [{"node": "n", "property": "rotation", "keys": [{"time": 1, "value": 1}, {"time": 0.5, "value": 0}]}]}]})",
         "/keys/1/time: keyframes must be in time order"},
        {"wrong value shape", R"({"root": {"kind": "node", "id": "n"}, "timelines": [{"name": "t", "length": 1,
          "tracks": [{"node": "n", "property": "position", "keys": [{"time": 0, "value": 1}]}]}]})",
         "/keys/0/value: expected an array of 2 numbers"},
        {"unknown next", R"({"root": {"kind": "node"}, "timelines": [{"name": "t", "length": 1, "next": "u"}]})",
         "/timelines/0/next: no timeline is named \"u\""},
        {"two autoplays", R"({"root": {"kind": "node"}, "timelines": [{"name": "a", "length": 1, "autoPlay": true},
          {"name": "b", "length": 1, "autoPlay": true}]})",
         "/timelines/1/autoPlay: only one timeline"},
        {"duplicate timeline", R"({"root": {"kind": "node"}, "timelines": [{"name": "a", "length": 1},
          {"name": "a", "length": 2}]})",
         "timeline \"a\" is given twice"},
        {"negative length", R"({"root": {"kind": "node"}, "timelines": [{"name": "a", "length": -1}]})",
         "/timelines/0/length"},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after one fails, and the name printed
    // with it tells which one it was.
    for (const auto& c : cases) {
        qe::LayoutDocument doc;
        // Fresh for each case, so a message left by the case before cannot satisfy the searches
        // below.
        std::string error;
        EXPECT_FALSE(parse(c.text, doc, error)) << c.name;
        EXPECT_NE(error.find("ress/ui/demo.ccbi"), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.name << ": " << error;
    }
}

TEST(LayoutDocument, RefusesNodesNestedTooDeep)
{
    std::string text = "{\"root\": ";
    // A hundred wrappers around one leaf make 101 nested nodes. Each wrapper opened here gets its
    // closing "]}" below, so the JSON is well formed and the refusal comes from the depth, not
    // from the syntax.
    for (int i = 0; i < 100; ++i) text += "{\"kind\": \"node\", \"children\": [";
    text += "{\"kind\": \"node\"}";
    for (int i = 0; i < 100; ++i) text += "]}";
    text += "}";
    qe::LayoutDocument doc;
    std::string error;
    EXPECT_FALSE(parse(text, doc, error));
    EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
}

// A segment uses the ease of the key it starts from. Key b carries the ease-in, yet t=1.5 between
// a and b is expected to be linear. At t=3, half way from b to c, 0.5 squared is 0.25, so x = 10 +
// 20 * 0.25 = 15 and y = 0 + 40 * 0.25 = 10.
TEST(LayoutTrack, SamplesHoldEndsAndInterpolatesWithTheSegmentsEase)
{
    qe::LayoutTrack track;
    track.property = qe::LayoutProperty::Position;
    qe::LayoutKeyframe a, b, c;
    // Keys a and c leave ease and rate at their defaults, and the row for t=1.5 relies on the
    // default being linear.
    a.time = 1.f, a.value[0] = 0.f, a.value[1] = 100.f;
    b.time = 2.f, b.value[0] = 10.f, b.value[1] = 0.f, b.ease = qe::LayoutEase::EaseIn, b.rate = 2.f;
    c.time = 4.f, c.value[0] = 30.f, c.value[1] = 40.f;
    // The track does not pass through the parser, which refuses keys out of order, so they have to
    // be listed by rising time here.
    track.keys = {a, b, c};
    struct Case {
        float t, x, y;
    } cases[] = {
        {0.f, 0.f, 100.f}, // before the first key: its value
        {1.5f, 5.f, 50.f}, // linear half way
        {2.f, 10.f, 0.f},  // on a key
        {3.f, 15.f, 10.f}, // ease-in at half: 0.25 of the way
        {4.f, 30.f, 40.f}, // the last key
        {9.f, 30.f, 40.f}, // after: held
    };
    for (const auto& k : cases) {
        // Room for three values, zeroed beforehand; a position is read from the first two.
        float out[3] = {};
        qe::sampleTrack(track, k.t, out);
        EXPECT_FLOAT_EQ(out[0], k.x) << "t=" << k.t;
        EXPECT_FLOAT_EQ(out[1], k.y) << "t=" << k.t;
    }
}

TEST(LayoutEase, CurvesStartAtZeroAndEndAtOne)
{
    using E = qe::LayoutEase;
    // Instant is missing from this list because it does not climb: the last check below expects it
    // still at 0 for 0.99.
    for (E e : {E::Linear, E::EaseIn, E::EaseOut, E::EaseInOut, E::SineInOut, E::BackOut}) {
        EXPECT_NEAR(qe::applyEase(e, 2.f, 0.f), 0.f, 1e-6f) << int(e);
        EXPECT_NEAR(qe::applyEase(e, 2.f, 1.f), 1.f, 1e-6f) << int(e);
    }
    // Ease-out takes the root: 0.25 to the power 1/2 is 0.5. Mirroring the ease-in would give 1 -
    // 0.75 * 0.75 = 0.4375 instead.
    EXPECT_FLOAT_EQ(qe::applyEase(E::EaseOut, 2.f, 0.25f), 0.5f);
    // The first half is a squeezed ease-in: the time is doubled to 0.5, squared to 0.25 and halved
    // to 0.125.
    EXPECT_FLOAT_EQ(qe::applyEase(E::EaseInOut, 2.f, 0.25f), 0.125f);
    EXPECT_GT(qe::applyEase(E::BackOut, 2.f, 0.8f), 1.f); // overshoots
    EXPECT_EQ(qe::applyEase(E::Instant, 2.f, 0.99f), 0.f);
}

} // namespace
