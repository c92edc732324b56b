// quorel-art: turns the SVG sources under content/art/ into what the game reads.
//
//   atlas   SVG RESSDIR NAME      parts packed into FOLDER/NAME.png + FOLDER/NAME.atlas
//   images  SVG RESSDIR [LIST]    every part as FOLDER/<part>.png; LIST names them
//   tileset SVG RESSDIR NAME [--columns N]
//                                 parts as tiles in a grid: FOLDER/NAME.png + FOLDER/NAME.tsx
//   page    SVG OUT.png           the whole document as one picture
//   contact OUT.png ITEM...       a review sheet; ITEM is "row:TITLE", "actor:FILE.json",
//                                 "image:FILE.png" or "tiles:FILE.png" (shown twice as large)
// FOLDER is the SVG's data-folder under RESSDIR; the density (pixels per design unit) is
// its data-density, else --density D, else 1.
//
// Same sources give the same bytes: parts keep their document order, packing is
// deterministic and PNGs carry no time stamps.
#include "ArtSvg.h"

#include <cairo.h>
#include <stb/stb_rect_pack.h>

#include "engine/base/Ref.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using art::Part;
using art::Picture;

namespace {

// RunAtlas adds this to each rectangle, takes it off the packing target's width and height and
// shifts each part by it, so the page border gets the same margin as the gaps between parts.
constexpr int kPadding = 2; // transparent pixels between packed parts, against bleeding

// The command line split up by ParseOptions. The density is only a fallback where Target is used,
// since the SVG's own data-density replaces it there.
struct Options {
    std::vector<std::string> positional;
    double density = 1.0;
    int columns = 8;
};

// Options may stand before, between or after the positional arguments, and a repeated option keeps
// its last value. On failure `error` is set and `o` may be half filled, so the caller must not go
// on with it.
bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--density" || a == "--columns") {
            // Checked before the increment below, which would otherwise step past the end when the
            // option is the last argument.
            if (i + 1 >= args.size()) return error = a + " needs a value", false;
            char* end = nullptr;
            // The increment consumes the value, so the loop does not take it for a positional
            // argument afterwards.
            double v = std::strtod(args[++i].c_str(), &end);
            // A character left at `end` means trailing text, as in "2x". Writing !(v > 0) instead
            // of v <= 0 refuses NaN too, and an empty value parses as 0 and fails here.
            if (*end || !(v > 0)) return error = a + ": '" + args[i] + "' is not a positive number", false;
            if (a == "--density") {
                if (v > 8) return error = "--density: " + args[i] + " is above 8", false;
                o.density = v;
            } else {
                // Together with the test above this leaves a whole number from 1 to 64, so the
                // cast to int is exact and RunTileset never divides by zero: 2.5 differs from its
                // floor 2, and infinity is above 64.
                if (v != std::floor(v) || v > 64)
                    return error = "--columns: '" + args[i] + "' is not a whole number up to 64", false;
                o.columns = int(v);
            }
        } else if (a.rfind("--", 0) == 0) {
            return error = "unknown option " + a, false;
        } else {
            o.positional.push_back(a);
        }
    }
    return true;
}

// Copies whole rows over what is there, alpha included, with no blending and no clipping. The
// caller must make sure that src fits inside dst at (x, y).
void Blit(const Picture& src, Picture& dst, int x, int y)
{
    for (int row = 0; row < src.height; ++row)
        std::memcpy(&dst.rgba[(size_t(y + row) * size_t(dst.width) + size_t(x)) * 4],
                    &src.rgba[size_t(row) * size_t(src.width) * 4], size_t(src.width) * 4);
}

