// Images are measured from their headers before anything is decoded: a forged header
// must not cost gigabytes, and the refusal names the file.
#include "UiFixture.h"

#include "engine/render/Texture2D.h"
#include "engine/ui/AsyncTextureLoader.h"

#include <cstring>

namespace {

// Works bit by bit, without a table. 0u - (crc & 1u) is all ones when the low bit is set and zero
// otherwise, so the polynomial is mixed in without a branch. The inversion at both ends lets an
// earlier result be passed as crc to carry on from it.
uint32_t crc32(const unsigned char* p, size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the highest byte first, as PNG wants: 640 becomes 00 00 02 80.
void put32(std::string& s, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) s += char((v >> shift) & 0xFF);
}

// The length counts the data alone, while the checksum covers the type and the data, so the two
// are joined first. The type must have four characters. With empty data the length is 0 and the
// checksum covers just the type.
void chunk(std::string& s, const char* type, const std::string& data)
{
    put32(s, uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    s += body;
    put32(s, crc32(reinterpret_cast<const unsigned char*>(body.data()), body.size()));
}

// A well-formed PNG header (signature, IHDR, an empty IDAT, IEND) claiming w x h RGBA.
std::string forgedPng(uint32_t w, uint32_t h)
{
    std::string s("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put32(ihdr, w);
    put32(ihdr, h);
    // The length is given because the literal holds zero bytes, at which a plain C string would
    // end.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    chunk(s, "IHDR", ihdr);
    chunk(s, "IDAT", "");
    chunk(s, "IEND", "");
    return s;
}

std::string forgedJpeg(uint16_t w, uint16_t h)
{
    // SOI, an APP0 segment to step over, then a baseline frame header.
    std::string s("\xFF\xD8\xFF\xE0\x00\x04\x00\x00", 8);
    // The segment length 0x0B is 11: two bytes for itself, one for the precision, four for the
    // sizes and the four added last.
    s += std::string("\xFF\xC0\x00\x0B\x08", 5);
    // The height comes before the width in this header, each with its high byte first.
    s += char(h >> 8);
    s += char(h & 0xFF);
    s += char(w >> 8);
    s += char(w & 0xFF);
    s += std::string("\x01\x01\x11\x00", 4);
    return s;
}

std::string forgedBmp(int32_t w, int32_t h)
{
    std::string s("BM", 2);
    s += std::string(12, '\0');
    // BMP stores its numbers lowest byte first, the reverse of put32.
    auto le = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
    };
    // The header gives its own size as 40: three values of four bytes plus the 28 zeros below.
    le(40);
    le(uint32_t(w));
    // The cast keeps the bits of a negative height, so -200 is stored as 0xFFFFFF38, which marks
    // an image stored from the top down.
    le(uint32_t(h));
    s += std::string(28, '\0');
    return s;
}

class ImageHeader : public UiFixture {
protected:
    void TearDown() override
    {
        // The limit is shared by the whole process, so a smaller one set by a test must not reach
        // the next.
        qe::setMaxImageSide(0);
        qe::AsyncTextureLoader::getInstance().cancelAll();
        UiFixture::TearDown();
    }
    // An empty result means the header is accepted; otherwise it holds the reason for the refusal.
    static std::string check(const std::string& bytes)
    {
        return qe::checkImageHeader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
};

// Reading a size applies no side limit, so 65535 square is still readable here. 0x80000000 is one
// more than an int can hold. The PNG cut to 20 bytes has 8 of signature, 8 of chunk length and
// type and 4 of width, so the height is lacking. The JPEG cut to 8 bytes ends before its frame
// header.
TEST_F(ImageHeader, ReadsTheDeclaredSizeOfEachFormat)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool readable;
        int w, h;
    } cases[] = {
        {"png", forgedPng(640, 480), true, 640, 480},
        {"png 65535 square", forgedPng(65535, 65535), true, 65535, 65535},
        {"png past int", forgedPng(0x80000000u, 1), false, 0, 0},
        {"png cut in IHDR", forgedPng(10, 10).substr(0, 20), false, 0, 0},
        {"jpeg", forgedJpeg(1024, 77), true, 1024, 77},
        {"jpeg without frame", forgedJpeg(1, 1).substr(0, 8), false, 0, 0},
        {"bmp bottom-up", forgedBmp(300, 200), true, 300, 200},
        {"bmp top-down", forgedBmp(300, -200), true, 300, 200},
        {"gif", "GIF89a\x10\x00\x10\x00", false, 0, 0},
        {"text", "hello, world, not an image", false, 0, 0},
        {"empty", "", false, 0, 0},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a size that is reported as read but not filled in is caught.
        int w = -1, h = -1;
        const bool ok = qe::readImageSize(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), w, h);
        EXPECT_EQ(ok, c.readable) << c.name;
        if (ok && c.readable) {
            EXPECT_EQ(w, c.w) << c.name;
            EXPECT_EQ(h, c.h) << c.name;
        }
    }
}

