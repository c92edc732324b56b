// The loading screen and the preloader: the percentage per texture, the hand-over to the
// game scene after the last one, and the configurations that name nothing.
#include "ScreensFixture.h"

#include "engine/base/Random.h"
#include "engine/scene/Label.h"
#include "engine/platform/Platform.h"
#include "engine/scene/Scene.h"

#include <set>

#include "AppDelegate.h"
#include "DataLoadManager.h"
#include "Field.h"
#include "GameInfo.h"
#include "GameScene.h"
#include "LoadRessLayer.h"

namespace {

// Fixture with a small resource folder of its own: four 4x4 images, the real help table, and a
// loader configuration that each test writes with config() and write(). An observer on the
// director counts the game scenes, which is how the tests see the hand-over. The loader and the
// director live outside the fixture, so what SetUp changes on them is undone in TearDown.
class LoadingScene : public ScreensFixture {
protected:
    void SetUp() override
    {
        ScreensFixture::SetUp();
        // A skip in the base SetUp only returns from that function. Without this check the code
        // below would run with an empty dir_ and a null director_.
        if (IsSkipped()) return;
        root_ = dir_ / "res";
        // The images also create the folders ress/, ress/actor/ and ress/fx/; write() creates
        // none, so the configuration files rely on them.
        for (const char* image : {"ress/logo.png", "ress/actor/a.png", "ress/actor/b.png", "ress/fx/c.png"}) {
            qe::Image pic;
            pic.allocate(4, 4, {255, 0, 0, 255});
            std::filesystem::create_directories((root_ / image).parent_path());
            std::string error;
            ASSERT_TRUE(qe::platform()->savePng(pic, (root_ / image).string(), error)) << error;
        }
        // The game-wide state keeps the first help table it opens: give it the real one.
        std::filesystem::create_directories(root_ / "data");
        std::filesystem::copy_file(std::filesystem::path(resources_) / "data/help.csv", root_ / "data/help.csv");
        useResources(root_.string());
        // The loader's base path ends in a slash, like the folder keys in the list. It stays set
        // in the shared loader until TearDown clears it.
        CDataLoadManager::GetMe()->mstrBasePath = (root_ / "ress").string() + "/";
        // The callback holds this fixture's address, so it must be taken off the director before
        // the fixture is destroyed.
        director_->setSceneObserver([this](qe::Scene* scene) {
            if (dynamic_cast<CGameScene*>(scene)) ++gameScenes_;
        });
    }
    void TearDown() override
    {
        if (!IsSkipped()) CDataLoadManager::GetMe()->mstrBasePath.clear();
        // director_ stays null when the base SetUp was skipped, hence the check. This comes before
        // the base TearDown, whose reset would otherwise still run with the observer in place.
        if (director_) director_->setSceneObserver(nullptr);
        ScreensFixture::TearDown();
    }
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the loader reads it. An existing file is replaced.
    void write(const std::string& rel, const std::string& text) { std::ofstream(root_ / rel) << text; }
    // Takes the array's content as ready-made <string> elements. An empty text gives an empty
    // folderPath array, which is the "no folders" case.
    void config(const std::string& folders)
    {
        write("ress/Loadconfig.plist", "<plist><dict><key>scene</key><dict><key>Texture</key><dict>"
                                       "<key>folderPath</key><array>" +
                                           folders + "</array></dict></dict></dict></plist>");
    }
    // Runs the loading scene for one frame and returns its layer, or null when the scene's first
    // child is of another type. The tests rely on this first frame counting no texture yet; with
    // nothing to load it is already enough for the hand-over.
    CLoadRessLayer* open()
    {
        qe::Scene* scene = CLoadRessLayer::scene();
        director_->runWithScene(scene);
        frames(1);
        return dynamic_cast<CLoadRessLayer*>(scene->getChildren().front());
    }
    // Game scenes handed to the director.
    size_t gameScenes() const { return gameScenes_; }
    std::filesystem::path root_;
    size_t gameScenes_ = 0;
};

TEST_F(LoadingScene, CountsThreeTexturesAs33Then66Then100AndThenOpensTheGame)
{
    // Two of the three keys in the list match a configured folder: the full path ending in /actor/
    // and the plain fx/. The other/ entry is configured nowhere, so its x.png must not be counted
    // and the total is 2 + 1 = 3.
    config("<string>actor/</string><string>fx/</string>");
    // One folder keyed by its full path, the other relative to the resource folder.
    write("ress/kvbn.json", R"({"path": [{")" + (root_ / "ress").string() +
                                R"(/actor/": ["ress/actor/a.png", "ress/actor/b.png"]}, {"other/": ["x.png"]},
                                {"fx/": ["ress/fx/c.png"]}]})");
    CLoadRessLayer* layer = open();
    ASSERT_NE(layer, nullptr);
    qe::RefPtr<CLoadRessLayer> keep(layer); // past the hand-over to the game scene
    CDataLoadManager* loader = CDataLoadManager::GetMe();
    EXPECT_EQ(loader->mnTotal, 3u);
    ASSERT_EQ(loader->mvPaths.size(), 2u);
    EXPECT_EQ(loader->mvPaths[0].mvFiles, (std::vector<std::string>{"ress/actor/a.png", "ress/actor/b.png"}));
    // The label is still empty here because the frame run by open() has not counted a texture.
    EXPECT_EQ(layer->mpProgress->getString(), "");
    std::vector<std::string> seen;
    // One frame counts one texture. The share is cut, not rounded: 1 of 3 gives 33, 2 of 3 gives
    // 66 (from 66.67) and 3 of 3 gives 100. The game scene must arrive in the same frame as the
    // third texture, not earlier.
    for (int i = 0; i < 3; ++i) {
        frames(1);
        seen.push_back(layer->mpProgress->getString());
        EXPECT_EQ(gameScenes(), i == 2 ? 1u : 0u) << "after texture " << i + 1;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"33%", "66%", "100%"}));
    // The list names the file relative to the resource folder, while the cache holds it under its
    // full path.
    EXPECT_NE(qe::TextureCache::getInstance().getTextureForKey((root_ / "ress/fx/c.png").string()), nullptr);
    // Further frames must not hand over a second time.
    frames(10);
    EXPECT_EQ(gameScenes(), 1u);
}