// Prints a size for the error messages without trailing zeros: 64.0 gives "64" and 0.5 gives
// "0.5".
std::string Fmt(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// Where the SVG's pictures go and at what density, from its root's data- attributes.
bool Target(const art::SvgSource& svg, const Options& o, const std::string& ress, std::string& dir, double& density,
            std::string& error)
{
    // rootData gives "" for an absent attribute, so a missing folder and an empty one end in the
    // same error. The test also has to come before folder[0] is read.
    std::string folder = svg.rootData("folder");
    if (folder.empty()) return error = svg.path() + ": the <svg> has no data-folder (where under ress/ it goes)", false;
    // The test is on the text alone: two dots anywhere refuse the folder, even inside a name such
    // as "a..b".
    if (folder.find("..") != std::string::npos || folder[0] == '/')
        return error = svg.path() + ": data-folder '" + folder + "' leaves the resource folder", false;
    dir = ress + "/" + folder;
    // The command line's value holds unless the root has a data-density, which must pass the same
    // limits as the option: above 0, at most 8 and nothing after the number.
    density = o.density;
    if (std::string d = svg.rootData("density"); !d.empty()) {
        char* end = nullptr;
        density = std::strtod(d.c_str(), &end);
        if (*end || !(density > 0) || density > 8)
            return error = svg.path() + ": data-density '" + d + "' is not a number in (0, 8]", false;
    }
    // With an error code the call reports a failure instead of throwing, and a folder that already
    // exists is not an error.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return error = dir + ": cannot create the folder (" + ec.message() + ")", false;
    return true;
}

// Renders the parts first, because packing needs their pixel sizes, then finds a page, copies the
// parts in and writes the picture and its description. As in the other commands, 2 means wrong
// usage, 1 a failure and 0 success.
int RunAtlas(const Options& o)
{
    if (o.positional.size() != 3) return std::fprintf(stderr, "usage: quorel-art atlas SVG RESSDIR NAME\n"), 2;
    std::string error, dir;
    double density = 1;
    art::SvgSource svg;
    if (!svg.load(o.positional[0], error) || !Target(svg, o, o.positional[1], dir, density, error))
        return std::fprintf(stderr, "atlas: %s\n", error.c_str()), 1;
    const auto& parts = svg.parts();
    if (parts.empty())
        return std::fprintf(stderr, "atlas: %s: no parts (groups starting with a frame)\n", svg.path().c_str()), 1;
    // pics, rects and parts share one index. stb_rect_pack sorts while it packs but restores the
    // order before it returns, so rects[i] still belongs to parts[i] afterwards.
    std::vector<Picture> pics(parts.size());
    std::vector<stbrp_rect> rects(parts.size());
    long area = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!svg.render(&parts[i], density, pics[i], error))
            return std::fprintf(stderr, "atlas: %s\n", error.c_str()), 1;
        rects[i].id = int(i);
        rects[i].w = pics[i].width + kPadding;
        rects[i].h = pics[i].height + kPadding;
        // The padded area is a lower bound for the page: smaller pages are skipped below without a
        // packing attempt.
        area += long(rects[i].w) * rects[i].h;
    }
    // The smallest power-of-two page that holds every part; of equal areas the squarer
    // one, then the wider.
    int w = 0, h = 0;
    // e is the base-two logarithm of the page's area and d that of width over height. d starts at
    // e's parity so that both halves are whole: e = 12 tries 64 x 64, 128 x 32 and 256 x 16, e =
    // 13 tries 128 x 64 and 256 x 32. A set w ends both loops at the first fit.
    for (int e = 12; e <= 26 && !w; ++e)
        for (int d = e % 2; d <= 4 && !w; d += 2) {
            const int tw = 1 << ((e + d) / 2), th = 1 << ((e - d) / 2);
            if (long(tw) * th < area) continue;
            // With at least as many nodes as the target is wide, the packer need not round widths
            // up. The nodes must outlive the call to stbrp_pack_rects, since the context points
            // into them.
            std::vector<stbrp_node> nodes(static_cast<size_t>(tw));
            stbrp_context ctx;
            stbrp_init_target(&ctx, tw - kPadding, th - kPadding, nodes.data(), int(nodes.size()));
            // Packing writes positions into the rectangles, so each attempt works on a copy. The
            // result is nonzero only if every rectangle found a place, and only then is the copy
            // kept.
            std::vector<stbrp_rect> tryRects = rects;
            if (stbrp_pack_rects(&ctx, tryRects.data(), int(tryRects.size()))) {
                rects = tryRects;
                w = tw;
                h = th;
            }
        }
    if (!w) return std::fprintf(stderr, "atlas: %s: the parts do not fit an 8192 x 8192 page\n", svg.path().c_str()), 1;
    Picture page;
    // allocate fills the page with zeros, so the padding and unused areas stay fully transparent.
    page.allocate(w, h);
    std::string name = o.positional[2];
    std::ostringstream atlas;
    // The Spine text format: a blank line opens a page, then come its picture's name and settings,
    // then one block for each region.
    atlas << "\n"
          << name << ".png\nsize: " << w << "," << h << "\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
    for (size_t i = 0; i < parts.size(); ++i) {
        // The padding lies left of and above the part inside its rectangle. A part 60 wide on a
        // page 64 wide has a rectangle of 62 in a target of 62, so it lands at x = 2 and ends at
        // 62, with 2 clear pixels on either side.
        int x = rects[i].x + kPadding, y = rects[i].y + kPadding;
        Blit(pics[i], page, x, y);
        // Parts are neither turned nor trimmed, so rotate is false, orig repeats size and offset
        // is zero. xy counts from the page's top left corner, like the rows of a Picture.
        atlas << parts[i].id << "\n  rotate: false\n  xy: " << x << ", " << y << "\n  size: " << pics[i].width << ", "
              << pics[i].height << "\n  orig: " << pics[i].width << ", " << pics[i].height
              << "\n  offset: 0, 0\n  index: -1\n";
    }
    // The description is written only after the picture was saved.
    if (!art::SavePng(page, dir + "/" + name + ".png", error) ||
        !art::WriteText(dir + "/" + name + ".atlas", atlas.str(), error))
        return std::fprintf(stderr, "atlas: %s\n", error.c_str()), 1;
    return 0;
}

