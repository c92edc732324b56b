// The effect cache: building, playing once or in a loop, parking and reuse.
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "ActorsFixture.h"
#include "engine/base/Random.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/scene/Label.h"
#include "engine/ui/AnimationManager.h"

namespace {

// A one-shot of 0.7 s and a loop of 1 s. The frame counts in the tests below are chosen from these
// lengths at 60 frames a second.
const char* const kHit = "ress/effect/zhandou_bengzi.ccbi";
const char* const kStun = "ress/effect/xuanyun.ccbi";

// Turns each three bytes into four digits of six bits, filling a short last group with '='. The
// single byte 0x4D becomes v = 0x4D0000, whose top two digits are 19 and 16, so the result is
// "TQ==".
std::string Base64(const std::vector<unsigned char>& bytes)
{
    static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned v = unsigned(bytes[i]) << 16 | (i + 1 < bytes.size() ? unsigned(bytes[i + 1]) << 8 : 0u) |
                           (i + 2 < bytes.size() ? unsigned(bytes[i + 2]) : 0u);
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

class EffectTest : public ActorsFixture {};

// The cache holds only parked copies, so a second load while the first copy is out has to build
// another one.
TEST_F(EffectTest, TwoHitsAtOnceBuildTwoCopiesThatBothReturnAndAreReused)
{
    CCEffect* a = CCEffect::LoadFile(kHit, scene_);
    CCEffect* b = CCEffect::LoadFile(kHit, scene_);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_FALSE(a->mpNode->isVisible());
    EXPECT_EQ(a->mpNode->getParent(), scene_);
    EXPECT_EQ(a->mpNode->getLocalZOrder(), 6);
    a->StartAtPos({100, 200}, false);
    b->StartAtPos({300, 200}, false);
    EXPECT_TRUE(a->mpNode->isVisible());
    EXPECT_EQ(a->mpNode->getPosition(), qe::Vec2(100, 200));
    EXPECT_EQ(Cached(kHit), 0u);
    // 70 frames are about 1.17 s, enough for both copies to finish and park themselves without a
    // StopAnim.
    frames(70); // the timeline is 0.7 s
    EXPECT_EQ(Cached(kHit), 2u);
    EXPECT_FALSE(a->mpNode->isVisible());
    EXPECT_FALSE(b->mpNode->isVisible());

    size_t children = scene_->getChildrenCount();
    qe::Node* otherParent = qe::Node::create();
    CCEffect* c = CCEffect::LoadFile(kHit, otherParent);
    CCEffect* d = CCEffect::LoadFile(kHit, otherParent);
    // Which of the two parked copies comes out first is not part of the contract, only that both
    // do and no third is built.
    EXPECT_TRUE((c == a && d == b) || (c == b && d == a));
    // Reused copies stay under the node they were built for.
    EXPECT_EQ(c->mpNode->getParent(), scene_);
    EXPECT_EQ(scene_->getChildrenCount(), children);
    EXPECT_EQ(otherParent->getChildrenCount(), 0u);
    EXPECT_EQ(Cached(kHit), 0u);
    c->StopAnim(true); // never started: stays out of the cache
    EXPECT_EQ(Cached(kHit), 0u);
    // StopAnim(true) parks only a copy that has been started. Both are started here so that the
    // stops below put them back, where ClearAll in TearDown releases them.
    c->StartAtPos({0, 0}, false);
    d->StartAtPos({0, 0}, false);
    c->StopAnim(true);
    d->StopAnim(true);
}

// A loop has no end of its own, so it leaves the screen only when its holder stops it.
TEST_F(EffectTest, ALoopNeverReturnsByItselfAndStopsOnce)
{
    CCEffect* stars = CCEffect::LoadFile(kStun, scene_);
    ASSERT_TRUE(stars);
    stars->StartAtPos({10, 10}, true);
    frames(200); // the timeline is 1 s: three turns and more
    EXPECT_TRUE(stars->mpNode->isVisible());
    EXPECT_TRUE(stars->mpAnimMgr->isRunning());
    EXPECT_EQ(Cached(kStun), 0u);
    // Starting again while it plays only moves it.
    double elapsed = stars->mpAnimMgr->getElapsed();
    stars->StartAtPos({50, 60}, true);
    EXPECT_EQ(stars->mpNode->getPosition(), qe::Vec2(50, 60));
    EXPECT_DOUBLE_EQ(stars->mpAnimMgr->getElapsed(), elapsed);
    stars->StopAnim(true);
    // The second stop must do nothing. Parking the same copy twice would let two later callers
    // receive one effect.
    stars->StopAnim(true);
    EXPECT_EQ(Cached(kStun), 1u);
    EXPECT_FALSE(stars->mpNode->isVisible());
}

// StopAnim(false) hides the effect but leaves it to the caller, who can start it again without a
// new LoadFile.
TEST_F(EffectTest, StopWithoutCacheKeepsItWithItsHolder)
{
    CCEffect* stars = CCEffect::LoadFile(kStun, scene_);
    ASSERT_TRUE(stars);
    stars->StartAtPos({0, 0}, true);
    stars->StopAnim(false);
    EXPECT_FALSE(stars->mpNode->isVisible());
    EXPECT_EQ(Cached(kStun), 0u);
    // Two seconds, twice the timeline: the stopped loop must not find its way into the cache later
    // on.
    frames(120);
    EXPECT_EQ(Cached(kStun), 0u);
    // Started once instead of looped, the same copy now parks itself. 61 frames are just past its
    // 1 s timeline.
    stars->StartAtPos({0, 0}, false);
    frames(61);
    EXPECT_EQ(Cached(kStun), 1u);
}

TEST_F(EffectTest, AReusedEffectComesBackUnflippedAndUnturned)
{
    CCEffect* e = CCEffect::LoadFile(kHit, scene_);
    ASSERT_TRUE(e);
    e->StartAtPos({0, 0}, false);
    // Callers mirror, stretch and turn the node for their own hit. Without a reset the next caller
    // would get the effect back to front, three times as tall and at 45 degrees.
    e->mpNode->setScaleX(-2.f);
    e->mpNode->setScaleY(3.f);
    e->mpNode->setRotation(45.f);
    e->StopAnim(true);
    CCEffect* again = CCEffect::LoadFile(kHit, scene_);
    ASSERT_EQ(again, e);
    EXPECT_FLOAT_EQ(e->mpNode->getScaleX(), 1.f);
    EXPECT_FLOAT_EQ(e->mpNode->getScaleY(), 1.f);
    EXPECT_FLOAT_EQ(e->mpNode->getRotation(), 0.f);
    e->StartAtPos({0, 0}, false);
    e->StopAnim(true);
}

// Parked copies stay in the scene as hidden children, so the child count shows whether clearing
// removes the node as well as the cache entry.
TEST_F(EffectTest, ClearAllReleasesTheCachedAndTheNextLoadBuildsAnew)
{
    CCEffect* e = CCEffect::LoadFile(kHit, scene_);
    ASSERT_TRUE(e);
    e->StartAtPos({0, 0}, false);
    e->StopAnim(true);
    size_t children = scene_->getChildrenCount();
    CCEffect::ClearAll();
    EXPECT_TRUE(CCEffect::mmEffects.empty());
    // The released effect takes its node along instead of leaving it hidden in the layer.
    EXPECT_EQ(scene_->getChildrenCount(), children - 1);
    CCEffect* fresh = CCEffect::LoadFile(kHit, scene_);
    ASSERT_TRUE(fresh);
    // Back to the earlier count: the new copy put one node in the place of the released one.
    EXPECT_EQ(scene_->getChildrenCount(), children);
    fresh->StartAtPos({0, 0}, false);
    fresh->StopAnim(true);
}

TEST_F(EffectTest, ClearAllReleasesWhatStillPlaysOnceButNotWhatIsHeld)
{
    // Three effects mid-play when the level goes: a hit number nobody holds, one a holder
    // took over, and a loop its holder keeps.
    CCEffect* once = CCEffect::LoadFile(kHit, scene_);
    CCEffect* held = CCEffect::LoadFile(kHit, scene_);
    CCEffect* loop = CCEffect::LoadFile(kStun, scene_);
    ASSERT_TRUE(once && held && loop);
    once->StartAtPos({0, 0}, false);
    held->StartAtPos({0, 0}, false);
    // Hold passes the ownership of a one-shot to the caller. Without it ClearAll would release
    // this effect just as it does the one above.
    held->Hold();
    loop->StartAtPos({0, 0}, true);
    qe::Node* onceNode = once->mpNode;
    // Keeps the node alive past ClearAll so its reference count and parent can still be read.
    onceNode->retain();
    const size_t children = scene_->getChildrenCount();
    frames(5);
    CCEffect::ClearAll();
    EXPECT_EQ(onceNode->referenceCount(), 1) << "only this test's reference is left";
    EXPECT_EQ(onceNode->getParent(), nullptr);
    // Taken before ClearAll, the count drops by exactly one: the node of the unheld one-shot. The
    // held one and the loop stay in the scene.
    EXPECT_EQ(scene_->getChildrenCount(), children - 1);
    onceNode->release();
    EXPECT_TRUE(held->mpNode->isVisible()) << "the holders' own are left alone";
    EXPECT_TRUE(loop->mpNode->isVisible());
    // ClearAll left these two to their holders, so the test has to hide and release them itself.
    held->StopAnim(false);
    held->release();
    loop->StopAnim(false);
    loop->release();
}

// The cache has to keep the node of a parked effect alive on its own, because the layer it was
// shown in can be destroyed first.
TEST_F(EffectTest, ACachedEffectOutlivesItsParent)
{
    qe::Node* layer = qe::Node::create();
    // Held by the test, so the layer goes at the release below and not at some later point.
    layer->retain();
    scene_->addChild(layer);
    CCEffect* e = CCEffect::LoadFile(kHit, layer);
    ASSERT_TRUE(e);
    e->StartAtPos({0, 0}, false);
    e->StopAnim(true);
    layer->removeFromParent();
    layer->release();
    frames(1);
    // Still a whole effect; clearing it touches no freed node (the sanitizer would say).
    CCEffect* again = CCEffect::LoadFile(kHit, nullptr);
    EXPECT_EQ(again, e);
    again->StartAtPos({1, 1}, false);
    again->StopAnim(true);
    CCEffect::ClearAll();
}

// A particle effect has no timeline and therefore no animation manager. Nothing ends it, even when
// it is started with false for the loop, until StopAnim is called.
TEST_F(EffectTest, ParticleEffectsRunUntilStopped)
{
    const char* file = "ress/particle/smoke.plist";
    CCEffect* e = CCEffect::LoadFile(file, scene_);
    ASSERT_TRUE(e);
    auto* particles = dynamic_cast<qe::ParticleSystem*>(e->mpNode);
    ASSERT_TRUE(particles);
    EXPECT_EQ(e->mpAnimMgr, nullptr);
    EXPECT_FALSE(particles->isVisible());
    EXPECT_EQ(particles->getPositionType(), qe::ParticleSystem::PositionType::Relative);
    // A system that removed itself when finished would leave its parent while the effect still
    // refers to it.
    EXPECT_FALSE(particles->isAutoRemoveOnFinish());
    e->StartAtPos({5, 5}, false);
    frames(30);
    EXPECT_TRUE(particles->isVisible());
    EXPECT_GT(particles->getParticleCount(), 0);
    // Ten more seconds without parking.
    frames(600);
    EXPECT_EQ(Cached(file), 0u);
    e->StopAnim(true);
    EXPECT_EQ(Cached(file), 1u);
}

// A section builds its copies ahead; a fight takes them as it would have built them. A
// copy waiting draws nothing from the game's generator: play goes on as without it.
TEST_F(EffectTest, CopiesBuiltAheadAreTakenInsteadOfBuiltAndDrawNothingWhileTheyWait)
{
    const char* smoke = "ress/particle/smoke.plist";
    const int n = CCEffect::kReadyCopies;
    // Seeds the generator, runs 30 frames and returns the next number. Two runs give the same
    // number when they drew equally often in between, so one extra draw by a waiting copy would
    // show.
    auto draws = [this, smoke](bool reserve) {
        qe::Random::seed(5);
        if (reserve) CCEffect::Reserve({smoke, kHit});
        frames(30);
        return qe::Random::next();
    };
    const int32_t plain = draws(false);
    EXPECT_EQ(draws(true), plain) << "copies waiting emitted particles";
    EXPECT_EQ(CCEffect::ReadyCount(smoke), n);
    EXPECT_EQ(CCEffect::ReadyCount(kHit), n);
    // Reserve fills up to the wanted number and does not add to it, so asking twice leaves n
    // copies ready.
    CCEffect::Reserve({smoke, kHit});
    EXPECT_EQ(CCEffect::ReadyCount(kHit), n) << "as many as asked, not more";

    std::vector<CCEffect*> taken;
    for (int i = 0; i < n; ++i) {
        CCEffect* e = CCEffect::LoadFile(kHit, scene_);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->mpNode->getParent(), scene_);
        EXPECT_EQ(e->mpNode->getLocalZOrder(), 6);
        EXPECT_FALSE(e->mpNode->isVisible());
        // Each copy may be handed out once only, or two hits would move the same node.
        EXPECT_EQ(std::count(taken.begin(), taken.end(), e), 0);
        taken.push_back(e);
    }
    EXPECT_EQ(CCEffect::ReadyCount(kHit), 0);
    CCEffect* extra = CCEffect::LoadFile(kHit, scene_); // more than built ahead: built now
    ASSERT_TRUE(extra);
    taken.push_back(extra);
    for (CCEffect* e : taken) e->StartAtPos({0, 0}, false);
    frames(70);
    // The n copies built ahead and the extra one are all parked alike after playing, wherever they
    // came from.
    EXPECT_EQ(Cached(kHit), size_t(n + 1));

    // A taken particle copy plays as a new one.
    CCEffect* puff = CCEffect::LoadFile(smoke, scene_);
    ASSERT_TRUE(puff);
    EXPECT_EQ(CCEffect::ReadyCount(smoke), n - 1);
    puff->StartAtPos({5, 5}, false);
    frames(30);
    EXPECT_GT(static_cast<qe::ParticleSystem*>(puff->mpNode)->getParticleCount(), 0);
    puff->StopAnim(true);

    // The next level builds as many as this one needed at once.
    CCEffect::ClearAll();
    EXPECT_EQ(CCEffect::ReadyCount(smoke), 0);
    CCEffect::Reserve({kHit});
    // The peak of n + 1 copies in use at once outlives ClearAll, so this Reserve builds one more
    // than the default.
    EXPECT_EQ(CCEffect::ReadyCount(kHit), n + 1);
    CCEffect::ClearAll();
}

// A missing layout, a missing particle file and a null name all give null, and none of them leaves
// an entry in the cache.
TEST_F(EffectTest, AnUnreadableFileGivesNoEffect)
{
    EXPECT_EQ(CCEffect::LoadFile("ress/effect/no_such_effect.ccbi", scene_), nullptr);
    EXPECT_EQ(CCEffect::LoadFile("ress/effect/no_such.plist", scene_), nullptr);
    EXPECT_EQ(CCEffect::LoadFile(nullptr, scene_), nullptr);
    EXPECT_TRUE(CCEffect::mmEffects.empty());
}

// An effect file the engine refuses (a particle count past its bound, garbage, an embedded
// image past its size) is read once, not again on every shot that asks for it, until the
// level closes.
TEST_F(EffectTest, ARefusedFileIsReadOnceUntilTheCacheIsCleared)
{
    // The process id keeps test runs at the same time out of each other's folder. The
    // "ress/effect" tail matches the names passed to LoadFile, so the folder above it can serve as
    // a search path.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quorel_effects_" + std::to_string(::getpid())) / "ress" / "effect";
    std::filesystem::create_directories(dir);
    auto plist = [](const std::string& keys) {
        return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + keys + "</dict></plist>";
    };
    // 65 MB of zeros gzipped: it inflates past the 64 MB an embedded image may take.
    std::vector<unsigned char> zeros(65u << 20, 0), packed(compressBound(uLong(zeros.size())) + 64);
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    // The 64 spare bytes in the buffer leave room for the larger wrapper.
    ASSERT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    zs.next_in = zeros.data();
    zs.avail_in = uInt(zeros.size());
    zs.next_out = packed.data();
    zs.avail_out = uInt(packed.size());
    // With room for the whole output, one call with Z_FINISH must reach the end of the stream.
    // Anything else would mean a truncated image.
    ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    const std::pair<const char*, std::string> files[] = {
        {"count.plist", plist("<key>maxParticles</key><real>2000000000</real>")},
        {"garbage.plist", "\x01\x02 not a property list"},
        {"image.plist", plist("<key>maxParticles</key><integer>10</integer><key>textureImageData</key><string>" +
                              Base64(packed) + "</string>")},
        {"garbage.ccbi", "{ \"root\": "},
    };
    // Each stream is a temporary, so its file is flushed and closed by the end of the statement,
    // before LoadFile reads it.
    for (const auto& f : files) std::ofstream(dir / f.first, std::ios::binary) << f.second;
    qe::FileUtils::instance().addSearchPath(dir.parent_path().parent_path().string());
    for (const auto& f : files) {
        const std::string name = std::string("ress/effect/") + f.first;
        SCOPED_TRACE(name);
        logs_.clear();
        for (int shot = 0; shot < 5; ++shot) EXPECT_EQ(CCEffect::LoadFile(name.c_str(), scene_), nullptr);
        // The log line stands for a read: five requests with one line mean that four were answered
        // from the remembered refusal.
        ASSERT_EQ(logs_.size(), 1u) << "read and refused on every shot";
        EXPECT_NE(logs_[0].find(f.first), std::string::npos) << logs_[0];
        CCEffect::ClearAll();
        // ClearAll also forgets refusals, so this request goes to the file again and logs the
        // second line.
        EXPECT_EQ(CCEffect::LoadFile(name.c_str(), scene_), nullptr);
        EXPECT_EQ(logs_.size(), 2u) << "a new level reads it again";
    }
    std::filesystem::remove_all(dir.parent_path().parent_path());
}

// Every shipped effect layout builds and has the timeline the cache plays; the hit
// numbers carry their text label.
TEST_F(EffectTest, ShippedEffectLayouts)
{
    const std::string root = qe::FileUtils::instance().resourceRoot();
    // Counts the layouts checked, so that an empty or wrong folder cannot pass as a success.
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/ress/effect")) {
        if (entry.path().extension() != ".ccbi") continue;
        std::string file = "ress/effect/" + entry.path().filename().string();
        SCOPED_TRACE(file);
        CCEffect* e = CCEffect::LoadFile(file.c_str(), scene_);
        ASSERT_TRUE(e);
        ASSERT_TRUE(e->mpAnimMgr);
        EXPECT_TRUE(e->mpAnimMgr->hasTimeline("Default Timeline"));
        // The hit numbers are picked by file name. Their text may be either label class, but it
        // must be found under tag 5555.
        if (file.find("zhandou_ben") != std::string::npos) {
            qe::Node* label = e->GetChildByTag(5555);
            EXPECT_TRUE(dynamic_cast<qe::LabelBMFont*>(label) || dynamic_cast<qe::Label*>(label));
        }
        // Started and stopped so that the copy is parked and released with the cache.
        e->StartAtPos({0, 0}, false);
        e->StopAnim(true);
        ++seen;
    }
    EXPECT_GE(seen, 6);
    // The message is evaluated only on failure, when there is a first line to show.
    EXPECT_TRUE(logs_.empty()) << logs_.front();
}

} // namespace

namespace {

// A parked copy normally stays under the parent it was built for. Once that parent is gone its
// node has none, and LoadFile must add it to the new caller's layer or it would play unseen.
TEST_F(EffectTest, ACopyWhoseLayerWentWhilePlayingJoinsTheNextCallersLayer)
{
    qe::Node* first = qe::Node::create();
    scene_->addChild(first);
    CCEffect* e = CCEffect::LoadFile(kHit, first);
    ASSERT_TRUE(e);
    e->StartAtPos({0, 0}, false);
    first->removeFromParent(); // the section ends while the number plays
    frames(80);
    e->StopAnim(true); // whether or not its timeline ran on, it is back now
    ASSERT_EQ(CCEffect::mmEffects.count(kHit), 1u);
    EXPECT_EQ(e->mpNode->getParent(), nullptr);
    qe::Node* next = qe::Node::create();
    scene_->addChild(next);
    CCEffect* again = CCEffect::LoadFile(kHit, next);
    ASSERT_EQ(again, e);
    EXPECT_EQ(e->mpNode->getParent(), next);
    again->StartAtPos({0, 0}, false);
    again->StopAnim(true);
}

} // namespace
