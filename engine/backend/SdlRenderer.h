#pragma once

#include "engine/render/Renderer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace qe {

// SDL_Renderer over a window, or over an RGBA surface (the software image).
class SdlRenderer : public Renderer {
public:
    // Window: accelerated when it can be had, else software.
    static std::unique_ptr<SdlRenderer> createForWindow(SDL_Window* window, bool vsync, std::string& error);
    static std::unique_ptr<SdlRenderer> createSoftware(int width, int height, std::string& error);
    ~SdlRenderer() override;

    const char* getName() const override { return surface_ ? "software" : "window"; }
    void beginFrame(Color4B clear) override;
    void endFrame() override;
    void drawTriangles(Texture2D* texture, const Vertex* vertices, size_t vertexCount, const int* indices,
                       size_t indexCount, BlendFunc blend) override;
    bool renderToTexture(Texture2D* target, Color4B clear, const std::function<void()>& draw) override;
    bool renderOffscreen(Image& out, int pixelsWide, int pixelsHigh, float viewScaleX, float viewScaleY,
                         Vec2 viewOffset, Color4B clear, const std::function<void()>& draw) override;
    bool readTargetPixels(Image& out) override;
    bool writeTargetPixels(const Image& in) override;
    bool readTargetPixels(const PixelRect& area, Image& out) override;
    bool writeTargetPixels(const PixelRect& area, const Image& in) override;
    bool readPixels(Image& out) override;
    void requestCapture() override { captureNext_ = true; }
    bool presentWaitsForDisplay() const override { return vsync_; }
    // Frees the upload of a texture that died.
    void forget(uint64_t textureId);
    // Software: how many pictures are kept scaled to a size they are drawn at.
    size_t getPrescaledCount() const { return scaled_.size(); }

protected:
    void applyClip(bool enabled, int x, int y, int w, int h) override;

private:
    struct Batch;
    SdlRenderer();
    // Two triangles that make a rectangle go out as one copy (or fill); false when they
    // are anything else.
    bool drawRect(SDL_Texture* tex, Texture2D* texture, const Vertex* vertices, const int* a, const int* b,
                  int blendMode);
    void addTriangle(SDL_Texture* tex, Texture2D* texture, const Vertex* vertices, const int* tri, int blendMode);
    // The target within the clip, in pixels; false when nothing can show.
    bool softwareView(Rect& view) const;
    // Sends the geometry gathered so far: before any other call that draws or changes state.
    void flush();
    SDL_Texture* upload(Texture2D* texture);
    bool readTarget(const PixelRect& area, Image& out);
    // Software: the texels `src` of a texture scaled once to w x h, kept while it is drawn
    // at that size; null when it is not worth keeping (yet) or out of room.
    SDL_Texture* prescaled(Texture2D* texture, SDL_Texture* tex, const PixelRect& src, int w, int h);
    void dropPrescaled(bool all);

    struct Upload {
        SDL_Texture* texture = nullptr;
        uint32_t version = 0;
        int w = 0, h = 0;
        int paddedW = 0, paddedH = 0; // the SDL texture's size (software: spare texels)
        bool opaque = false;          // no texel is see-through
    };
    struct ScaledKey {
        uint64_t id = 0;
        uint32_t version = 0;
        int x = 0, y = 0, sw = 0, sh = 0, w = 0, h = 0;
        bool operator==(const ScaledKey&) const = default;
    };
    struct ScaledKeyHash {
        size_t operator()(const ScaledKey& k) const;
    };
    struct Scaled {
        SDL_Texture* texture = nullptr;
        uint64_t lastFrame = 0;
        size_t bytes = 0;
    };
    // A key asked for once, remembered so that the second ask (a picture that stays at
    // its size) makes the copy; a fixed table, overwritten on collisions.
    struct Sighting {
        ScaledKey key;
        uint64_t frame = 0;
    };
    // Kept between frames: one target and one upload per nesting level, grown to the
    // largest size asked for, so that areas that change size do not remake them.
    SDL_Texture* pooled(std::vector<Upload>& pool, size_t level, int w, int h, int access);
    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* surface_ = nullptr; // software mode
    std::unordered_map<uint64_t, Upload> uploads_;
    bool captureNext_ = false;
    Image lastFrame_; // window mode: the captured frame
    size_t offscreenDepth_ = 0;
    std::vector<Upload> offscreenTargets_;
    std::vector<Upload> writeBacks_;
    std::vector<std::vector<Rect>> savedClips_; // the outer clip stacks while offscreen, reused
    bool softwareRaster_ = false;
    bool vsync_ = false;
    std::vector<uint32_t> edge_;    // the software upload's extra column and row, reused
    int uploadW_ = 0, uploadH_ = 0; // of the texture upload() last returned
    bool uploadOpaque_ = false;
    std::unique_ptr<Batch> batch_;
    std::unordered_map<ScaledKey, Scaled, ScaledKeyHash> scaled_;
    std::vector<Sighting> sightings_;
    size_t scaledBytes_ = 0;
    uint64_t frame_ = 0;
};

} // namespace qe