// Writes one picture per part as it goes. If a later part fails, the earlier pictures are already
// on disk, but the list is not written.
int RunImages(const Options& o)
{
    if (o.positional.size() != 2 && o.positional.size() != 3)
        return std::fprintf(stderr, "usage: quorel-art images SVG RESSDIR [STAMP]\n"), 2;
    std::string error, dir;
    double density = 1;
    art::SvgSource svg;
    if (!svg.load(o.positional[0], error) || !Target(svg, o, o.positional[1], dir, density, error))
        return std::fprintf(stderr, "images: %s\n", error.c_str()), 1;
    if (svg.parts().empty()) return std::fprintf(stderr, "images: %s: no parts\n", svg.path().c_str()), 1;
    // data-matte="#rrggbb": the colour of clear pixels, for pictures that are tinted
    // (particles are white throughout, their shape in alpha alone).
    std::string matte = svg.rootData("matte");
    unsigned mr = 0, mg = 0, mb = 0;
    // Both tests are needed: sscanf ignores what follows the third number, so "#ff8000cc" would
    // scan well and only its length of 9 refuses it.
    if (!matte.empty() && (matte.size() != 7 || std::sscanf(matte.c_str(), "#%2x%2x%2x", &mr, &mg, &mb) != 3))
        return std::fprintf(stderr, "images: %s: data-matte '%s' is not #rrggbb\n", svg.path().c_str(), matte.c_str()),
               1;
    std::string list;
    for (const Part& p : svg.parts()) {
        Picture pic;
        if (!svg.render(&p, density, pic, error)) return std::fprintf(stderr, "images: %s\n", error.c_str()), 1;
        // Only pixels with alpha 0 change; partly clear ones keep the colour they were drawn with.
        // Linear filtering mixes the colour of a clear pixel into its neighbours, so a wrong one
        // there would show as a fringe.
        if (!matte.empty())
            for (size_t i = 0; i < pic.rgba.size(); i += 4)
                if (pic.rgba[i + 3] == 0)
                    pic.rgba[i] = uint8_t(mr), pic.rgba[i + 1] = uint8_t(mg), pic.rgba[i + 2] = uint8_t(mb);
        if (!art::SavePng(pic, dir + "/" + p.id + ".png", error))
            return std::fprintf(stderr, "images: %s\n", error.c_str()), 1;
        // The entries are relative to RESSDIR, not to the working folder.
        list += svg.rootData("folder") + "/" + p.id + ".png\n";
    }
    // The stamp lists what was written, for the build's dependency and for review.
    if (o.positional.size() == 3 && !art::WriteText(o.positional[2], list, error))
        return std::fprintf(stderr, "images: %s\n", error.c_str()), 1;
    return 0;
}

// Renders with a null part, which stands for the whole document. Target is not called, so the SVG
// needs no data-folder, the density comes from the option, and the output path is used as given
// without creating its folder.
int RunPage(const Options& o)
{
    if (o.positional.size() != 2) return std::fprintf(stderr, "usage: quorel-art page SVG OUT.png [--density D]\n"), 2;
    std::string error;
    art::SvgSource svg;
    Picture pic;
    if (!svg.load(o.positional[0], error) || !svg.render(nullptr, o.density, pic, error) ||
        !art::SavePng(pic, o.positional[1], error))
        return std::fprintf(stderr, "page: %s\n", error.c_str()), 1;
    return 0;
}