// The same file stands under two folders. The total counts list entries, not distinct files, so
// the first entry gives 50% and the second 100%, although the image is the same.
TEST_F(LoadingScene, AnImageListedTwiceIsRequestedAndCountedTwice)
{
    config("<string>actor/</string><string>fx/</string>");
    write("ress/kvbn.json", R"({"path": [{"actor/": ["ress/fx/c.png"]}, {"fx/": ["ress/fx/c.png"]}]})");
    CLoadRessLayer* layer = open();
    qe::RefPtr<CLoadRessLayer> keep(layer); // past the hand-over to the game scene
    EXPECT_EQ(CDataLoadManager::GetMe()->mnTotal, 2u);
    frames(1);
    EXPECT_EQ(layer->mpProgress->getString(), "50%");
    frames(1);
    EXPECT_EQ(layer->mpProgress->getString(), "100%");
    EXPECT_EQ(gameScenes(), 1u);
}

TEST_F(LoadingScene, NamingNoImageGoesOnToTheGameAtOnce)
{
    // Three ways to end up with a total of 0: no folder configured, a configured folder the list
    // has no key for (actor/ is asked for, only fx/ is listed), and a list that is not valid JSON.
    // None may leave the player on the loading screen.
    struct Case {
        const char* name;
        std::string folders;
        std::string list;
    } cases[] = {
        {"no folders", "", R"({"path": []})"},
        {"folder without key", "<string>actor/</string>", R"({"path": [{"fx/": ["ress/fx/c.png"]}]})"},
        {"list does not parse", "<string>actor/</string>", "{ not json"},
    };
    for (const auto& c : cases) {
        config(c.folders);
        write("ress/kvbn.json", c.list);
        // The counter runs on through the cases, so each one is measured against its value before
        // opening.
        size_t before = gameScenes();
        open();
        EXPECT_EQ(CDataLoadManager::GetMe()->mnTotal, 0u) << c.name;
        EXPECT_EQ(gameScenes(), before + 1) << c.name;
        // Drops this case's scenes so that the next open() starts on a director with nothing
        // running.
        director_->reset();
    }
}

