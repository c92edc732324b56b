#pragma once

#include "engine/image/Image.h"
#include "engine/platform/Platform.h"
#include "engine/skeleton/SkeletonData.h"
#include "support/GameEnvironmentTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

// A small skeleton written to a temporary folder: bones root > body (turned up) > arm
// (turned back to point right) > muzzle, a box on the body and a shadow on the root,
// and animations for timing, events and curves.
//
// Setup pose in skeleton space: body at (0, 10) pointing up (90 degrees), arm at (0, 30)
// pointing right (0 degrees), muzzle at (10, 30).
inline const char* kTestSkeletonJson = R"({
 "skeleton": {"spine": "3.8.99", "width": 20, "height": 40},
 "bones": [
  {"name": "root"},
  {"name": "body", "parent": "root", "y": 10, "length": 20, "rotation": 90},
  {"name": "arm", "parent": "body", "x": 20, "rotation": -90, "length": 10},
  {"name": "muzzle", "parent": "arm", "x": 10}
 ],
 "slots": [
  {"name": "shadow", "bone": "root", "attachment": "shadow"},
  {"name": "body_slot", "bone": "body", "attachment": "box", "color": "ffffffff"}
 ],
 "skins": {"default": {
  "shadow": {"shadow": {"y": -6, "width": 20, "height": 4}},
  "body_slot": {"box": {"width": 20, "height": 20}, "box2": {"name": "box", "width": 10, "height": 10}}
 }},
 "events": {"onfire": {"int": 7, "string": "bang"}, "step": {}},
 "animations": {
  "idle": {"bones": {"body": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 0}]}}},
  "attack": {
   "bones": {"root": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 0.5, "x": 10, "y": 0}]}},
   "events": [{"time": 0.25, "name": "onfire", "int": 3}]
  },
  "walk": {
   "bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}},
   "slots": {"body_slot": {"attachment": [{"time": 0.5, "name": "box2"}]}},
   "events": [{"time": 0, "name": "step"}, {"time": 0.5, "name": "step"}]
  },
  "stepped": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0, "curve": "stepped"}, {"time": 1, "angle": 90}]}}},
  "eased": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0, "curve": [0.5, 0, 0.5, 1]}, {"time": 1, "angle": 90}]}}},
  "grow": {"bones": {"body": {"scale": [{"time": 0, "x": 1, "y": 1}, {"time": 1, "x": 2, "y": 3}]}},
           "slots": {"body_slot": {"color": [{"time": 0, "color": "ffffffff"}, {"time": 1, "color": "ff000000"}]}}}
 }
})";

inline const char* kTestAtlas =
    "\ntest.png\nsize: 8,4\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
    "box\n  rotate: false\n  xy: 0, 0\n  size: 4, 4\n  orig: 4, 4\n  offset: 0, 0\n  index: -1\n"
    "shadow\n  rotate: false\n  xy: 4, 0\n  size: 4, 4\n  orig: 4, 4\n  offset: 0, 0\n  index: -1\n";

// The small skeleton, its atlas and its page in the environment's own folder.
class SkeletonFiles : public GameEnvironmentTest {
protected:
    SkeletonFiles() : GameEnvironmentTest(GameEnvironment::Resources::Folder) {}
    void SetUp() override
    {
        GameEnvironmentTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        dir = env_.folder();
        write("test.json", kTestSkeletonJson);
        write("test.atlas", kTestAtlas);
        // Left half red (the box), right half blue (the shadow).
        qe::Image img;
        img.allocate(8, 4, {255, 0, 0, 255});
        for (int y = 0; y < 4; ++y)
            for (int x = 4; x < 8; ++x) img.setPixel(x, y, {0, 0, 255, 255});
        std::string error;
        ASSERT_TRUE(qe::platform()->savePng(img, (dir / "test.png").string(), error)) << error;
    }
    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    qe::SkeletonData* load(float scale = 1.f)
    {
        std::string error;
        qe::SkeletonData* d = qe::SkeletonData::createFromFiles((dir / "test.json").string(),
                                                                (dir / "test.atlas").string(), scale, error);
        EXPECT_NE(d, nullptr) << error;
        return d;
    }
    std::filesystem::path dir;
};
