// skeleton FILE.json [FILE.atlas]: prints a skeleton's bones, slots, animations (with
// their lengths and event keys) and events as one JSON object.
#include <cstdio>

#include <json/json.h>

#include "ToolCommand.h"
#include "engine/base/Ref.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/SkeletonData.h"

// Loads the atlas first because createFromJson needs it along with the JSON text, then copies the
// skeleton's lists into a Json::Value and prints that. Returns 2 for wrong arguments, 1 when an
// input cannot be used and 0 after printing.
static int RunSkeleton(const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > 2) {
        std::fprintf(stderr, "usage: quorel-tool skeleton FILE.json [FILE.atlas]\n");
        return 2;
    }
    std::string json = args[0];
    std::string atlasPath = args.size() == 2 ? args[1] : json;
    if (args.size() == 1) {
        // With one argument the atlas is looked for beside the skeleton: "hero.json" gives
        // "hero.atlas". A path without ".json" just gets ".atlas" added, so "hero" gives the same
        // name.
        size_t dot = atlasPath.rfind(".json");
        atlasPath = (dot == std::string::npos ? atlasPath : atlasPath.substr(0, dot)) + ".atlas";
    }
    std::string error;
    // Only the regions' names and sizes matter here: the page images are not loaded.
    qe::Atlas* atlas = qe::Atlas::createFromFile(atlasPath, error, false);
    if (!atlas) {
        std::fprintf(stderr, "skeleton: %s\n", error.c_str());
        return 1;
    }
    // Take a reference before the drain, which could otherwise free the atlas before the skeleton
    // is built from it.
    atlas->retain();
    qe::AutoreleasePool::instance().drain();
    FILE* f = std::fopen(json.c_str(), "rb");
    std::string text;
    if (f) {
        // Read in blocks, so the file's length need not be known beforehand.
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    if (!f) {
        std::fprintf(stderr, "skeleton: %s: cannot read the skeleton file\n", json.c_str());
        atlas->release();
        return 1;
    }
    qe::SkeletonData* data = qe::SkeletonData::createFromJson(text, atlas, 1.f, json, error);
    // Our own reference ends here, before the result is tested, so success and failure both
    // release it exactly once. The unreadable-file branch above returns early and does its own
    // release.
    atlas->release();
    if (!data) {
        std::fprintf(stderr, "skeleton: %s\n", error.c_str());
        return 1;
    }
    Json::Value out(Json::objectValue);
    // Set to an array before the loop, so a skeleton with no entries still prints an empty list
    // under this key. The other lists do the same.
    out["bones"] = Json::arrayValue;
    for (const auto& b : data->getBones()) {
        Json::Value j;
        j["name"] = b.name;
        // The parent is an index into the same bone list, and a negative one means no parent,
        // printed as null. The test must come before the cast, since -1 as size_t would be a huge
        // index.
        j["parent"] = b.parent >= 0 ? Json::Value(data->getBones()[size_t(b.parent)].name) : Json::Value();
        j["length"] = b.length;
        j["x"] = b.x;
        j["y"] = b.y;
        j["rotation"] = b.rotation;
        j["scaleX"] = b.scaleX;
        j["scaleY"] = b.scaleY;
        out["bones"].append(j);
    }
    out["slots"] = Json::arrayValue;
    for (const auto& s : data->getSlots()) {
        Json::Value j;
        j["name"] = s.name;
        // Unlike a bone's parent, this index is used without a test, so every slot must refer to
        // an existing bone.
        j["bone"] = data->getBones()[size_t(s.bone)].name;
        // A slot with no attachment name prints null, not an empty string.
        j["attachment"] = s.attachmentName.empty() ? Json::Value() : Json::Value(s.attachmentName);
        char color[16];
        // Channels run from 0 to 1 and are rounded to two hex digits each, in the order red,
        // green, blue, alpha. A channel of 0.5 gives 127.5 + 0.5 = 128, written 80, and opaque
        // white is ffffffff. Eight digits and the terminator fit the buffer.
        std::snprintf(color, sizeof color, "%02x%02x%02x%02x", int(s.color.r * 255 + 0.5f), int(s.color.g * 255 + 0.5f),
                      int(s.color.b * 255 + 0.5f), int(s.color.a * 255 + 0.5f));
        j["color"] = color;
        out["slots"].append(j);
    }
    out["animations"] = Json::arrayValue;
    for (const auto& a : data->getAnimations()) {
        Json::Value j;
        j["name"] = a.name;
        j["duration"] = a.duration;
        j["events"] = Json::arrayValue;
        for (const auto& e : a.events) {
            Json::Value k;
            k["time"] = e.time;
            k["name"] = e.name();
            k["int"] = e.intValue;
            k["float"] = e.floatValue;
            k["string"] = e.stringValue;
            j["events"].append(k);
        }
        out["animations"].append(j);
    }
    out["events"] = Json::arrayValue;
    for (const auto& e : data->getEvents()) {
        Json::Value j;
        j["name"] = e.name;
        j["int"] = e.intValue;
        j["float"] = e.floatValue;
        j["string"] = e.stringValue;
        out["events"].append(j);
    }
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    w["precision"] = 6; // floats as read, not their binary expansion
    std::printf("%s\n", Json::writeString(w, out).c_str());
    // Keep this after the last use of data: no reference was taken on it, so the drain may free
    // it.
    qe::AutoreleasePool::instance().drain(); // the data was handed to the pool
    return 0;
}

static ToolRegistrar reg{"skeleton", "FILE.json [FILE.atlas]",
                         "print a skeleton's bones, slots, animations with their lengths, and events as JSON",
                         &RunSkeleton};
