/*
 * Reads an SVG drawing, finds its parts and turns a single part or the whole page into pixels at a
 * chosen density. A part is a group whose first element is a rect of class frame, and that frame
 * gives the area to draw. load has to succeed before render, since it sets the parts, the page
 * size and the librsvg handle. render delivers straight RGBA with colour bled into the clear
 * pixels at the edges, which SavePng can encode. Failures return false with a message in error
 * that begins with the path or name.
 */
#include "ArtSvg.h"

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <pugixml.hpp>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace art {

// Rounds to the nearest pixel, halves upward: a width of 33 at density 1.5 is 49.5 and gives 50.
int Part::pixelsWide(double density) const { return int(std::lround(w * density)); }
int Part::pixelsHigh(double density) const { return int(std::lround(h * density)); }

namespace {

// A missing attribute leaves out as it was, but a value with another unit has already been stored
// when false is returned: "12em" puts 12 in out. Callers must go by the result. Negative numbers
// pass, so sizes need their own check.
bool Number(const pugi::xml_node& n, const char* attr, double& out)
{
    const char* s = n.attribute(attr).value();
    if (!*s) return false;
    char* end = nullptr;
    out = std::strtod(s, &end);
    // "px" is the only unit the sources use; anything else would change the scale.
    return end != s && (*end == 0 || std::string(end) == "px") && std::isfinite(out);
}

bool IsFrame(const pugi::xml_node& n)
{
    if (std::string(n.name()) != "rect") return false;
    std::istringstream classes(n.attribute("class").value());
    // Splitting at spaces lets "frame big" match while "frames" does not.
    for (std::string c; classes >> c;)
        if (c == "frame") return true;
    return false;
}

// A group may be moved by translate() (Inkscape moves groups so); any other transform
// around a part would put its pixels somewhere other than its frame says.
bool Translation(const pugi::xml_node& n, double& tx, double& ty, bool& other)
{
    std::string t = n.attribute("transform").value();
    if (t.empty()) return false;
    double x = 0, y = 0;
    int read = 0;
    // %n stores how many characters were read, and only if the match got that far, so comparing it
    // with the length refuses a missing bracket or anything that follows. "translate(5,6)
    // scale(2)" stops at 15 of 23 characters and ends up as other. read goes back to 0 before each
    // new pattern so that no old count is compared.
    if (std::sscanf(t.c_str(), " translate ( %lf , %lf ) %n", &x, &y, &read) >= 2 && size_t(read) == t.size()) {
    } else if (read = 0;
               std::sscanf(t.c_str(), " translate ( %lf %lf ) %n", &x, &y, &read) >= 2 && size_t(read) == t.size()) {
    } else if (read = 0, y = 0;
               std::sscanf(t.c_str(), " translate ( %lf ) %n", &x, &read) >= 1 && size_t(read) == t.size()) {
    } else {
        other = true;
        return true;
    }
    tx += x;
    ty += y;
    return true;
}

// Goes down through the groups, adding up their shifts. tx, ty and moved are passed by value, so a
// group affects what is inside it but not its siblings, and a turned or scaled group marks
// everything below it. With translate(10,0) around translate(5,2), a frame at (3, 4) gives a part
// at (18, 6).
bool Walk(const pugi::xml_node& node, double tx, double ty, bool moved, const std::string& name,
          std::vector<Part>& parts, std::set<std::string>& ids, std::string& error)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || std::string(c.name()) != "g") continue;
        double x = tx, y = ty;
        bool other = moved;
        Translation(c, x, y, other);
        pugi::xml_node first = c.first_child();
        while (first && first.type() != pugi::node_element) first = first.next_sibling();
        if (first && IsFrame(first)) {
            Part p;
            p.id = c.attribute("id").value();
            // The comma operator sets the message first and then returns false.
            if (p.id.empty()) return error = name + ": a part's group has no id", false;
            if (!ids.insert(p.id).second) return error = name + ": part '" + p.id + "' appears twice", false;
            if (other)
                return error = name + ": part '" + p.id +
                               "' is turned or scaled by a transform; only translate() may move it",
                       false;
            if (!first.attribute("transform").empty())
                return error = name + ": the frame of part '" + p.id + "' has a transform", false;
            // Without x or y the frame starts at 0, as in SVG. The reset also clears a value
            // Number stored before refusing its unit.
            if (!Number(first, "x", p.x)) p.x = 0;
            if (!Number(first, "y", p.y)) p.y = 0;
            if (!Number(first, "width", p.w) || !Number(first, "height", p.h) || p.w <= 0 || p.h <= 0)
                return error = name + ": the frame of part '" + p.id + "' has no positive width and height", false;
            p.x += x;
            p.y += y;
            parts.push_back(p);
            continue; // parts do not nest
        }
        if (!Walk(c, x, y, other, name, parts, ids, error)) return false;
    }
    return true;
}

} // namespace

