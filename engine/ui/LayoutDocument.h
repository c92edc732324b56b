#pragma once

#include "engine/base/Math.h"
#include "engine/render/Types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qe {

// The parsed form of a layout file: a node tree and its timelines. Building nodes from
// it is LayoutReader's job; this is plain data so that it can be checked and fuzzed alone.
enum class LayoutKind { Node, Layer, ColorLayer, Sprite, Scale9Sprite, Label, BMFontLabel, Button, Particles, Layout };
enum class LayoutBinding { Root, Owner };
// How a node meets the screen: as authored, scaled evenly until it covers the whole
// screen (cropping what overhangs), or scaled on each axis to the screen's size.
enum class LayoutFill { None, Cover, Stretch };

struct LayoutNodeDesc {
    LayoutKind kind = LayoutKind::Node;
    std::string place;       // "file:/root/children/2", for messages while building
    std::string id;          // timelines name nodes by it; also the node's name
    std::string customClass; // a loader registered under this name makes the node
    std::string member;
    LayoutBinding memberOf = LayoutBinding::Root;
    LayoutBinding selectorsOf = LayoutBinding::Root;

    Vec2 position;
    std::optional<Vec2> anchor;
    std::optional<Size> size;
    float scaleX = 1.f, scaleY = 1.f;
    LayoutFill fill = LayoutFill::None;
    float rotation = 0.f;
    bool visible = true;
    uint8_t opacity = 255;
    Color3B color = Color3B::white();
    int tag = -1;
    int z = 0;

    std::string file;               // sprite, nine-slice, bitmap font, particles, layout
    std::optional<BlendFunc> blend; // sprite, colour layer
    bool flipX = false, flipY = false;
    float insets[4] = {0, 0, 0, 0}; // nine-slice caps: left, top, right, bottom
    bool hasInsets = false;

    std::string text; // labels, button title
    std::string font = "Arial";
    float fontSize = 24.f;
    Size dimensions;
    TextHAlignment hAlign = TextHAlignment::Center;
    TextVAlignment vAlign = TextVAlignment::Center;

    // Button: background per state ("normal" is required), title colour, behaviour.
    std::string background[4]; // normal, highlighted, disabled, selected
    Color3B titleColor = Color3B::white();
    bool zoomOnTouchDown = true;
    bool enabled = true;
    std::vector<std::pair<uint32_t, std::string>> selectors; // control event mask -> selector

    std::vector<LayoutNodeDesc> children;
};

enum class LayoutProperty { Position, Scale, Rotation, Opacity, Visible, Color };
enum class LayoutEase { Linear, Instant, EaseIn, EaseOut, EaseInOut, SineInOut, BackOut };

struct LayoutKeyframe {
    float time = 0.f;
    float value[3] = {0, 0, 0};
    LayoutEase ease = LayoutEase::Linear; // shapes the way to the next keyframe
    float rate = 2.f;
};

struct LayoutTrack {
    std::string node; // a node id
    LayoutProperty property = LayoutProperty::Position;
    std::vector<LayoutKeyframe> keys; // by time, at least one
};

struct LayoutTimeline {
    std::string name;
    float length = 0.f;
    std::string next; // chained on completion; "" for none
    std::vector<LayoutTrack> tracks;
};

struct LayoutDocument {
    std::string file;
    LayoutNodeDesc root;
    std::vector<LayoutTimeline> timelines;
    // The timeline played on load: the one marked "autoPlay", else "Default Timeline"
    // when there is one; -1 for none.
    int autoPlay = -1;

    int findTimeline(const std::string& name) const;
};

// Parses layout JSON. On failure returns false with `error` naming `fileName` and the
// place (line and column for syntax, a path such as /root/children/1/scale otherwise).
bool parseLayout(const char* text, size_t size, const std::string& fileName, LayoutDocument& out, std::string& error);

// Value of a keyframe track at time t (seconds), into out[0..2].
void sampleTrack(const LayoutTrack& track, float t, float out[3]);
float applyEase(LayoutEase ease, float rate, float t);
// How many of value[] a property uses.
int propertyArity(LayoutProperty p);

} // namespace qe
