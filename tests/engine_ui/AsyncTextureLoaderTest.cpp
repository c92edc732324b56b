/*
 * Requests images from the shared texture loader and checks when, where and in what order the
 * callbacks come. Requests only queue work; stepping the director delivers the results, one a
 * frame, on the thread that runs the test. The loader outlives each test, so the fixture cancels
 * what is still pending.
 */
#include "UiFixture.h"

#include "engine/render/Texture2D.h"
#include "engine/ui/AsyncTextureLoader.h"

#include <thread>

namespace {

class AsyncTextureLoaderTest : public UiFixture {
protected:
    void TearDown() override
    {
        // Callbacks capture locals of the test by reference, so a request left over must not be
        // delivered during a later test.
        qe::AsyncTextureLoader::getInstance().cancelAll();
        UiFixture::TearDown();
    }
};

TEST_F(AsyncTextureLoaderTest, CompletesOnTheMainThreadOnePerFrameInRequestOrder)
{
    writeImage("a.png", 64, 32, {255, 0, 0, 255});
    writeImage("b.png", 16, 16, {0, 255, 0, 255});
    runScene();
    auto& loader = qe::AsyncTextureLoader::getInstance();
    struct Done {
        std::string name;
        qe::Texture2D* texture;
        std::thread::id thread;
        uint64_t frame;
    };
    std::vector<Done> done;
    auto record = [&](const char* name) {
        return [&done, name](qe::Texture2D* t) {
            done.push_back({name, t, std::this_thread::get_id(), qe::Director::getInstance()->getTotalFrames()});
        };
    };
    loader.addImageAsync("a.png", record("a"));
    loader.addImageAsync("missing.png", record("missing"));
    loader.addImageAsync("b.png", record("b"));
    loader.addImageAsync("a.png", record("a again"));
    EXPECT_TRUE(done.empty()); // never inside the request
    EXPECT_EQ(loader.getPendingCount(), 4u);
    const uint64_t start = qe::Director::getInstance()->getTotalFrames();
    step(6);
    ASSERT_EQ(done.size(), 4u);
    const char* order[] = {"a", "missing", "b", "a again"};
    for (size_t i = 0; i < done.size(); ++i) {
        EXPECT_EQ(done[i].name, order[i]);
        EXPECT_EQ(done[i].thread, std::this_thread::get_id());
        // Results come on consecutive frames from the first step on: with start at 100 they land
        // on 101 to 104. The missing file takes up a frame like the others.
        EXPECT_EQ(done[i].frame, start + 1 + i);
    }
    ASSERT_NE(done[0].texture, nullptr);
    EXPECT_EQ(done[0].texture->getPixelsWide(), 64);
    EXPECT_EQ(done[1].texture, nullptr);
    EXPECT_NE(
        std::find_if(logs_.begin(), logs_.end(),
                     [](const std::string& l) { return l.find("missing.png: image not found") != std::string::npos; }),
        logs_.end());
    EXPECT_EQ(done[3].texture, done[0].texture); // the cache holds one texture per file
    EXPECT_EQ(qe::TextureCache::getInstance().getTextureForKey((dir_ / "b.png").string()), done[2].texture);
    EXPECT_EQ(loader.getPendingCount(), 0u);
}

TEST_F(AsyncTextureLoaderTest, KeepsPollingAfterTheDirectorDropsItsSchedules)
{
    writeImage("a.png", 8, 8, {1, 2, 3, 255});
    runScene();
    int calls = 0;
    auto& loader = qe::AsyncTextureLoader::getInstance();
    loader.addImageAsync("a.png", [&](qe::Texture2D*) { ++calls; });
    step(2);
    // The reset drops the loader's polling along with the other schedules, so the second request
    // has to get it going again or its callback would not come.
    qe::Director::getInstance()->reset();
    runScene();
    loader.addImageAsync("a.png", [&](qe::Texture2D*) { ++calls; });
    step(2);
    EXPECT_EQ(calls, 2);
}

} // namespace
