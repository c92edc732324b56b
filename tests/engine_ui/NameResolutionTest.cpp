// Pictures named by layouts and by code are found once through the search paths and then
// remembered; a change of search paths (or resource folder) finds them again.
#include "UiFixture.h"

#include "engine/render/Texture2D.h"
#include "engine/scene/Sprite.h"

namespace {

// Each picture has its own width, and the tests tell by it which file was found: 2 for a/, 3 for
// b/, 4 for b/scene/ and 5 for a/scene/.
class NameResolution : public UiFixture {
protected:
    // Two folders with a picture of the same name, told apart by colour.
    void SetUp() override
    {
        UiFixture::SetUp();
        writeImage("a/pic.png", 2, 2, {200, 0, 0, 255});
        writeImage("b/pic.png", 3, 3, {0, 200, 0, 255});
        writeImage("b/scene/pic.png", 4, 4, {0, 0, 200, 255});
        writeImage("a/scene/pic.png", 5, 5, {90, 90, 90, 255});
        writeFile("a/scene/one.ccbi", R"({"root": {"kind": "sprite", "file": "pic.png"}})");
        writeFile("b/scene/one.ccbi", R"({"root": {"kind": "sprite", "file": "pic.png"}})");
    }
    // Reads the layout and returns its picture's width, or 0 when there is no sprite or texture.
    // The root path makes "pic.png" mean the one in scene/; a picture from the folder above would
    // give 2 or 3.
    int layoutPictureWidth()
    {
        qe::LayoutReader* reader = qe::LayoutReader::create();
        reader->setRootPath("scene/");
        auto* sprite = dynamic_cast<qe::Sprite*>(reader->readNodeGraphFromFile("scene/one"));
        EXPECT_NE(sprite, nullptr);
        return sprite && sprite->getTexture() ? sprite->getTexture()->getPixelsWide() : 0;
    }
};

} // namespace

TEST_F(NameResolution, ATextureNameFollowsTheSearchPaths)
{
    auto& files = qe::FileUtils::instance();
    auto& cache = qe::TextureCache::getInstance();
    files.setSearchPaths({"a/"});
    qe::Texture2D* first = cache.addImage("pic.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getPixelsWide(), 2);
    EXPECT_EQ(cache.addImage("pic.png"), first) << "the same name, the same picture";
    files.setSearchPaths({"b/", "a/"});
    qe::Texture2D* second = cache.addImage("pic.png");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getPixelsWide(), 3) << "found again in the path that now comes first";
    files.setSearchPaths({"a/"});
    // Compares pointers: the texture from a/ stayed in the cache while b/ came first, and is found
    // again without a second copy.
    EXPECT_EQ(cache.addImage("pic.png"), first);
    cache.removeTexture(first);
    qe::Texture2D* again = cache.addImage("pic.png");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getPixelsWide(), 2) << "a removed picture is read again, not remembered";
    EXPECT_EQ(cache.addImage("no_such.png"), nullptr);
}

TEST_F(NameResolution, ALayoutsPictureFollowsTheSearchPaths)
{
    auto& files = qe::FileUtils::instance();
    files.setSearchPaths({"a/"});
    EXPECT_EQ(layoutPictureWidth(), 5);
    // The repeated read must give the same picture as the first.
    EXPECT_EQ(layoutPictureWidth(), 5);
    files.setSearchPaths({"b/", "a/"});
    // Drops the layouts already read, so that the next read looks the document up in the new order
    // too.
    qe::LayoutReader::purgeDocumentCache();
    EXPECT_EQ(layoutPictureWidth(), 4) << "the layout and its picture found again where they now come first";
}
