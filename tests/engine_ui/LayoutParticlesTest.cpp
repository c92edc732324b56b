// A layout's particle node becomes a running particle system with nothing installed by
// the game.
#include "UiFixture.h"

#include "engine/particles/ParticleSystem.h"

namespace {

// At 60 particles a second that live one second, the limit of 30 is reached after half a second,
// before the first particle dies.
const char* kFountain = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>maxParticles</key><integer>30</integer>
  <key>emissionRate</key><real>60</real>
  <key>duration</key><real>-1</real>
  <key>particleLifespan</key><real>1</real>
  <key>speed</key><real>40</real>
  <key>angle</key><real>90</real>
  <key>startParticleSize</key><real>6</real>
  <key>startColorAlpha</key><real>1</real>
</dict></plist>)";

class LayoutParticles : public UiFixture {};

TEST_F(LayoutParticles, AParticleNodeIsBuiltFromItsFileAndEmitsOnceOnScreen)
{
    writeFile("ress/effect/fountain.plist", kFountain);
    // The particle file is named without its folder; the root path set on the reader below
    // supplies it.
    writeFile("ress/effect/sparkle.ccbi", R"({"root": {"kind": "node", "children": [
        {"kind": "particles", "id": "fx", "file": "fountain.plist", "position": [40, 20], "tag": 7}]}})");
    qe::Scene* scene = runScene();
    qe::LayoutReader* reader = qe::LayoutReader::create();
    reader->setRootPath("ress/effect/");
    qe::Node* root = reader->readNodeGraphFromFile("ress/effect/sparkle");
    ASSERT_NE(root, nullptr) << reader->getLastError();
    // The cast checks the type that was really built: a plain node standing in for the particles
    // would give null here.
    auto* fx = dynamic_cast<qe::ParticleSystem*>(root->getChildByTag(7));
    ASSERT_NE(fx, nullptr) << "the particle node is not a particle system";
    EXPECT_EQ(fx->getTotalParticles(), 30);
    EXPECT_EQ(fx->getPosition(), (qe::Vec2{40, 20}));
    // Loading alone emits nothing; the count starts to rise once the tree is in the running scene
    // and frames are stepped.
    EXPECT_EQ(fx->getParticleCount(), 0);
    scene->addChild(root);
    step(30); // half a second at 60 a second
    // 30 frames of 1/60 second at 60 a second make about 30 particles. The range leaves room for
    // rounding and for the frame in which emission starts.
    EXPECT_GE(fx->getParticleCount(), 25);
    EXPECT_LE(fx->getParticleCount(), 31);
}

// The particle file has a word where a number belongs and lacks its closing tags. The layout
// around it is well formed, yet it yields no tree, and the message leads from the layout to the
// particle file.
TEST_F(LayoutParticles, ABrokenParticleFileFailsTheLayoutNamingBoth)
{
    writeFile("ress/effect/broken.plist", "<plist><dict><key>maxParticles</key><integer>many</integer>");
    writeFile("ress/effect/bad.ccbi", R"({"root": {"kind": "node", "children": [
        {"kind": "particles", "file": "broken.plist"}]}})");
    qe::LayoutReader* reader = qe::LayoutReader::create();
    reader->setRootPath("ress/effect/");
    EXPECT_EQ(reader->readNodeGraphFromFile("ress/effect/bad"), nullptr);
    const std::string& error = reader->getLastError();
    EXPECT_NE(error.find("bad.ccbi"), std::string::npos) << error;
    EXPECT_NE(error.find("broken.plist"), std::string::npos) << error;
}

} // namespace