// Makes text fit for a double-quoted XML attribute. Working character by character keeps the
// ampersands it inserts from being escaped again: a<b&c becomes a&lt;b&amp;c.
std::string XmlEscape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// A tile's id is its part's position in the SVG. Tiled maps refer to tiles by id, so putting a
// part in the middle renumbers those after it; new tiles belong at the end. Another column count
// moves the tiles in the picture but keeps their ids.
int RunTileset(const Options& o)
{
    if (o.positional.size() != 3)
        return std::fprintf(stderr, "usage: quorel-art tileset SVG RESSDIR NAME [--columns N]\n"), 2;
    std::string error, dir;
    double density = 1;
    art::SvgSource svg;
    if (!svg.load(o.positional[0], error) || !Target(svg, o, o.positional[1], dir, density, error))
        return std::fprintf(stderr, "tileset: %s\n", error.c_str()), 1;
    const auto& parts = svg.parts();
    if (parts.empty()) return std::fprintf(stderr, "tileset: %s: no tiles\n", svg.path().c_str()), 1;
    // Tiled wants one tile size: every frame is the first one's size.
    const double tw = parts[0].w, th = parts[0].h;
    // The sizes are compared exactly, in design units, before anything is rendered. Equal frames
    // also round to equal pixel sizes, which the grid below depends on.
    for (const Part& p : parts)
        if (p.w != tw || p.h != th)
            return std::fprintf(stderr, "tileset: %s: tile '%s' is %s x %s, the set's tiles are %s x %s\n",
                                svg.path().c_str(), p.id.c_str(), Fmt(p.w).c_str(), Fmt(p.h).c_str(), Fmt(tw).c_str(),
                                Fmt(th).c_str()),
                   1;
    const int pw = parts[0].pixelsWide(density), ph = parts[0].pixelsHigh(density);
    // Fewer parts than columns narrow the grid, so no column is empty throughout.
    const int cols = std::min(o.columns, int(parts.size()));
    // Division rounded up: 10 tiles in 8 columns give (10 + 7) / 8 = 2 rows. The unused cells of
    // the last row stay transparent.
    const int rows = int((parts.size() + size_t(cols) - 1) / size_t(cols));
    Picture page;
    page.allocate(pw * cols, ph * rows);
    std::string name = o.positional[2];
    std::ostringstream tsx;
    // tilecount is the number of parts, not of grid cells. No spacing or margin is declared, so
    // the tiles must touch, as the placement below has them.
    tsx << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tileset version=\"1.10\" name=\"" << XmlEscape(name)
        << "\" tilewidth=\"" << pw << "\" tileheight=\"" << ph << "\" tilecount=\"" << parts.size() << "\" columns=\""
        << cols << "\">\n <image source=\"" << XmlEscape(name) << ".png\" width=\"" << page.width << "\" height=\""
        << page.height << "\"/>\n";
    for (size_t i = 0; i < parts.size(); ++i) {
        Picture pic;
        if (!svg.render(&parts[i], density, pic, error)) return std::fprintf(stderr, "tileset: %s\n", error.c_str()), 1;
        // Row by row, the order in which Tiled numbers tiles: with 8 columns, tile 9 goes to
        // column 1 of row 1.
        Blit(pic, page, int(i % size_t(cols)) * pw, int(i / size_t(cols)) * ph);
        // The part's id is kept as a property, so a tile can still be told by name.
        tsx << " <tile id=\"" << i << "\">\n  <properties>\n   <property name=\"name\" value=\""
            << XmlEscape(parts[i].id) << "\"/>\n  </properties>\n </tile>\n";
    }
    tsx << "</tileset>\n";
    if (!art::SavePng(page, dir + "/" + name + ".png", error) ||
        !art::WriteText(dir + "/" + name + ".tsx", tsx.str(), error))
        return std::fprintf(stderr, "tileset: %s\n", error.c_str()), 1;
    return 0;
}

// --- contact sheet

struct Surface {
    // Owned: the destructor gives the reference back. A copy would give it back a second time, so
    // DrawActor creates its vector at full size and does not grow it.
    cairo_surface_t* s = nullptr;
    ~Surface()
    {
        if (s) cairo_surface_destroy(s);
    }
};

// Converts straight alpha to cairo's premultiplied ARGB32. The caller owns the surface returned.
cairo_surface_t* ToSurface(const Picture& pic)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pic.width, pic.height);
    unsigned char* d = cairo_image_surface_get_data(s);
    // Cairo may pad its rows, so they are addressed by the stride and not by width times 4.
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            const uint8_t* p = &pic.rgba[(size_t(y) * size_t(pic.width) + size_t(x)) * 4];
            uint32_t a = p[3];
            // Each colour is multiplied by alpha and divided by 255, with 127 added for rounding:
            // 200 at alpha 128 gives (25600 + 127) / 255 = 100. Cairo defines the pixel as a
            // 32-bit word in the machine's byte order, so it is built as a number and copied
            // whole.
            uint32_t v =
                (a << 24) | ((p[0] * a + 127) / 255 << 16) | ((p[1] * a + 127) / 255 << 8) | ((p[2] * a + 127) / 255);
            std::memcpy(d + y * stride + x * 4, &v, 4);
        }
    // Cairo has to be told of pixels written behind its back before it draws from the surface.
    cairo_surface_mark_dirty(s);
    return s;
}

