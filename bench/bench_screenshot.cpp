// Writing a screenshot. The engine's PNG writer against libpng at compression level 1 with
// no row filters, on the same pixels, both into a file: a frame of shipped art (backdrops
// and the hero's atlas tiled over the frame) at 1136 x 640 and 1920 x 1080.
// Counters: engine_ms and floor_ms a frame, ratio = engine / floor, the files' sizes.
#include <benchmark/benchmark.h>

#include "support/GameEnvironment.h"
#include "engine/backend/Backend.h"
#include "engine/base/FileUtils.h"
#include "engine/image/Image.h"
#include "engine/platform/Platform.h"

#include <png.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Builds one frame from picture files, then in each iteration writes it twice, first through the
// platform's savePng and then through a bare libpng writer. Both outputs go to the same folder and
// are overwritten every time round. Elapsed seconds add up separately for the two writers and
// become per-frame averages after the loop. Pictures are looked up under the QUOREL_RESOURCES
// folder if that variable is set, otherwise under the built-in default.
std::string resourcesDir()
{
    if (const char* env = std::getenv("QUOREL_RESOURCES")) return env;
    return QUOREL_DEFAULT_RESOURCES;
}

// Returns false when the file can't be opened or decoded; the decoder's message is dropped, as the
// caller just skips that picture.
bool loadPicture(const std::string& rel, qe::Image& out)
{
    const std::string path = resourcesDir() + "/" + rel;
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char buf[65536];
    // Appends only the n bytes actually read, since the last chunk is usually short; a count of 0
    // ends the loop.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    std::string error;
    return qe::platform()->decodeImage(bytes, out, error);
}

// Shipped pictures laid over the frame, opaque ones first, so the pixels are the game's own.
qe::Image busyFrame(int w, int h)
{
    qe::Image frame;
    // An opaque base colour, so every pixel is defined even where no picture lands.
    frame.allocate(w, h, {40, 60, 90, 255});
    const char* pictures[] = {"ress/scene/bg/bg_ruins_near.png", "ress/ui/hub/map_bg_1.png",
                              "ress/actor/hero_quorel.png"};
    int ox = 0;
    for (const char* rel : pictures) {
        qe::Image p;
        // Skips before ox moves on, so the next picture takes the missing one's place.
        if (!loadPicture(rel, p)) continue;
        for (int y = 0; y < h; ++y)
            for (int x = ox; x < w; ++x) {
                // Tiles from ox rightwards and from the top down. With ox at 284 and a picture 256
                // wide, x = 540 reads column 0 again.
                const qe::Color4B c = p.pixel((x - ox) % p.width, y % p.height);
                if (c.a > 0) frame.setPixel(x, y, c);
            }
        // Each picture starts a quarter of the width further right, which leaves a strip of the
        // earlier ones visible: 0, 284 and 568 for a width of 1136.
        ox += w / 4;
    }
    return frame;
}

// The floor: plain libpng, fastest deflate, no filters.
bool plainPng(const qe::Image& image, const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so any failure in the calls below lands in this
    // cleanup. Both pointers are set before the setjmp and not changed until they are destroyed.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, uint32_t(image.width), uint32_t(image.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.pixels.data() + size_t(y) * size_t(image.width) * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a write that fails only now also counts as
    // failure.
    return std::fclose(f) == 0;
}

void BM_ScreenshotEncode(benchmark::State& state)
{
    GameEnvironment env;
    std::string why;
    if (!env.open("bench_screenshot", GameEnvironment::Resources::Kept, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    // Composed once, outside the timed loop, so decoding and tiling don't enter either figure.
    const qe::Image frame = busyFrame(int(state.range(0)), int(state.range(1)));
    const auto dir = env.folder();
    const std::string enginePath = (dir / "quorel-bench-engine.png").string();
    const std::string floorPath = (dir / "quorel-bench-floor.png").string();
    using Clock = std::chrono::steady_clock;
    double engineS = 0, floorS = 0;
    for (auto _ : state) {
        std::string error;
        auto t0 = Clock::now();
        if (!qe::platform()->savePng(frame, enginePath, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        // Ends the engine's span and starts the floor's, so nothing runs untimed between the two.
        auto t1 = Clock::now();
        if (!plainPng(frame, floorPath)) {
            state.SkipWithError("libpng failed");
            break;
        }
        auto t2 = Clock::now();
        engineS += std::chrono::duration<double>(t1 - t0).count();
        floorS += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    // Total seconds over iterations, in milliseconds: 2.5 s over 100 frames gives 25.
    state.counters["engine_ms"] = engineS / n * 1e3;
    state.counters["floor_ms"] = floorS / n * 1e3;
    state.counters["ratio"] = floorS > 0 ? engineS / floorS : 0;
    std::error_code ec;
    // Sizes come from the last iteration's files, so they must be read before the removal below.
    state.counters["engine_kb"] = double(std::filesystem::file_size(enginePath, ec)) / 1024;
    state.counters["floor_kb"] = double(std::filesystem::file_size(floorPath, ec)) / 1024;
    std::filesystem::remove(enginePath, ec);
    std::filesystem::remove(floorPath, ec);
}
BENCHMARK(BM_ScreenshotEncode)->Args({1136, 640})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

} // namespace