bool ReadParts(const std::string& text, const std::string& name, std::vector<Part>& parts, double& width,
               double& height, std::string& error)
{
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size());
    if (!r) return error = name + ": not XML (" + r.description() + " at byte " + std::to_string(r.offset) + ")", false;
    pugi::xml_node svg = doc.document_element();
    if (std::string(svg.name()) != "svg") return error = name + ": the root element is not <svg>", false;
    if (!Number(svg, "width", width) || !Number(svg, "height", height) || width <= 0 || height <= 0)
        return error = name + ": <svg> needs a width and a height in px", false;
    // One user unit must be one design unit: the viewBox, when given, matches the size.
    if (const char* vb = svg.attribute("viewBox").value(); *vb) {
        // Missing numbers stay 0, so "0 0 100" passes the stream check at the end of the text but
        // fails the comparison, as the height is positive. Commas stop the reading and are
        // refused.
        double v[4] = {};
        std::istringstream in(vb);
        for (double& d : v) in >> d;
        if (!in && !in.eof()) return error = name + ": the viewBox is not four numbers", false;
        if (v[0] != 0 || v[1] != 0 || v[2] != width || v[3] != height)
            return error = name + ": the viewBox must be \"0 0 width height\"", false;
    }
    std::set<std::string> ids;
    parts.clear();
    return Walk(svg, 0, 0, false, name, parts, ids, error);
}

SvgSource::~SvgSource()
{
    if (handle_) g_object_unref(static_cast<RsvgHandle*>(handle_));
}

std::string SvgSource::rootData(const std::string& name) const
{
    pugi::xml_document doc;
    // The text is parsed again on each call. Before a load, or when the attribute is missing, the
    // result is empty.
    if (!doc.load_buffer(text_.data(), text_.size())) return "";
    return doc.document_element().attribute(("data-" + name).c_str()).value();
}

bool SvgSource::load(const std::string& path, std::string& error)
{
    path_ = path;
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = path + ": cannot read the file", false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The structure is checked before librsvg gets the text, so a bad part is reported by its id.
    if (!ReadParts(text, path, parts_, width_, height_, error)) return false;
    text_ = text;
    GError* gerr = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &gerr);
    if (!h) {
        error = path + ": librsvg cannot read it (" + (gerr ? gerr->message : "unknown") + ")";
        if (gerr) g_error_free(gerr);
        return false;
    }
    rsvg_handle_set_dpi(h, 96.0);
    handle_ = h;
    return true;
}

// Clear pixels next to drawn ones take their neighbours' colour (alpha stays 0), so that
// filtering across an edge fades the colour out instead of darkening it.
void Bleed(Picture& p)
{
    // Each pass widens the colour by one pixel. It reads p and writes next, since working in place
    // would let colour run on along the scan direction within a single pass.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<uint8_t> next = p.rgba;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                size_t i = (size_t(y) * size_t(p.width) + size_t(x)) * 4;
                if (p.rgba[i + 3] != 0 || (p.rgba[i] | p.rgba[i + 1] | p.rgba[i + 2]) != 0) continue;
                int sum[3] = {0, 0, 0}, n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= p.width || ny >= p.height) continue;
                        size_t j = (size_t(ny) * size_t(p.width) + size_t(nx)) * 4;
                        if (p.rgba[j + 3] == 0 && (p.rgba[j] | p.rgba[j + 1] | p.rgba[j + 2]) == 0) continue;
                        for (int k = 0; k < 3; ++k) sum[k] += p.rgba[j + size_t(k)];
                        ++n;
                    }
                if (n == 0) continue;
                // At least 1 per channel, because an all-zero clear pixel counts as not yet
                // filled. Next to black the average is 0, and without the minimum the second pass
                // could not spread from here.
                for (int k = 0; k < 3; ++k) next[i + size_t(k)] = uint8_t(std::max(1, sum[k] / n));
            }
        p.rgba = std::move(next);
    }
}