// One item of the contact sheet. A Title uses `text`, the other kinds use `path`, and `zoom`
// counts for an Image only.
struct Cell {
    enum Kind { Title, Actor, Image } kind;
    std::string text;
    std::string path;
    double zoom = 1; // small pictures (tiles) are shown larger
};

// DrawActor skips names that a skeleton lacks, so one list serves different actors. The order here
// is the order on the sheet.
const char* kPoses[] = {"idle",      "move",      "jumpup",      "zhikong",      "fangun",  "shoot",
                        "shoot_pen", "shoot_pao", "attack_dao",  "attack_quan",  "attack",  "attack_2",
                        "attack_3",  "attack_4",  "attack_dash", "attack_quake", "yingzhi", "death1"};

// Poses an actor in its main animations and draws each pose into the sheet.
bool DrawActor(cairo_t* cr, const std::string& jsonPath, double& x, double& y, double width, double& rowH,
               std::string& error)
{
    // The extension is cut off below to find the atlas beside the skeleton, hero.json with
    // hero.atlas, so any other ending is refused first.
    if (jsonPath.size() < 5 || jsonPath.compare(jsonPath.size() - 5, 5, ".json") != 0)
        return error = jsonPath + ": an actor is named by its skeleton, NAME.json", false;
    std::string atlasPath = jsonPath.substr(0, jsonPath.size() - 5) + ".atlas";
    qe::Atlas* atlas = qe::Atlas::createFromFile(atlasPath, error, false);
    if (!atlas) return false;
    // Our own reference, taken before the pool is drained below; each return from here on has to
    // release it.
    atlas->retain();
    std::ifstream in(jsonPath, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reading through stream buffer iterators leaves the stream's state alone, so `in` still tells
    // whether the file opened. If it did not, the message is set on the next line.
    qe::SkeletonData* data = in ? qe::SkeletonData::createFromJson(text, atlas, 1.f, jsonPath, error) : nullptr;
    if (!in) error = jsonPath + ": cannot read the skeleton";
    if (!data) return atlas->release(), false;
    data->retain();
    qe::AutoreleasePool::instance().drain();
    // Indexed by atlas page, as region->page is used below. The surfaces are freed with the vector
    // on every way out.
    std::vector<Surface> pages(atlas->getPages().size());
    for (size_t i = 0; i < pages.size(); ++i) {
        Picture pic;
        if (!art::LoadPng(atlas->getPages()[i].imagePath, pic, error)) return data->release(), atlas->release(), false;
        pages[i].s = ToSurface(pic);
    }
    // A cell holds the actor's setup pose with room around it: the big bosses get wider ones.
    double left = -125, right = 125, top = 165, bottom = -125;
    {
        // The setup pose alone fixes the cell size, and the poses drawn below all use it, so the
        // actor's origin stands at the same place in each cell. The starting box is 250 x 290, and
        // the attachments can only widen it. Skeleton y points up, so top is the larger value.
        qe::Skeleton sk(data);
        sk.setToSetupPose();
        sk.updateWorldTransform();
        for (qe::Slot* slot : sk.getDrawOrder()) {
            const qe::RegionAttachment* a = slot->getAttachment();
            if (!a) continue;
            for (int i = 0; i < 3; ++i) {
                const qe::Vec2 p = slot->getBone().localToWorld(a->corners[i]);
                left = std::min(left, double(p.x) - 40), right = std::max(right, double(p.x) + 40);
                top = std::max(top, double(p.y) + 60), bottom = std::min(bottom, double(p.y) - 15);
            }
        }
    }
    const double cellW = right - left, cellH = top - bottom, scale = 1.0;
    std::string actor = jsonPath.substr(jsonPath.find_last_of('/') + 1);
    // The main poses, then the idle pose holding each weapon shape of the skin
    // (attachments named like the weapons' icons, "wuqi_ID").
    struct Shot {
        std::string anim, slot, attachment;
    };
    std::vector<Shot> shots;
    for (const char* poseName : kPoses) shots.push_back({poseName, "", ""});
    // The skin's keys pair a slot index with an attachment name. The slot's name is looked up here
    // because setAttachment below takes names.
    if (const qe::Skin* skin = data->getDefaultSkin())
        for (const auto& [key, att] : skin->attachments)
            if (key.second.rfind("wuqi_", 0) == 0)
                shots.push_back({"idle", data->getSlots()[size_t(key.first)].name, key.second});
    for (const Shot& shot : shots) {
        const qe::Animation* anim = data->findAnimation(shot.anim);
        if (!anim) continue;
        // The position and row height belong to RunContact and are passed by reference, so an
        // actor continues the row begun by the item before it and may wrap several times.
        if (x + cellW > width - 20) {
            x = 20;
            y += rowH + 10;
            rowH = 0;
        }
        // A new skeleton for each shot, so nothing set by the previous pose carries over.
        qe::Skeleton sk(data);
        sk.setToSetupPose();
        // Taken at 30 % of the animation's length: one of 0.5 s is shown at 0.15 s, one of 2 s at
        // 0.6 s.
        anim->apply(sk, anim->duration * 0.3f);
        if (!shot.slot.empty()) {
            // This follows the animation, which may set attachments itself. Both weapon slots are
            // reset before the shot's own weapon goes in, since its slot may be one of the two.
            sk.setAttachment("gun", "");
            sk.setAttachment("blade", "");
            sk.setAttachment(shot.slot, shot.attachment);
        }
        // localToWorld reads the bones' world transforms, so they are computed once the pose is
        // complete.
        sk.updateWorldTransform();
        const std::string poseName = shot.attachment.empty() ? shot.anim : shot.anim + " + " + shot.attachment;
        cairo_save(cr);
        cairo_rectangle(cr, x, y, cellW, cellH);
        cairo_set_source_rgb(cr, 0.86, 0.87, 0.84);
        cairo_fill(cr);
        // The sheet point of the skeleton's origin. With the smallest box it lies 125 right of and
        // 165 below the cell's corner; y is subtracted further down because the sheet's y points
        // down.
        const double ox = x - left, oy = y + top;
        for (qe::Slot* slot : sk.getDrawOrder()) {
            const qe::RegionAttachment* a = slot->getAttachment();
            if (!a || !a->region) continue;
            double alpha = slot->color.a * a->color.a;
            if (alpha <= 0) continue;
            const qe::AtlasPage& page = atlas->getPages()[size_t(a->region->page)];
            qe::Vec2 p[3];
            for (int i = 0; i < 3; ++i) p[i] = slot->getBone().localToWorld(a->corners[i]);
            // The region's corners in page pixels; its uv values are fractions of the page's size.
            qe::Vec2 t[3];
            for (int i = 0; i < 3; ++i)
                t[i] = {a->region->uv[i].x * float(page.width), a->region->uv[i].y * float(page.height)};
            // The affine map taking texture pixels t[i] to sheet points p[i] (y down).
            double sx[3], sy[3];
            for (int i = 0; i < 3; ++i) sx[i] = ox + p[i].x * scale, sy[i] = oy - p[i].y * scale;
            // Two edges of the region in the texture, u from corner 0 to 1 and v from 1 to 2. a
            // and b below are the same edges on the sheet. Three corners are enough to fix an
            // affine map.
            double ux = t[1].x - t[0].x, uy = t[1].y - t[0].y, vx = t[2].x - t[1].x, vy = t[2].y - t[1].y;
            double det = ux * vy - uy * vx;
            // A region without area has no inverse, and dividing by its determinant would give a
            // useless matrix.
            if (std::fabs(det) < 1e-9) continue;
            double ax = sx[1] - sx[0], ay = sy[1] - sy[0], bx = sx[2] - sx[1], by = sy[2] - sy[1];
            // M [u v] = [a b]  =>  M = [a b] [u v]^-1
            double xx = (ax * vy - bx * uy) / det, xy = (bx * ux - ax * vx) / det;
            double yx = (ay * vy - by * uy) / det, yy = (by * ux - ay * vx) / det;
            // Cairo's field order is xx, yx, xy, yy, x0, y0, and the offset makes t[0] land on
            // s[0]. For texture corners (10,20), (42,20), (42,52) on sheet points (100,200),
            // (164,200), (164,264), det is 1024, xx and yy are 2, xy and yx are 0 and the offset
            // is (80,160); (42,20) then gives (164,200).
            cairo_matrix_t m{xx, yx, xy, yy, sx[0] - xx * t[0].x - xy * t[0].y, sy[0] - yx * t[0].x - yy * t[0].y};
            cairo_save(cr);
            // This clip is set in sheet coordinates, before the transform, and keeps the art
            // inside its cell. The second is set in texture pixels and narrows it to the region;
            // without that, the whole atlas page would be painted.
            cairo_rectangle(cr, x, y, cellW, cellH);
            cairo_clip(cr);
            cairo_transform(cr, &m);
            const qe::AtlasRegion& r = *a->region;
            // A region packed with a quarter turn covers height by width on its page, so the two
            // are swapped for the clip.
            bool turned = r.degrees == 90 || r.degrees == 270;
            cairo_rectangle(cr, r.x, r.y, turned ? r.height : r.width, turned ? r.width : r.height);
            cairo_clip(cr);
            // Set after the transform, because cairo ties a source to the coordinates in force at
            // that moment: page pixel (0,0) then sits at the texture origin.
            cairo_set_source_surface(cr, pages[size_t(r.page)].s, 0, 0);
            cairo_paint_with_alpha(cr, alpha);
            // Drops both clips and the matrix, which would otherwise add up from slot to slot.
            cairo_restore(cr);
        }
        cairo_set_source_rgb(cr, 0.15, 0.14, 0.18);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 13);
        cairo_move_to(cr, x + 6, y + 16);
        std::string label = actor + "  " + poseName;
        cairo_show_text(cr, label.c_str());
        cairo_restore(cr);
        x += cellW + 10;
        rowH = std::max(rowH, cellH);
    }
    data->release();
    atlas->release();
    return true;
}

