// picture shrink / compare / crop: screenshots against small reference pictures. A
// screenshot is shrunk by a whole factor (each pixel the mean of its square), so the
// references stay small and a pixel's worth of drift in the drawing is not a failure,
// and compared with a tolerance per channel and a share of pixels that may differ, over the
// whole picture and in each of its 8 x 8 parts (a small thing gone is a large share of the
// part it was in). A crop
// cuts out a part of the screen (a counter, a button) for a test to hold against another.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ToolCommand.h"
#include "engine/backend/Backend.h"
#include "engine/image/Image.h"
#include "engine/platform/Platform.h"
#include "engine/render/TextureCache.h"

namespace {

// Offers three subcommands that share one argument parser, one loader and one saver. Each run
// parses its command line first, then installs the platform, then decodes its input, because
// saving goes through that platform. Shrink writes the averaged picture; compare shrinks the
// screenshot in memory the same way and judges it against the reference; crop copies a box without
// scaling. Exit code 2 means a bad command line; 1 means a file or size problem, or for compare
// also pictures that differ too much. Helpers print their own reason, so callers just return.
constexpr qe::Color4B kOver = {255, 0, 255, 255};
constexpr int kParts = 8; // the picture is judged in kParts x kParts parts too

// Holds the values used when a flag is absent. The second file, other, is the output for shrink
// and crop but the reference for compare. An empty sheet means that none is written, and the zero
// box never reaches the cropping, as crop demands --box.
struct PictureArgs {
    std::string in, other, sheet;
    int scale = 4;
    int box[4] = {0, 0, 0, 0}; // x, y from the top left, width, height
    int tolerance = 24;
    double share = 1.0;     // per cent, of the whole picture
    double partShare = 5.0; // per cent, of each part
};

// strtod stops at the first character it cannot use, so "4x" leaves end on the x and is refused.
// Empty text needs its own test because there end already points at the terminator. The range test
// is written as a negation so that "nan", which fails every comparison, is refused too.
bool ReadNumber(const std::string& flag, const std::string& text, double low, double high, double& out)
{
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    if (text.empty() || *end || !(out >= low && out <= high)) {
        std::fprintf(stderr, "picture: %s takes a number from %g to %g, not '%s'\n", flag.c_str(), low, high,
                     text.c_str());
        return false;
    }
    return true;
}

// The trailing %c catches leftovers: "1,2,3,4" converts four items, while "1,2,3,4x" converts five
// and is refused.
bool ReadBox(const std::string& text, int box[4])
{
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &box[0], &box[1], &box[2], &box[3], &tail) != 4 || box[0] < 0 ||
        box[1] < 0 || box[2] <= 0 || box[3] <= 0) {
        std::fprintf(stderr, "picture: --box takes X,Y,WIDTH,HEIGHT (whole pixels, a size above 0), not '%s'\n",
                     text.c_str());
        return false;
    }
    return true;
}

// False (after saying why) for a bad command line.
bool ParseArgs(const std::vector<std::string>& args, PictureArgs& out)
{
    // The caller must have checked that args is not empty; RunPicture does so before it picks a
    // command.
    const std::string& command = args[0];
    const bool compare = command == "compare", crop = command == "crop";
    std::vector<std::string> files;
    bool boxed = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Flags belong to commands: shrink takes --scale, crop takes --box, compare takes --scale
        // and four of its own. One given to the wrong command is reported as unknown, and a file
        // name cannot start with two dashes.
        const bool known = (!crop && a == "--scale") || (crop && a == "--box") ||
                           (compare && (a == "--tolerance" || a == "--share" || a == "--part-share" || a == "--sheet"));
        if (!known) {
            if (a.rfind("--", 0) == 0) {
                std::fprintf(stderr, "picture: unknown flag %s\n", a.c_str());
                return false;
            }
            files.push_back(a);
            continue;
        }
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "picture: %s lacks its value\n", a.c_str());
            return false;
        }
        // The value is taken as it stands, even when it looks like a flag, and the extra step of i
        // keeps it from being read again as a file.
        const std::string& v = args[++i];
        double n = 0;
        if (a == "--box") {
            if (!ReadBox(v, out.box)) return false;
            boxed = true;
        } else if (a == "--sheet") {
            if (v.empty()) {
                std::fprintf(stderr, "picture: --sheet needs a file name\n");
                return false;
            }
            out.sheet = v;
        } else if (a == "--scale") {
            if (!ReadNumber(a, v, 1, 64, n)) return false;
            // The range was checked above, so the conversion to int fits. "4.0" passes, "3.5" does
            // not.
            if (n != int(n)) {
                std::fprintf(stderr, "picture: --scale is a whole factor, not '%s'\n", v.c_str());
                return false;
            }
            out.scale = int(n);
        } else if (a == "--tolerance") {
            if (!ReadNumber(a, v, 0, 255, n)) return false;
            // Cutting off the fraction changes no verdict: channel differences are whole, so being
            // above 24.9 and being above 24 both mean 25 or more.
            out.tolerance = int(n);
        } else if (!ReadNumber(a, v, 0, 100, a == "--share" ? out.share : out.partShare)) {
            return false;
        }
    }
    if (files.size() != 2 || files[0].empty() || files[1].empty()) {
        std::fprintf(stderr, "picture %s: needs two files, got %zu\n", command.c_str(), files.size());
        return false;
    }
    if (crop && !boxed) {
        std::fprintf(stderr, "picture crop: needs --box X,Y,WIDTH,HEIGHT\n");
        return false;
    }
    out.in = files[0];
    out.other = files[1];
    return true;
}