bool SvgSource::render(const Part* part, double density, Picture& out, std::string& error) const
{
    auto* h = static_cast<RsvgHandle*>(handle_);
    if (!h) return error = path_ + ": not loaded", false;
    double fx = part ? part->x : 0, fy = part ? part->y : 0;
    int w = part ? part->pixelsWide(density) : int(std::lround(width_ * density));
    int hgt = part ? part->pixelsHigh(density) : int(std::lround(height_ * density));
    // Small parts can round to nothing: 0.3 units at density 1 give 0 pixels and are refused here.
    if (w <= 0 || hgt <= 0 || w > 16384 || hgt > 16384)
        return error = path_ + ": " + (part ? "part '" + part->id + "'" : std::string("the page")) + " is " +
                       std::to_string(w) + " x " + std::to_string(hgt) + " pixels",
               false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, hgt);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, density, density);
    // Cairo applies the later call first to the coordinates, so the frame's corner moves to 0
    // before scaling. With a frame at x 40 and density 2, x 50 lands on pixel 20.
    cairo_translate(cr, -fx, -fy);
    // The viewport is the whole page even for one part, so the layer keeps its place in the
    // drawing and the shift above fits.
    RsvgRectangle viewport{0, 0, width_, height_};
    GError* gerr = nullptr;
    std::string id = part ? "#" + part->id : std::string();
    gboolean ok = part ? rsvg_handle_render_layer(h, cr, id.c_str(), &viewport, &gerr)
                       : rsvg_handle_render_document(h, cr, &viewport, &gerr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    if (!ok) {
        error = path_ + ": cannot draw " + (part ? "part '" + part->id + "'" : std::string("the page")) + " (" +
                (gerr ? gerr->message : "unknown") + ")";
        if (gerr) g_error_free(gerr);
        cairo_surface_destroy(s);
        return false;
    }
    // Cairo keeps premultiplied native-endian ARGB; the game wants straight RGBA.
    out.allocate(w, hgt);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Rows are found by the stride, in bytes, because cairo may pad them beyond four bytes a
    // pixel.
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t p;
            std::memcpy(&p, data + y * stride + x * 4, 4);
            uint32_t a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            uint8_t* o = &out.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            if (a == 0) continue;
            // Dividing by alpha undoes the premultiplying, and a / 2 rounds to nearest: red 64 at
            // alpha 128 gives (16320 + 64) / 128 = 128. Zero alpha has to be skipped above to
            // avoid dividing by it.
            o[0] = uint8_t((r * 255 + a / 2) / a);
            o[1] = uint8_t((g * 255 + a / 2) / a);
            o[2] = uint8_t((b * 255 + a / 2) / a);
            o[3] = uint8_t(a);
        }
    cairo_surface_destroy(s);
    Bleed(out);
    return true;
}

namespace {
void Append(void* ctx, void* data, int size)
{
    // The encoder may deliver the data in several pieces, so each one is added to the end.
    static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size_t(size));
}
} // namespace

bool SavePng(const Picture& pic, const std::string& path, std::string& error)
{
    std::string bytes;
    stbi_write_png_compression_level = 9;
    if (!stbi_write_png_to_func(Append, &bytes, pic.width, pic.height, 4, pic.rgba.data(), pic.width * 4))
        return error = path + ": cannot encode the PNG", false;
    return WriteText(path, bytes, error);
}

bool LoadPng(const std::string& path, Picture& pic, std::string& error)
{
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!px) return error = path + ": cannot read the PNG (" + stbi_failure_reason() + ")", false;
    pic.allocate(w, h);
    // The 4 passed to stbi_load forces RGBA whatever the file holds, so the copy relies on
    // allocate making the buffer four bytes per pixel.
    std::memcpy(pic.rgba.data(), px, pic.rgba.size());
    stbi_image_free(px);
    return true;
}

bool WriteText(const std::string& path, const std::string& text, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    // Closing before the check brings out errors that show up only when buffered bytes are
    // flushed. A failed open is caught by the same check.
    out.close();
    if (!out) return error = path + ": cannot write the file", false;
    return true;
}

} // namespace art