TEST_F(ImageHeader, RefusesPastTheSideLimitAndBelowTheRenderersLimit)
{
    EXPECT_EQ(qe::maxImageSide(), qe::kMaxImageSide);
    // The limit itself is allowed: 8192 passes and 8193 does not, even with a height of 1.
    EXPECT_EQ(check(forgedPng(8192, 8192)), "");
    EXPECT_NE(check(forgedPng(8193, 1)).find("8193x1 pixels, larger than the 8192"), std::string::npos);
    EXPECT_NE(check(forgedPng(1, 65535)).find("1x65535"), std::string::npos);
    EXPECT_NE(check(forgedPng(0, 5)).find("no pixels"), std::string::npos);
    qe::setMaxImageSide(2048); // a renderer with smaller textures
    EXPECT_NE(check(forgedJpeg(4096, 16)).find("larger than the 2048"), std::string::npos);
    EXPECT_EQ(check(forgedJpeg(2048, 16)), "");
    qe::setMaxImageSide(100000); // never above the engine's own bound
    EXPECT_EQ(qe::maxImageSide(), qe::kMaxImageSide);
}

TEST_F(ImageHeader, AForgedHugeImageIsRefusedByNameBeforeDecoding)
{
    writeFile("huge.png", forgedPng(65535, 65535));
    // Only 9000 pixels in all, so this is refused for the length of its side and not for its area.
    writeFile("wide.png", forgedPng(9000, 1));
    for (const char* name : {"huge.png", "wide.png"}) {
        qe::Image image;
        std::string error;
        EXPECT_FALSE(qe::TextureCache::decodeFile((dir_ / name).string(), image, error)) << name;
        EXPECT_NE(error.find(std::string(name) + ": the image is "), std::string::npos) << error;
        EXPECT_NE(error.find("larger than the 8192 pixels a side"), std::string::npos) << error;
        EXPECT_TRUE(image.empty()) << name;
    }
    // Through the loader thread the game goes on as for any unreadable image.
    runScene();
    std::vector<qe::Texture2D*> done;
    writeImage("ok.png", 4, 4, {1, 2, 3, 255});
    auto& loader = qe::AsyncTextureLoader::getInstance();
    loader.addImageAsync("huge.png", [&](qe::Texture2D* t) { done.push_back(t); });
    loader.addImageAsync("ok.png", [&](qe::Texture2D* t) { done.push_back(t); });
    step(3);
    ASSERT_EQ(done.size(), 2u);
    // The refused image still gets its callback, with a null texture, and the request after it is
    // served as usual.
    EXPECT_EQ(done[0], nullptr);
    EXPECT_NE(done[1], nullptr);
    EXPECT_NE(std::find_if(logs_.begin(), logs_.end(),
                           [](const std::string& l) {
                               return l.find("huge.png: the image is 65535x65535") != std::string::npos;
                           }),
              logs_.end());
}

// A picture is measured from its first bytes; a JPEG whose frame header follows a long
// metadata segment is read further, as far as the header reader goes.
TEST_F(ImageHeader, AJpegWithLongMetadataIsStillMeasured)
{
    std::string jpeg("\xFF\xD8", 2);
    const size_t metadata = 40000; // an APP1 segment far past the first read
    jpeg += std::string("\xFF\xE1", 2);
    jpeg += char((metadata + 2) >> 8);
    jpeg += char((metadata + 2) & 0xFF);
    jpeg += std::string(metadata, 'x');
    jpeg += forgedJpeg(321, 123).substr(8); // its frame header, past SOI and APP0
    writeFile("long.jpg", jpeg);
    writeFile("short.png", forgedPng(77, 66));
    auto& cache = qe::TextureCache::getInstance();
    qe::Texture2D* longJpeg = cache.addImage("long.jpg");
    qe::Texture2D* png = cache.addImage("short.png");
    ASSERT_TRUE(longJpeg && png);
    EXPECT_EQ(longJpeg->getPixelsWide(), 321);
    EXPECT_EQ(longJpeg->getPixelsHigh(), 123);
    EXPECT_EQ(png->getPixelsWide(), 77);
}