bool Load(const std::string& path, qe::Image& image)
{
    std::string error;
    if (!qe::TextureCache::decodeFile(path, image, error)) {
        std::fprintf(stderr, "picture: %s\n", error.c_str());
        return false;
    }
    return true;
}

bool Save(const qe::Image& image, const std::string& path)
{
    std::string error;
    if (!qe::platform()->savePng(image, path, error)) {
        std::fprintf(stderr, "picture: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Each pixel of the result is the mean of a scale x scale square; the edge that does not
// fill a square is dropped. Opaque: a screenshot's alpha says nothing.
qe::Image Shrink(const qe::Image& in, int scale)
{
    qe::Image out;
    const int w = in.width / scale, h = in.height / scale;
    // A factor larger than either side gives an empty image, which RunShrink reports and
    // RunCompare meets as a size mismatch.
    if (w <= 0 || h <= 0) return out;
    out.allocate(w, h);
    const int n = scale * scale;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx) {
                    const qe::Color4B c = in.pixel(x * scale + dx, y * scale + dy);
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            // Adding half the divisor rounds to the nearest value instead of down: at scale 4, n
            // is 16, and a sum of 40 (mean 2.5) gives 48 / 16 = 3. A white square gives (4080 + 8)
            // / 16 = 255, so the result stays within a byte.
            out.setPixel(x, y, {uint8_t((r + n / 2) / n), uint8_t((g + n / 2) / n), uint8_t((b + n / 2) / n), 255});
        }
    return out;
}

// The largest channel gap decides, not the sum, and alpha is ignored: (10, 20, 30) against (12,
// 50, 30) gives 30, beyond the default tolerance of 24.
int Difference(qe::Color4B a, qe::Color4B b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The reference, the screenshot and their difference side by side: in the third, a pixel
// beyond the tolerance is magenta, the others the screenshot dimmed.
qe::Image Sheet(const qe::Image& ref, const qe::Image& actual, int tolerance)
{
    // The pictures may differ in size, as RunCompare also asks for a sheet then. The panels take
    // the larger sides; with w = 100 the sheet is 308 wide and the third panel starts at 208.
    const int w = std::max(ref.width, actual.width), h = std::max(ref.height, actual.height);
    const int gap = 4;
    qe::Image sheet;
    sheet.allocate(w * 3 + gap * 2, h, {255, 255, 255, 255});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inRef = x < ref.width && y < ref.height, inActual = x < actual.width && y < actual.height;
            if (inRef) sheet.setPixel(x, y, ref.pixel(x, y));
            if (inActual) sheet.setPixel(w + gap + x, y, actual.pixel(x, y));
            // Starts as beyond the tolerance, so a spot that lies in just one of the two pictures
            // is marked as different, and one in neither is marked too.
            qe::Color4B d = kOver;
            if (inRef && inActual && Difference(ref.pixel(x, y), actual.pixel(x, y)) <= tolerance) {
                const qe::Color4B c = actual.pixel(x, y);
                d = {uint8_t(c.r / 3), uint8_t(c.g / 3), uint8_t(c.b / 3), 255};
            }
            sheet.setPixel(2 * (w + gap) + x, y, d);
        }
    return sheet;
}

bool Start()
{
    std::string error;
    if (!qe::Backend::installPlatform(error)) {
        std::fprintf(stderr, "picture: %s\n", error.c_str());
        return false;
    }
    return true;
}

int RunShrink(const std::vector<std::string>& args)
{
    PictureArgs a;
    if (!ParseArgs(args, a)) return 2;
    qe::Image in;
    if (!Start() || !Load(a.in, in)) return 1;
    const qe::Image out = Shrink(in, a.scale);
    if (out.empty()) {
        std::fprintf(stderr, "picture: %s (%dx%d) is smaller than the factor %d\n", a.in.c_str(), in.width, in.height,
                     a.scale);
        return 1;
    }
    return Save(out, a.other) ? 0 : 1;
}

int RunCompare(const std::vector<std::string>& args)
{
    PictureArgs a;
    if (!ParseArgs(args, a)) return 2;
    qe::Image full, ref;
    if (!Start() || !Load(a.in, full) || !Load(a.other, ref)) return 1;
    const qe::Image actual = Shrink(full, a.scale);
    bool same = false;
    // Unequal sizes do not return at once: same stays false, so the sheet can still be written
    // below.
    if (actual.width != ref.width || actual.height != ref.height) {
        std::printf("%s shrunk by %d is %dx%d, but the reference %s is %dx%d\n", a.in.c_str(), a.scale, actual.width,
                    actual.height, a.other.c_str(), ref.width, ref.height);
    } else {
        long over = 0;
        long parts[kParts][kParts] = {}, sizes[kParts][kParts] = {};
        for (int y = 0; y < ref.height; ++y)
            for (int x = 0; x < ref.width; ++x) {
                // Integer division spreads the pixels over the parts without running past the last
                // one, but not evenly: at a height of 100, row 12 gives 96 / 100 = 0 and row 13
                // gives 1, so the first part has 13 rows and the next 12. That is why the sizes
                // are counted.
                const int py = y * kParts / ref.height, px = x * kParts / ref.width;
                ++sizes[py][px];
                if (Difference(ref.pixel(x, y), actual.pixel(x, y)) > a.tolerance) {
                    ++over;
                    ++parts[py][px];
                }
            }
        const long all = long(ref.width) * ref.height;
        const double share = 100.0 * double(over) / double(all);
        double worst = 0;
        int worstX = 0, worstY = 0;
        for (int py = 0; py < kParts; ++py)
            for (int px = 0; px < kParts; ++px) {
                // A picture narrower than kParts has parts without pixels.
                const long size = sizes[py][px];
                // A width of 5 fills columns 0, 1, 3, 4 and 6, leaving the others with a size of 0
                // that must not be divided by.
                const double partShare = size > 0 ? 100.0 * double(parts[py][px]) / double(size) : 0.0;
                // The strict comparison keeps the first part among equals, row by row; with no
                // pixel over the tolerance, the report names column 1, row 1 at 0.00 %.
                if (partShare > worst) {
                    worst = partShare;
                    worstX = px;
                    worstY = py;
                }
            }
        // Both limits must hold, and meeting one exactly passes. In a 160 x 90 reference the top
        // left part has 20 x 12 = 240 pixels: 13 differing there are 0.09 % of the picture but
        // 5.42 % of the part, so the default of 5 fails them.
        same = share <= a.share && worst <= a.partShare;
        std::printf("%s against %s: %ld of %ld pixels (%.2f %%) differ by more than %d, at most %.2f %% may; "
                    "in the part most unlike (column %d, row %d of %d from the top left) %.2f %%, at most %.2f %% "
                    "may\n",
                    a.in.c_str(), a.other.c_str(), over, all, share, a.tolerance, a.share, worstX + 1, worstY + 1,
                    kParts, worst, a.partShare);
    }
    if (same) return 0;
    if (!a.sheet.empty()) {
        // Reached when the comparison failed, so a matching run leaves any earlier sheet in place.
        if (!Save(Sheet(ref, actual, a.tolerance), a.sheet)) return 1;
        std::printf("the reference, the screenshot and their difference: %s\n", a.sheet.c_str());
    }
    return 1;
}

int RunCrop(const std::vector<std::string>& args)
{
    PictureArgs a;
    if (!ParseArgs(args, a)) return 2;
    qe::Image in;
    if (!Start() || !Load(a.in, in)) return 1;
    const int x0 = a.box[0], y0 = a.box[1], w = a.box[2], h = a.box[3];
    if (x0 + w > in.width || y0 + h > in.height) {
        std::fprintf(stderr, "picture: the box %d,%d,%d,%d reaches out of %s (%dx%d)\n", x0, y0, w, h, a.in.c_str(),
                     in.width, in.height);
        return 1;
    }
    qe::Image out;
    out.allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            qe::Color4B c = in.pixel(x0 + x, y0 + y);
            // Made opaque as in Shrink, so that crops and shrunk pictures treat alpha alike.
            c.a = 255;
            out.setPixel(x, y, c);
        }
    return Save(out, a.other) ? 0 : 1;
}

int RunPicture(const std::vector<std::string>& args)
{
    if (!args.empty() && args[0] == "shrink") return RunShrink(args);
    if (!args.empty() && args[0] == "compare") return RunCompare(args);
    if (!args.empty() && args[0] == "crop") return RunCrop(args);
    std::fprintf(stderr, "usage: quorel-tool picture shrink IN OUT [--scale N]\n"
                         "       quorel-tool picture compare SCREENSHOT REFERENCE [--scale N] [--tolerance T] "
                         "[--share PERCENT] [--part-share PERCENT] [--sheet FILE]\n"
                         "       quorel-tool picture crop IN OUT --box X,Y,WIDTH,HEIGHT\n");
    return 2;
}

} // namespace

// The help text repeats the defaults held in PictureArgs and kParts as plain words; changing one
// there means changing it here as well.
static ToolRegistrar reg{
    "picture", "shrink IN OUT [--scale N] | compare SCREENSHOT REFERENCE [options] | crop IN OUT --box X,Y,W,H",
    "shrink a screenshot by a whole factor (mean of each square; 4 by default), or shrink it "
    "and compare it with a reference picture: exit 1 when more than --share per cent (1) of "
    "the pixels differ by more than --tolerance (24) in a channel, or more than --part-share "
    "per cent (5) of one of its 8 x 8 parts; --sheet FILE then gets "
    "the reference, the screenshot and their difference side by side; crop cuts out a box "
    "(pixels from the top left)",
    &RunPicture};
