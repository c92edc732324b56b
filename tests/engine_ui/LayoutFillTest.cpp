// Nodes marked to fill the screen grow with screens of another shape than the layout's.
#include "UiFixture.h"

#include "engine/platform/View.h"
#include "engine/scene/Layer.h"

namespace {

class LayoutFill : public UiFixture {};

// The two ratios are screen width over 96 and screen height over 64. On 144 x 64 they are 1.5 and
// 1, so cover takes 1.5 on both axes while stretch keeps 1.5 and 1 apart.
TEST_F(LayoutFill, CoverScalesEvenlyToTheLargerRatioAndStretchPerAxis)
{
    // The picture is exactly as large as the layout, so the scale a node ends up with is the ratio
    // itself.
    writeImage("bg.png", 96, 64, {10, 20, 30, 255});
    writeFile("fill.ccbi", R"({"root": {"kind": "node", "size": [96, 64], "children": [
        {"kind": "sprite", "file": "bg.png", "position": [48, 32], "fill": "cover", "tag": 1},
        {"kind": "sprite", "file": "bg.png", "position": [48, 32], "fill": "cover", "scale": 1.5, "tag": 2},
        {"kind": "colorLayer", "size": [96, 64], "fill": "stretch", "tag": 3},
        {"kind": "sprite", "file": "bg.png", "fill": "none", "tag": 4}]}})");
    struct Case {
        float w, h;
        float coverScale, stretchX, stretchY;
    } cases[] = {
        {96, 64, 1.f, 1.f, 1.f},
        {144, 64, 1.5f, 1.5f, 1.f}, // wide: the width decides
        {96, 96, 1.5f, 1.f, 1.5f},  // tall: the height decides
    };
    auto* director = qe::Director::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        // The scales are checked straight after the read, without a frame in between, so the view
        // and the design size have to be set first.
        director->setView(qe::View::createWithRect("t", qe::Rect(0, 0, c.w, c.h)));
        director->setDesignResolutionSize(c.w, c.h, qe::ResolutionPolicy::NoBorder);
        qe::LayoutReader* reader = qe::LayoutReader::create();
        qe::Node* root = reader->readNodeGraphFromFile("fill");
        ASSERT_NE(root, nullptr) << reader->getLastError();
        qe::Node* cover = root->getChildByTag(1);
        EXPECT_FLOAT_EQ(cover->getScaleX(), c.coverScale);
        EXPECT_FLOAT_EQ(cover->getScaleY(), c.coverScale);
        // Centred on the screen, it covers all of it.
        root->setPosition((c.w - 96.f) * 0.5f, (c.h - 64.f) * 0.5f);
        // The box is in the root's space, and the root is only shifted, so adding its position
        // gives screen coordinates. On 144 x 64 the picture grows to 144 x 96 around (48, 32), x
        // from -24 to 120; the root stands at x = 24, which makes it 0 to 144.
        const qe::Rect box = cover->getBoundingBox();
        EXPECT_LE(box.minX() + root->getPositionX(), 0.f);
        EXPECT_GE(box.maxX() + root->getPositionX(), c.w);
        EXPECT_LE(box.minY() + root->getPositionY(), 0.f);
        EXPECT_GE(box.maxY() + root->getPositionY(), c.h);
        // The authored scale still applies on top.
        EXPECT_FLOAT_EQ(root->getChildByTag(2)->getScaleX(), 1.5f * c.coverScale);
        qe::Node* stretch = root->getChildByTag(3);
        EXPECT_FLOAT_EQ(stretch->getScaleX(), c.stretchX);
        EXPECT_FLOAT_EQ(stretch->getScaleY(), c.stretchY);
        EXPECT_FLOAT_EQ(root->getChildByTag(4)->getScaleX(), 1.f);
    }
}

// One bad value fails the whole layout, even on a child, and the place ends in the key at fault.
TEST_F(LayoutFill, AnUnknownFillIsRefusedWithThePlace)
{
    writeFile("bad.ccbi", R"({"root": {"kind": "node", "children": [{"kind": "node", "fill": "contain"}]}})");
    qe::LayoutReader* reader = qe::LayoutReader::create();
    EXPECT_EQ(reader->readNodeGraphFromFile("bad"), nullptr);
    EXPECT_NE(reader->getLastError().find("bad.ccbi:/root/children/0/fill"), std::string::npos)
        << reader->getLastError();
}

} // namespace
