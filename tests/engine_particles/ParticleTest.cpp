/*
 * Checks particle configs and running particle systems, from property-list text to pixels. Tests
 * build a map of keys with steady, change or erase entries, and pass it through plist and config
 * to get a ParticleConfig. ParticleScene then runs a system made from it on a 96 x 64 software
 * stage, stepping the director by fixed sixtieths of a second so that frame counts stand for exact
 * times. Results are read from the particle count, the particle positions or the red squares in
 * the rendered picture.
 */
#include "engine/backend/Backend.h"
#include "engine/base/Random.h"
#include "engine/particles/ParticleConfig.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/scene/Director.h"
#include "engine/platform/View.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/render/Texture2D.h"
#include "support/GameEnvironmentTest.h"
#include "support/SoftwareStage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

using namespace qe;

namespace {

constexpr float kDt = 1.f / 60.f;

// Values are pasted in as they stand, so each must already carry its own tag, such as <real> or
// <integer>; that also lets a test put in a malformed one. Nothing is escaped.
std::string plist(const std::map<std::string, std::string>& keys)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n";
    for (const auto& [k, v] : keys) s += "<key>" + k + "</key>" + v + "\n";
    return s + "</dict></plist>\n";
}

std::string real(float v) { return "<real>" + std::to_string(v) + "</real>"; }

// Red squares that never move or fade: easy to find in a picture.
std::map<std::string, std::string> steady(float rate, int maxParticles, float duration = -1.f)
{
    // Callers override or erase single keys of this map. The life of 10 seconds is 600 frames, so
    // no particle dies during a test that leaves it as it is.
    return {{"maxParticles", "<integer>" + std::to_string(maxParticles) + "</integer>"},
            {"emissionRate", real(rate)},
            {"duration", real(duration)},
            {"particleLifespan", real(10.f)},
            {"startParticleSize", real(8.f)},
            {"startColorRed", real(1.f)},
            {"startColorGreen", real(0.f)},
            {"startColorBlue", real(0.f)},
            {"startColorAlpha", real(1.f)},
            {"finishColorRed", real(1.f)},
            {"finishColorGreen", real(0.f)},
            {"finishColorBlue", real(0.f)},
            {"finishColorAlpha", real(1.f)},
            {"emitterType", "<integer>0</integer>"}};
}

ParticleConfig config(const std::map<std::string, std::string>& keys)
{
    ParticleConfig c;
    std::string text = plist(keys), error;
    // EXPECT rather than ASSERT, because ASSERT can only return from a void function; after a
    // failure the caller still gets a config, and the test is marked failed.
    EXPECT_TRUE(c.parse(text.data(), text.size(), "ress/effect/test.plist", error)) << error;
    return c;
}

class ParticleScene : public GameEnvironmentTest {
protected:
    ParticleScene() : GameEnvironmentTest(GameEnvironment::Resources::Kept) {}
    void SetUp() override
    {
        GameEnvironmentTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that call, so it has to be
        // checked here before the environment is used.
        if (IsSkipped() || HasFatalFailure()) return;
        std::string error;
        director = env_.director();
        backend = OpenSoftwareStage(96, 64, error);
        ASSERT_TRUE(backend) << error;
        scene = Scene::create();
        director->runWithScene(scene);
        director->mainLoop(kDt);
        // Seeded after the first frame, so whatever that frame draws from the generator cannot
        // shift the numbers a test sees.
        Random::seed(1234);
    }
    void TearDown() override
    {
        // The base goes first, so the backend still exists while the environment is torn down.
        GameEnvironmentTest::TearDown();
        backend.reset();
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) director->mainLoop(kDt);
    }
    // Takes stage coordinates with y up, while picture rows count from the top: on the 64 high
    // stage y = 20 is row 43. The colour limits leave some room for blending and rounding.
    bool redAt(float x, float y)
    {
        Image img;
        EXPECT_TRUE(director->getRenderer()->readPixels(img));
        Color4B c = img.pixel(int(x), int(64 - y - 1));
        return c.r > 200 && c.g < 50 && c.b < 50;
    }
    Director* director = nullptr;
    Scene* scene = nullptr;
    std::unique_ptr<Backend> backend;
};

} // namespace

TEST(ParticleConfig, ReadsTheDesignerKeys)
{
    auto keys = steady(20.f, 50, 2.f);
    keys["gravityx"] = real(3.f);
    keys["gravityy"] = real(-9.5f);
    keys["angleVariance"] = real(15.f);
    keys["blendFuncSource"] = "<integer>1</integer>";
    keys["blendFuncDestination"] = "<integer>771</integer>";
    keys["textureFileName"] = "<string>spark.png</string>";
    keys["sourcePositionVariancex"] = real(4.f);
    ParticleConfig c = config(keys);
    EXPECT_EQ(c.maxParticles, 50);
    EXPECT_FLOAT_EQ(c.duration, 2.f);
    EXPECT_FLOAT_EQ(c.emissionRate, 20.f);
    EXPECT_EQ(c.gravity, Vec2(3.f, -9.5f));
    EXPECT_FLOAT_EQ(c.angleVar, 15.f);
    EXPECT_EQ(c.blend, BlendFunc::alphaPremultiplied());
    EXPECT_EQ(c.textureFileName, "spark.png");
    EXPECT_FLOAT_EQ(c.sourcePositionVar.x, 4.f);
    // No key for the finish size was given, and the config shows that as -1.
    EXPECT_FLOAT_EQ(c.endSize, -1.f);

    // With a pool of 50 and a life of 10 seconds that gives 5 particles a second.
    keys.erase("emissionRate"); // derived: the pool refills over one life
    EXPECT_FLOAT_EQ(config(keys).emissionRate, 50.f / 10.f);
}