// Parses the items before drawing, so a mistyped one ends with 2 and writes nothing. The first
// positional argument is the output file.
int RunContact(const Options& o)
{
    if (o.positional.size() < 2) return std::fprintf(stderr, "usage: quorel-art contact OUT.png ITEM...\n"), 2;
    std::vector<Cell> cells;
    for (size_t i = 1; i < o.positional.size(); ++i) {
        const std::string& a = o.positional[i];
        size_t colon = a.find(':');
        // Only the first colon separates, so a title may contain more of them. Without a colon the
        // kind is empty, and npos + 1 wraps to 0, so substr stays in range until the error below.
        std::string kind = colon == std::string::npos ? "" : a.substr(0, colon), rest = a.substr(colon + 1);
        if (kind == "row")
            cells.push_back({Cell::Title, rest, ""});
        else if (kind == "actor")
            cells.push_back({Cell::Actor, "", rest});
        else if (kind == "image")
            cells.push_back({Cell::Image, "", rest});
        else if (kind == "tiles")
            cells.push_back({Cell::Image, "", rest, 2});
        else
            return std::fprintf(stderr, "contact: '%s' is not row:, actor:, image: or tiles:\n", a.c_str()), 2;
    }
    // Two passes: the first measures the height, the second draws.
    const double width = 2048;
    double height = 0;
    std::string error;
    // Both passes run the same layout code, and cairo ignores what falls outside the first pass's
    // surface of one pixel row. A layout step that differed between the passes would cut off the
    // sheet or leave it too tall.
    for (int pass = 0; pass < 2; ++pass) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), pass == 0 ? 1 : int(height));
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 0.32, 0.34, 0.38);
        cairo_paint(cr);
        double x = 20, y = 20, rowH = 0;
        bool ok = true;
        for (const Cell& c : cells) {
            if (c.kind == Cell::Title) {
                // Closes the open row. The gap of 24 is added only if something stands on it, so a
                // title at the top or right after another title gets none.
                y += rowH + (rowH > 0 ? 24 : 0);
                x = 20;
                rowH = 0;
                cairo_set_source_rgb(cr, 1, 0.97, 0.9);
                cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
                cairo_set_font_size(cr, 22);
                cairo_move_to(cr, x, y + 22);
                cairo_show_text(cr, c.text.c_str());
                y += 34;
            } else if (c.kind == Cell::Actor) {
                if (!DrawActor(cr, c.path, x, y, width, rowH, error)) ok = false;
            } else {
                Picture pic;
                if (!art::LoadPng(c.path, pic, error)) {
                    ok = false;
                    continue;
                }
                // Large pictures are shown at most 960 wide.
                double k = std::min(c.zoom, 960.0 / pic.width);
                // A picture 1920 x 1080 gets k = 0.5 and is shown 960 x 540; a tile sheet 256 wide
                // gets min(2, 3.75) = 2 and is shown 512 wide.
                double w = pic.width * k, h = pic.height * k;
                // x > 20 means the row already holds something; wrapping an empty row would only
                // add blank space.
                if (x + w > width - 20 && x > 20) {
                    x = 20;
                    y += rowH + 10;
                    rowH = 0;
                }
                Surface img{ToSurface(pic)};
                cairo_save(cr);
                // a checker shows transparency
                for (int cy = 0; cy < int(std::ceil(h / 16)); ++cy)
                    for (int cx = 0; cx < int(std::ceil(w / 16)); ++cx) {
                        double g = (cx + cy) % 2 ? 0.55 : 0.62;
                        cairo_set_source_rgb(cr, g, g, g);
                        // The last column and row of squares are cut to the picture's edge, so the
                        // checker does not stick out.
                        cairo_rectangle(cr, x + cx * 16, y + cy * 16, std::min(16.0, w - cx * 16),
                                        std::min(16.0, h - cy * 16));
                        cairo_fill(cr);
                    }
                // Move first, then scale: in the other order x and y would be scaled as well.
                cairo_translate(cr, x, y);
                cairo_scale(cr, k, k);
                cairo_set_source_surface(cr, img.s, 0, 0);
                // Enlarged tiles keep hard pixel edges. The filter belongs to the current source,
                // so it has to be set after the source is.
                if (k > 1) cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
                cairo_paint(cr);
                cairo_restore(cr);
                // the picture's name under it
                std::string label = c.path.substr(c.path.find_last_of('/') + 1);
                cairo_set_source_rgb(cr, 0.85, 0.87, 0.9);
                cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
                cairo_set_font_size(cr, 10);
                cairo_move_to(cr, x, y + h + 11);
                cairo_show_text(cr, label.c_str());
                cairo_text_extents_t ext;
                cairo_text_extents(cr, label.c_str(), &ext);
                // A label wider than its picture pushes the next cell further right, so names do
                // not overlap. The 14 added to the row height makes room for the label, whose
                // baseline is 11 below the picture.
                x += std::max(w, ext.x_advance) + 10;
                rowH = std::max(rowH, h + 14);
            }
            if (!ok) break;
        }
        if (!ok) {
            cairo_destroy(cr);
            cairo_surface_destroy(s);
            return std::fprintf(stderr, "contact: %s\n", error.c_str()), 1;
        }
        // The first pass hands this to the second. A sheet with one title and one picture 100 high
        // gives y = 54, a row height of 114 and 54 + 114 + 20 = 188.
        height = y + rowH + 20;
        if (pass == 1) {
            // Completes pending drawing before the pixels are read directly.
            cairo_surface_flush(s);
            Picture pic;
            pic.allocate(int(width), int(height));
            const unsigned char* d = cairo_image_surface_get_data(s);
            int stride = cairo_image_surface_get_stride(s);
            for (int yy = 0; yy < pic.height; ++yy)
                for (int xx = 0; xx < pic.width; ++xx) {
                    uint32_t v;
                    std::memcpy(&v, d + yy * stride + xx * 4, 4);
                    uint8_t* p = &pic.rgba[(size_t(yy) * size_t(pic.width) + size_t(xx)) * 4];
                    // The background was painted opaque over the whole surface, so alpha is 255
                    // throughout and the premultiplied colours can be copied without dividing.
                    p[0] = uint8_t(v >> 16), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v), p[3] = 255;
                }
            if (!art::SavePng(pic, o.positional[0], error)) {
                cairo_destroy(cr);
                cairo_surface_destroy(s);
                return std::fprintf(stderr, "contact: %s\n", error.c_str()), 1;
            }
        }
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fprintf(stderr, "usage: quorel-art atlas|images|page|tileset|contact ...\n");
        return 2;
    }
    std::string cmd = args[0];
    args.erase(args.begin());
    Options o;
    std::string error;
    // Options are parsed before the command is looked up, so a bad option is reported first, and a
    // command accepts options that it does not use.
    if (!ParseOptions(args, o, error)) return std::fprintf(stderr, "%s: %s\n", cmd.c_str(), error.c_str()), 2;
    if (cmd == "atlas") return RunAtlas(o);
    if (cmd == "images") return RunImages(o);
    if (cmd == "page") return RunPage(o);
    if (cmd == "tileset") return RunTileset(o);
    if (cmd == "contact") return RunContact(o);
    std::fprintf(stderr, "quorel-art: no command '%s'\n", cmd.c_str());
    return 2;
}

// Text through librsvg goes to fontconfig and pango, which keep caches for the life of
// the process; the leak checker of sanitised builds should not count those.
extern "C" const char* __lsan_default_suppressions()
{
    // The leak checker looks this function up by its unmangled name, hence extern "C" and its
    // place outside the unnamed namespace. Each line is one pattern; leaks whose stack matches it
    // are not reported.
    return "leak:libfontconfig.so\nleak:libpango\nleak:libharfbuzz.so\nleak:libglib-2.0.so\nleak:libgobject-"
           "2.0.so\n"
           "leak:librsvg-2.so\nleak:libcairo.so\n";
}
