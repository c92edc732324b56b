// The preload list: the shipped one names every level texture that ships, and the start-up
// check refuses a list that names an image that is not there.
#include <gtest/gtest.h>

#include <json/reader.h>

#include <algorithm>
#include <set>

#include "ContentCheck.h"
#include "DataTestEnv.h"
#include "engine/base/FileUtils.h"

using namespace datatest;

namespace {

// One message a line, and "" for no messages. Comparing the result with "" therefore also prints
// what was found when the check fails.
std::string Joined(const std::vector<std::string>& messages)
{
    std::string all;
    for (const auto& m : messages) all += m + "\n";
    return all;
}

TEST(PreloadCheck, TheShippedListNamesEveryActorEffectAndHudTexture)
{
    const std::string res = Env("QUOREL_RESOURCES");
    if (res.empty()) GTEST_SKIP() << "QUOREL_RESOURCES not set";
    // CheckPreload takes no path and finds the list through the resource root, so the root has to
    // be set first.
    qe::FileUtils::instance().setResourceRoot(res);
    EXPECT_EQ(Joined(CContentCheck::CheckPreload()), "");

    Json::Value root;
    // Stops the test on a parse failure, as the loops below need a parsed root.
    ASSERT_TRUE(Json::Reader().parse(ReadFile(fs::path(res) / "ress/kvbn.json"), root));
    std::set<std::string> named;
    // Each entry maps a group name to an array of image paths. The groups are dropped and repeats
    // collapse in the set: an image counts as named whichever group holds it.
    for (const Json::Value& entry : root["path"])
        for (const std::string& folder : entry.getMemberNames())
            for (const Json::Value& image : entry[folder]) named.insert(image.asString());
    // Level textures: actor atlas pages, effect textures, the HUD's font page.
    size_t shipped = 0;
    // Looks at the files directly in these three folders and does not go down into subfolders.
    for (const char* folder : {"ress/actor", "ress/particle", "ress/fonts"})
        for (const auto& e : fs::directory_iterator(fs::path(res) / folder)) {
            if (e.path().extension() != ".png") continue;
            ++shipped;
            // Rebuilt relative to the resource root with forward slashes, the form the list uses,
            // such as "ress/actor/hero.png".
            const std::string name = std::string(folder) + "/" + e.path().filename().string();
            EXPECT_TRUE(named.count(name)) << name << " ships but is not preloaded";
        }
    // Without a lower bound, folders with no images would pass the loop above unchecked.
    EXPECT_GE(shipped, 8u);
}

TEST(PreloadCheck, AListThatNamesWhatIsNotThereIsRefusedByName)
{
    TempDir dir;
    // The one image that exists, so a list naming hero.png alone is accepted and gone.png is the
    // one reported.
    WriteFile(dir.path() / "ress/actor/hero.png", "png");
    auto& fu = qe::FileUtils::instance();
    const std::string oldRoot = fu.resourceRoot();
    fu.setResourceRoot(dir.path().string());
    struct Case {
        const char* what;
        std::string list; // empty: no file at all
        // Texts that must each appear somewhere in the messages. Empty means the list must be
        // accepted without any message.
        std::vector<std::string> mentions;
    } cases[] = {
        {"sound", R"({"path":[{"actor/":["ress/actor/hero.png"]}]})", {}},
        {"a missing image",
         R"({"path":[{"actor/":["ress/actor/hero.png","ress/actor/gone.png"]}]})",
         {"ress/kvbn.json", "\"ress/actor/gone.png\" (under \"actor/\") does not exist"}},
        {"no list", "", {"ress/kvbn.json: cannot be read"}},
        {"not JSON", "{\"path\": [", {"ress/kvbn.json: not JSON"}},
        {"nested too deeply", std::string(1200, '[') + std::string(1200, ']'), {"ress/kvbn.json: not JSON"}},
        {"no path array", R"({"paths":[]})", {"\"path\" must be an array of objects"}},
        {"an entry that is no object", R"({"path":[3]})", {"\"path\"[0] is not an object"}},
        {"images not in an array",
         R"({"path":[{"actor/":"ress/actor/hero.png"}]})",
         {"\"actor/\" must hold an array of image paths"}},
        {"an image that is no text",
         R"({"path":[{"actor/":["ress/actor/hero.png",5]}]})",
         {"\"actor/\"[1] is not an image path"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the list of the case before, which "no list" would otherwise still find. Removing
        // a file that is not there is no error.
        fs::remove(dir.path() / "ress/kvbn.json");
        if (!c.list.empty()) WriteFile(dir.path() / "ress/kvbn.json", c.list);
        std::vector<std::string> found;
        // JsonCpp throws when nesting passes its limit, 1000 by default. The case with 1200
        // brackets goes past that, and the check has to answer with a message instead of letting
        // the exception out.
        ASSERT_NO_THROW(found = CContentCheck::CheckPreload());
        const std::string all = Joined(found);
        // Both sides must agree: messages for a good list fail, and so does silence for a bad one.
        EXPECT_EQ(found.empty(), c.mentions.empty()) << all;
        for (const std::string& m : c.mentions) EXPECT_NE(all.find(m), std::string::npos) << m << " not in: " << all;
    }
    fu.setResourceRoot(oldRoot);
}

} // namespace
