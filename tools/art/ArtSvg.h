#pragma once

// The art pipeline's view of an SVG source: its parts (groups that start with a frame
// rectangle) and their rasterisation through librsvg.
#include <cstdint>
#include <string>
#include <vector>

namespace art {

// A straight-alpha RGBA picture, rows from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    void allocate(int w, int h)
    {
        width = w;
        height = h;
        rgba.assign(size_t(w) * size_t(h) * 4, 0);
    }
};

// A part: a <g id="..."> whose first element is <rect class="frame">; the frame is the
// part's box in design units (the SVG's user units).
struct Part {
    std::string id;
    double x = 0, y = 0, w = 0, h = 0;
    // The part's pixel size at a density: the frame scaled, rounded to whole pixels.
    int pixelsWide(double density) const;
    int pixelsHigh(double density) const;
};

class SvgSource {
public:
    SvgSource() = default;
    ~SvgSource();
    SvgSource(const SvgSource&) = delete;
    SvgSource& operator=(const SvgSource&) = delete;

    // false with `error` naming the file and what is wrong.
    bool load(const std::string& path, std::string& error);
    const std::string& path() const { return path_; }
    const std::vector<Part>& parts() const { return parts_; }
    double width() const { return width_; }
    // A data-NAME attribute of the root element ("" when absent): data-folder says where
    // under ress/ the pictures go, data-density how many pixels a design unit gets.
    std::string rootData(const std::string& name) const;
    double height() const { return height_; }

    // Draws one part (or, with an empty id, the whole document) at `density` pixels per
    // design unit.
    bool render(const Part* part, double density, Picture& out, std::string& error) const;

private:
    std::string path_;
    std::vector<Part> parts_;
    double width_ = 0, height_ = 0;
    std::string text_;
    void* handle_ = nullptr; // RsvgHandle
};

// Reads the parts of an SVG text without rasterising (tests use this too).
bool ReadParts(const std::string& text, const std::string& name, std::vector<Part>& parts, double& width,
               double& height, std::string& error);

bool SavePng(const Picture& pic, const std::string& path, std::string& error);
bool LoadPng(const std::string& path, Picture& pic, std::string& error);
bool WriteText(const std::string& path, const std::string& text, std::string& error);

} // namespace art