// A picture from a file is measured at once and decoded when first read: a header that
// lies about its body is found then, named, and draws nothing.
TEST_F(ImageHeader, APictureIsDecodedWhenFirstReadAndABrokenBodyIsNamedThen)
{
    writeImage("fine.png", 3, 2, {9, 8, 7, 255});
    writeFile("broken.png", forgedPng(5, 4)); // a true header over an empty body
    auto& cache = qe::TextureCache::getInstance();
    qe::Texture2D* fine = cache.addImage("fine.png");
    qe::Texture2D* broken = cache.addImage("broken.png");
    ASSERT_TRUE(fine && broken);
    EXPECT_FALSE(fine->isDecoded());
    EXPECT_EQ(fine->getPixelsWide(), 3);
    EXPECT_EQ(broken->getContentSize().height, 4.f);
    EXPECT_EQ(fine->getImage().pixel(2, 1).r, 9);
    EXPECT_TRUE(fine->isDecoded());
    logs_.clear();
    EXPECT_TRUE(broken->getImage().empty());
    EXPECT_EQ(broken->getPixelsWide(), 5) << "the declared size stays for layout";
    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_NE(logs_[0].find("broken.png"), std::string::npos) << logs_[0];
    EXPECT_TRUE(broken->getImage().empty());
    EXPECT_EQ(logs_.size(), 1u) << "reported once";
}

// The start-up check reads a picture's layout instead of decoding it: each way a file can
// be broken without its header showing it is refused, and whole files pass.
TEST_F(ImageHeader, TheLayoutOfAPictureIsCheckedWithoutDecodingIt)
{
    auto bytes = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };
    std::string png = forgedPng(4, 4);
    ASSERT_EQ(qe::checkImageLayout(bytes(png), png.size()), "");
    std::string extra("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put32(ihdr, 4);
    put32(ihdr, 4);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    chunk(extra, "IHDR", ihdr);
    chunk(extra, "tEXt", "a comment");
    chunk(extra, "IDAT", "xy");
    chunk(extra, "IDAT", "zw");
    chunk(extra, "IEND", "");
    EXPECT_EQ(qe::checkImageLayout(bytes(extra), extra.size()), "") << "chunks of any kind between";

    std::string noData("\x89PNG\r\n\x1a\n", 8);
    chunk(noData, "IHDR", ihdr);
    chunk(noData, "IEND", "");
    std::string late("\x89PNG\r\n\x1a\n", 8);
    chunk(late, "IHDR", ihdr);
    chunk(late, "IDAT", "");
    std::string flipped = extra;
    flipped[8 + 25 + 12] ^= 0x20; // a byte of the comment
    struct Case {
        const char* what;
        std::string file;
        const char* why;
    } cases[] = {
        {"cut inside a chunk", extra.substr(0, extra.size() - 13), "runs past the end of the file"},
        {"cut between chunks", extra.substr(0, extra.size() - 12), "ends before IEND"},
        {"cut in a chunk's head", extra.substr(0, extra.size() - 6), "cut short"},
        {"a byte turned over", flipped, "does not match its checksum"},
        {"no image data", noData, "no image data"},
        {"no end", late, "ends before IEND"},
    };
    for (const Case& c : cases)
        EXPECT_NE(qe::checkImageLayout(bytes(c.file), c.file.size()).find(c.why), std::string::npos)
            << c.what << ": " << qe::checkImageLayout(bytes(c.file), c.file.size());

    std::string jpeg = forgedJpeg(8, 8) + std::string("\xFF\xDA\x00\x02", 4) + "scan" + std::string("\xFF\xD9", 2);
    EXPECT_EQ(qe::checkImageLayout(bytes(jpeg), jpeg.size()), "");
    const std::string cutJpeg = jpeg.substr(0, jpeg.size() - 3);
    EXPECT_NE(qe::checkImageLayout(bytes(cutJpeg), cutJpeg.size()), "");
}

} // namespace