// The return value separates a broken list (-1) from one that was read (1).
TEST_F(LoadingScene, ReadFromFileTellsAListThatDoesNotParse)
{
    write("ress/kvbn.json", "[1, 2");
    std::vector<std::string> files;
    EXPECT_EQ(CDataLoadManager::GetMe()->ReadFromFile("actor/", files), -1);
    // The number 5 between the two names is passed over without failing the read. The same vector
    // served the failed call, so the exact match below also shows that nothing was left in it from
    // there.
    write("ress/kvbn.json", R"({"path": [{"actor/": ["a", 5, "b"]}]})");
    EXPECT_EQ(CDataLoadManager::GetMe()->ReadFromFile("actor/", files), 1);
    EXPECT_EQ(files, (std::vector<std::string>{"a", "b"}));
}

TEST_F(LoadingScene, ShowsATipFromTheHelpTableThatFollowsAGivenSeed)
{
    useResources(resources_); // the real help table and pictures
    // Builds a loading scene without running it and returns its tip, which it recognises by the
    // font size 25 among the layer's labels. An empty result means no such label was found, which
    // is why the test later checks that the first tip is not empty.
    auto tipOf = [&] {
        qe::Scene* scene = CLoadRessLayer::scene();
        qe::Node* layer = scene->getChildren().front();
        std::string tip;
        for (qe::Node* child : layer->getChildren())
            if (auto* label = dynamic_cast<qe::Label*>(child); label && label->getSystemFontSize() == 25.f)
                tip = label->getString();
        EXPECT_NE(layer->getChildByTag(10086), nullptr);
        return tip;
    };
    qe::Random::setFixedSeed(true);
    qe::Random::seed(7);
    std::string first = tipOf();
    qe::Random::seed(7);
    EXPECT_EQ(tipOf(), first);
    // Another seed can pick another tip (a tip fixed whatever the seed would pass above).
    std::set<std::string> tips{first};
    // Forty seeds must give at least three different tips. The threshold is low because several
    // seeds may land on the same row.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        qe::Random::seed(seed);
        tips.insert(tipOf());
    }
    // The switch is global, so it is turned off again for the tests that follow.
    qe::Random::setFixedSeed(false);
    EXPECT_FALSE(first.empty());
    EXPECT_GE(tips.size(), 3u);
}

// A seed given for the run is applied once: a loading screen draws its tip from the run's
// generator and the draws after it carry on, so the next level does not replay the last.
TEST_F(LoadingScene, AFixedSeedIsNotAppliedAgainByTheNextLoadingScreen)
{
    useResources(resources_);
    qe::Random::setFixedSeed(true);
    qe::Random::seed(7);
    std::set<int32_t> before;
    for (int i = 0; i < 5; ++i) before.insert(qe::Random::next()); // the run so far
    ASSERT_NE(CLoadRessLayer::scene(), nullptr);
    std::vector<int32_t> again;
    // Had the screen seeded again with 7, the draws would restart. With one draw spent on the tip,
    // the next five would be numbers 2 to 6 of the sequence, and 2 to 5 are already in the set, so
    // draws 0 to 3 would be reported.
    for (int i = 0; i < 5; ++i)
        if (before.count(qe::Random::next())) again.push_back(i);
    qe::Random::setFixedSeed(false);
    // The message is only built when the check fails, so front() is not called on an empty vector.
    EXPECT_TRUE(again.empty()) << "the loading screen started the sequence over; draw " << again.front()
                               << " after it repeats one from before";
}