TEST(ParticleConfig, BrokenFilesNameTheFileAndKey)
{
    struct Case {
        std::string text;
        const char* reason;
    };
    auto noMax = steady(1.f, 1);
    noMax.erase("maxParticles");
    auto badNumber = steady(1.f, 1);
    badNumber["speed"] = "<real>fast</real>";
    auto zeroMax = steady(1.f, 1);
    zeroMax["maxParticles"] = "<integer>0</integer>";
    auto hugeMax = steady(1.f, 1);
    // Far enough out to fail the general number range first, so the message expected differs from
    // the one for zero, which fails the key's own limits.
    hugeMax["maxParticles"] = "<integer>2000000000</integer>";
    auto radius = steady(1.f, 1);
    radius["emitterType"] = "<integer>7</integer>";
    const Case cases[] = {
        // The shared property-list reader names the line and column.
        {"<plist><dict><key>a</key>", "test.plist:1:"},
        {"<plist><array/></plist>", "test.plist: no <dict>"},
        {"<plist><dict><key>a</key></dict></plist>", "key \"a\" has no value"},
        {"<dict><key>a</key><real>1</real></dict>", "the root element is not <plist>"},
        {plist(noMax), "key 'maxParticles' is missing"},
        {plist(badNumber), "\"fast\" is not a number"},
        {plist(zeroMax), "key 'maxParticles' must be 1..100000"},
        {plist(hugeMax), "key 'maxParticles' is 2000000000, outside -1e9..1e9"},
        {plist(radius), "key 'emitterType' must be 0 (gravity) or 1 (radius)"},
    };
    for (const Case& c : cases) {
        ParticleConfig pc;
        std::string error;
        EXPECT_FALSE(pc.parse(c.text.data(), c.text.size(), "ress/effect/test.plist", error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // rfind with position 0 can match only at the start, so this demands that the message
        // begins with the file's path.
        EXPECT_EQ(error.rfind("ress/effect/test.plist", 0), 0u) << error;
    }
    ParticleConfig pc;
    std::string error;
    EXPECT_FALSE(pc.loadFile("/nonexistent/fx.plist", error));
    EXPECT_EQ(error, "/nonexistent/fx.plist: particle file not found");
}

TEST_F(ParticleScene, EmitsAtItsRateUpToItsPool)
{
    ParticleSystem* ps = ParticleSystem::createWithConfig(config(steady(10.f, 25)));
    ASSERT_NE(ps, nullptr);
    scene->addChild(ps);
    struct Step {
        int frames;
        int count;
    };
    // 10 per second: one every 6 frames, until the pool of 25 is full.
    const Step steps[] = {{5, 0}, {1, 1}, {54, 10}, {60, 20}, {60, 25}, {120, 25}};
    // The steps add up: after 180 frames the rate alone would give 30 particles, but the pool
    // holds 25. Even at frame 300 the oldest is only 5 seconds into its life of 10, so none has
    // left the count.
    for (const Step& s : steps) {
        frames(s.frames);
        EXPECT_EQ(ps->getParticleCount(), s.count) << "after " << s.frames << " more frames";
    }
    EXPECT_TRUE(ps->isFull());
}

TEST_F(ParticleScene, StopsAfterItsDurationAndNeverRemovesItself)
{
    auto keys = steady(60.f, 100, 0.5f);
    // A life of 60 frames instead of 600, so the test can watch the last particle die.
    keys["particleLifespan"] = real(1.f);
    ParticleSystem* ps = ParticleSystem::createWithConfig(config(keys));
    scene->addChild(ps);
    frames(29);
    EXPECT_TRUE(ps->isActive());
    frames(1); // half a second has passed
    EXPECT_FALSE(ps->isActive());
    int emitted = ps->getParticleCount();
    // Half a second at 60 a second is 30; one either way is allowed because summed float steps may
    // land just beside a whole particle.
    EXPECT_NEAR(emitted, 30, 1);
    frames(10);
    EXPECT_LE(ps->getParticleCount(), emitted) << "no new particles once stopped";
    // Together with the 10 frames before, 70 have passed since the stop, more than the 60 that the
    // youngest particle lives.
    frames(60);
    EXPECT_EQ(ps->getParticleCount(), 0);
    EXPECT_EQ(ps->getParent(), scene) << "a finished system stays until its owner removes it";
    ps->resetSystem();
    EXPECT_TRUE(ps->isActive());
    frames(10);
    EXPECT_EQ(ps->getParticleCount(), 10);
    ps->stopSystem();
    EXPECT_FALSE(ps->isActive());
    frames(10);
    EXPECT_EQ(ps->getParticleCount(), 10) << "living particles play out";
}

// Moves first the parent and then the emitter, and looks where the one living particle is drawn
// after each move. Relative follows only the parent, Free follows neither, and Grouped follows
// both.
TEST_F(ParticleScene, RelativeParticlesFollowTheParentNotTheEmitter)
{
    struct Case {
        ParticleSystem::PositionType type;
        bool followsParent;
        bool followsEmitter;
    };
    const Case cases[] = {
        {ParticleSystem::PositionType::Relative, true, false},
        {ParticleSystem::PositionType::Free, false, false},
        {ParticleSystem::PositionType::Grouped, true, true},
    };
    for (const Case& c : cases) {
        Node* parent = Node::create();
        parent->setPosition(20, 20);
        scene->addChild(parent);
        // A pool of one that stays full for 10 seconds: no second particle can appear at the new
        // place and be taken for the first one having moved.
        ParticleSystem* ps = ParticleSystem::createWithConfig(config(steady(60.f, 1)));
        ps->setPositionType(c.type);
        parent->addChild(ps);
        frames(3); // one particle, at the emitter (20, 20)
        ASSERT_EQ(ps->getParticleCount(), 1);
        EXPECT_TRUE(redAt(20, 20));
        parent->setPosition(50, 20);
        frames(1);
        EXPECT_EQ(redAt(50, 20), c.followsParent) << int(c.type);
        EXPECT_EQ(redAt(20, 20), !c.followsParent) << int(c.type);
        // Where the particle stands before the emitter moves: at the parent's new place if it
        // followed, otherwise where it was born.
        float before = c.followsParent ? 50.f : 20.f;
        // Relative to the parent at (50, 20) this puts the emitter at (50, 50), well clear of the
        // 8 wide square at either earlier place.
        ps->setPosition(0, 30);
        frames(1);
        EXPECT_EQ(redAt(before, 20), !c.followsEmitter) << int(c.type);
        EXPECT_EQ(redAt(50, 50), c.followsEmitter) << int(c.type);
        // Clears the stage, or the red square of this case would be found by the next one.
        scene->removeAllChildren();
    }
}

TEST_F(ParticleScene, SameSeedSameParticles)
{
    auto keys = steady(30.f, 20);
    keys["speed"] = real(40.f);
    keys["speedVariance"] = real(20.f);
    keys["angleVariance"] = real(180.f);
    keys["gravityy"] = real(-30.f);
    std::vector<Vec2> runs[2];
    for (auto& positions : runs) {
        // Both runs must start from the same generator state, so the seed is set again before the
        // system is created.
        Random::seed(99);
        ParticleSystem* ps = ParticleSystem::createWithConfig(config(keys));
        scene->addChild(ps);
        frames(40);
        for (int i = 0; i < ps->getParticleCount(); ++i) positions.push_back(ps->getParticles()[i].pos);
        scene->removeAllChildren();
    }
    ASSERT_FALSE(runs[0].empty());
    // Compared exactly, without a tolerance: the same seed and the same frame steps must repeat
    // each position.
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(runs[0].front(), runs[0].back()) << "variance spreads the particles";
}

// The effects shipped in ress/particle (pictures drawn by the art build) all read and emit.
TEST_F(ParticleScene, ShippedEffectsLoadAndRun)
{
    const char* res = std::getenv("QUOREL_RESOURCES");
    ASSERT_NE(res, nullptr);
    for (const char* name : {"spark", "smoke", "fire_trail"}) {
        std::string path = std::string(res) + "/ress/particle/" + name + ".plist";
        ParticleSystem* ps = ParticleSystem::create(path);
        ASSERT_NE(ps, nullptr) << path;
        // Drawn with their picture, not as squares: white, shaped by alpha alone, clear at
        // the rim, so any tint and premultiplying leave no fringe.
        ASSERT_NE(ps->getTexture(), nullptr) << name;
        const Image& pic = ps->getTexture()->getImage();
        ASSERT_FALSE(pic.empty()) << name;
        int opaque = 0;
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < pic.width; ++x) {
                const Color4B c = pic.pixel(x, y);
                ASSERT_TRUE(c.r == 255 && c.g == 255 && c.b == 255) << name << " at " << x << "," << y;
                // Counts texels more than half opaque, so a picture that is wholly clear, which
                // would pass the white and rim checks, still fails.
                opaque += c.a > 128;
                if (x == 0 || y == 0 || x == pic.width - 1 || y == pic.height - 1) {
                    ASSERT_EQ(c.a, 0) << name << " rim at " << x << "," << y;
                }
            }
        EXPECT_GT(opaque, 0) << name;
        ps->setPositionType(ParticleSystem::PositionType::Relative);
        ps->setPosition(48, 32);
        scene->addChild(ps);
        frames(10);
        EXPECT_GT(ps->getParticleCount(), 0) << name;
        scene->removeAllChildren();
    }
}