// The percentage at its widest ("100%"), the tip, the wheel and the bird: the wheel and the
// bird share the centre; nothing else touches, and everything is on screen.
TEST_F(LoadingScene, KeepsItsElementsApartOnEveryScreenShape)
{
    useResources(resources_);
    // The layer is laid out from these two globals. They are changed for each shape and put back
    // at the end.
    const qe::Size savedWin = g_Winsize;
    const qe::Vec2 savedHalf = g_Winsizehalf;
    CTable* help = g_pGameinfo->GetTable(CSV_HELP);
    ASSERT_NE(help, nullptr);
    ASSERT_GT(help->mnRowCount, 0);
    struct Shape {
        const char* name;
        float w, h;
    } shapes[] = {{"4:3", 1024, 768},  {"3:2", 960, 640},  {"16:10", 1280, 800},
                  {"16:9", 1136, 640}, {"2:1", 1280, 640}, {"19.5:9", 1560, 720}};
    for (const Shape& shape : shapes) {
        g_Winsize = ComputeDesignSize(shape.w, shape.h);
        g_Winsizehalf = {g_Winsize.width * 0.5f, g_Winsize.height * 0.5f};
        // Every tip, since each start picks one.
        for (int row = 1; row <= help->mnRowCount; ++row) {
            SCOPED_TRACE(std::string(shape.name) + ", tip " + std::to_string(row));
            qe::Random::setFixedSeed(true);
            qe::Random::seed(1);
            uint32_t seed = 1;
            // Find a seed that picks this row: the layer draws the row itself.
            for (; seed < 2000; ++seed) {
                qe::Random::seed(seed);
                if (1 + qe::Random::next() % uint32_t(help->mnRowCount) == uint32_t(row)) break;
            }
            // The trial above used up the first draw, so the seed is set again for the layer to
            // get the same number.
            qe::Random::seed(seed);
            qe::Scene* scene = CLoadRessLayer::scene();
            auto* layer = dynamic_cast<CLoadRessLayer*>(scene->getChildren().front());
            qe::Random::setFixedSeed(false);
            ASSERT_NE(layer, nullptr);
            // Set before the boxes are measured, since the label's box follows its text.
            layer->mpProgress->setString("100%");
            qe::Label* tip = nullptr;
            for (qe::Node* child : layer->getChildren())
                if (auto* label = dynamic_cast<qe::Label*>(child); label && label->getSystemFontSize() == 25.f)
                    tip = label;
            ASSERT_NE(tip, nullptr);
            // FieldByName reads from the table's current row, so that row is chosen first. The
            // comparison proves that the seed search and the layer agree on the row.
            help->mnCurRow = row;
            EXPECT_EQ(tip->getString(), help->FieldByName("des")->AsString());
            qe::Node* wheel = nullptr;
            // The wheel has no tag to ask for, so it is found by exclusion: local z order 0, not a
            // label, and not the node tagged 10086.
            for (qe::Node* child : layer->getChildren())
                if (child->getLocalZOrder() == 0 && !dynamic_cast<qe::Label*>(child) && child->getTag() != 10086)
                    wheel = child;
            ASSERT_NE(wheel, nullptr);
            struct Box {
                const char* name;
                qe::Rect r;
            } boxes[] = {{"percentage", layer->mpProgress->getBoundingBox()},
                         {"tip", tip->getBoundingBox()},
                         {"wheel", wheel->getBoundingBox().unionWith(layer->getChildByTag(10086)->getBoundingBox())}};
            const qe::Rect screen(0, 0, g_Winsize.width, g_Winsize.height);
            for (const Box& b : boxes) {
                // An empty box would pass the position checks below without anything being shown.
                EXPECT_GT(b.r.size.height, 0.f) << b.name;
                EXPECT_TRUE(b.r.minX() >= screen.minX() && b.r.maxX() <= screen.maxX() && b.r.minY() >= 0.f &&
                            b.r.maxY() <= screen.maxY())
                    << b.name << " leaves the screen";
            }
            // Compares the pairs 0-1, 0-2 and 1-2 once each.
            for (size_t i = 0; i < 3; ++i)
                for (size_t j = i + 1; j < 3; ++j) {
                    // Apart by a few pixels at least, not merely not overlapping.
                    const qe::Rect& a = boxes[i].r;
                    const qe::Rect& b = boxes[j].r;
                    // A gap of 4 on one side is enough. With a.maxY() at 100, a b.minY() of 104
                    // passes and 103 does not, unless the boxes are apart in another direction.
                    const bool apart = a.maxY() + 4.f <= b.minY() || b.maxY() + 4.f <= a.minY() ||
                                       a.maxX() + 4.f <= b.minX() || b.maxX() + 4.f <= a.minX();
                    EXPECT_TRUE(apart) << boxes[i].name << " touches the " << boxes[j].name;
                }
        }
    }
    g_Winsize = savedWin;
    g_Winsizehalf = savedHalf;
}

} // namespace
