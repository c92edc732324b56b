// Drawing cost beside plain SDL. Each figure runs one frame of a scene through the engine
// (update and draw, software image of 1136 x 640) and, in the same process and on a second
// software image, plain SDL drawing the same pictures the fastest way: a copy for each
// unturned rectangle (unblended when the picture has no see-through texel), a copy-ex for
// each turned or flipped one, one geometry call for each mesh. The plain side's calls are
// worked out before timing, so it costs SDL alone. BM_LevelFrame: see levelFrame.
// Counters: engine_ms and sdl_ms a frame, ratio = engine / sdl, and the draw calls of each.
#include <benchmark/benchmark.h>

#include "support/GameEnvironment.h"
#include "engine/backend/Backend.h"
#include "engine/base/FileUtils.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/platform/View.h"
#include "engine/render/Primitives.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/skeleton/SkeletonNode.h"
#include "engine/tilemap/TMXMapInfo.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "engine/ui/LayoutReader.h"

#include "ActionPlayer.h"
#include "AppDelegate.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "GameScene.h"
#include "HeroNew.h"
#include "Monster.h"
#include "NetClient.h"
#include "PinEmitter.h"
#include "SkillShot.h"
#include "SpawnInfo.h"
#include "UIGameLayer.h"
#include "UIStartgameScene.h"
#include "engine/base/Random.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <tuple>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Compares the engine's drawing time with plain SDL drawing the same pictures. Recorder stands in
// as the director's renderer for a frame and keeps its triangles in pixels; Plain::build turns
// them into ready SDL commands, and Plain::draw replays these on a renderer of its own. compare
// does this once for a scene and then times engine frames against replays, while levelFrame
// records afresh for each frame of play. In both, the recorder must be swapped for the backend's
// renderer before timing starts, and build must come before draw.
constexpr int kW = 1136, kH = 640;
constexpr float kDt = 1.f / 60.f;

// Remembers what a frame draws, in output pixels.
class Recorder : public qe::Renderer {
public:
    // Vertices and indices are copied, since the arrays passed to drawTriangles belong to the
    // caller. The texture is only pointed to, so it must live until Plain::build has read it.
    struct Draw {
        qe::Texture2D* texture;
        std::vector<qe::Vertex> vertices; // positions in pixels
        std::vector<int> indices;
        qe::BlendFunc blend;
    };
    const char* getName() const override { return "recorder"; }
    // Clearing here means that after any number of frames draws holds just the latest one.
    void beginFrame(qe::Color4B) override { draws.clear(); }
    void endFrame() override {}
    void drawTriangles(qe::Texture2D* texture, const qe::Vertex* v, size_t n, const int* idx, size_t m,
                       qe::BlendFunc blend) override
    {
        // Vertices keep their order, so the indices can be taken over unchanged.
        Draw d{texture, {}, std::vector<int>(idx, idx + m), blend};
        for (size_t i = 0; i < n; ++i) {
            qe::Vertex p = v[i];
            // Converted while the engine's view is in force, so that Plain can use the positions
            // as they are.
            p.position = toPixels(v[i].position);
            d.vertices.push_back(p);
        }
        draws.push_back(std::move(d));
    }
    // The callback is not run, so drawing meant for a texture does not end up among the frame's
    // draws.
    bool renderToTexture(qe::Texture2D*, qe::Color4B, const std::function<void()>&) override { return false; }
    bool readPixels(qe::Image&) override { return false; }
    std::vector<Draw> draws;

protected:
    // A Draw has no field for a clip rectangle; the replay draws each one whole.
    void applyClip(bool, int, int, int, int) override {}
};

// Plain SDL on its own software image, replaying a recorded frame the fastest way.
class Plain {
public:
    // Must return true before build or draw is used. After a failure the destructor still frees
    // whatever was made.
    bool open(bool window, int w = kW, int h = kH)
    {
        if (window) {
            window_ = SDL_CreateWindow("plain", 0, 0, w, h, SDL_WINDOW_HIDDEN);
            renderer_ = window_ ? SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED) : nullptr;
            return renderer_ != nullptr;
        }
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
        return renderer_ != nullptr;
    }
    // The order matters: SDL_DestroyRenderer frees the textures that belong to it, so they go
    // first, and the renderer goes before the surface or window it draws into.
    ~Plain()
    {
        for (auto& [t, tex] : textures_) SDL_DestroyTexture(tex);
        for (auto& [k, tex] : scaled_) SDL_DestroyTexture(tex);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
        if (window_) SDL_DestroyWindow(window_);
    }
    // meshes: each recorded draw is one geometry call; else rectangles become copies, those
    // of pictures without any see-through texel unblended. prescaled: every scaled copy
    // draws a picture scaled to its size beforehand, 1:1, and rectangles turned other than
    // by quarter turns are triangles.
    void build(const std::vector<Recorder::Draw>& draws, bool meshes, bool prescaled = false)
    {
        // Only the commands are dropped. Uploads, scaled pictures and opacity results stay, so
        // building again for the next frame reuses them.
        commands_.clear();
        for (const Recorder::Draw& d : draws) {
            SDL_Texture* tex = d.texture ? texture(d.texture) : nullptr;
            // Two modes are told apart: a target factor of one becomes additive, everything else
            // normal alpha blending.
            const SDL_BlendMode blend = d.blend.dst == qe::blend::kOne ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
            // Writes three full vertices per triangle instead of indices, so triangles from
            // different recorded draws can be joined in one command.
            auto triangle = [&](Command& c, const int* t) {
                for (int k = 0; k < 3; ++k) {
                    const qe::Vertex& v = d.vertices[size_t(t[k])];
                    c.vertices.push_back({{v.position.x, v.position.y},
                                          {v.color.r, v.color.g, v.color.b, v.color.a},
                                          {v.texCoord.x, v.texCoord.y}});
                }
            };
            if (meshes) {
                Command c{Command::Geometry, tex, blend};
                // The bound leaves out an incomplete group of one or two indices at the end.
                for (size_t i = 0; i + 3 <= d.indices.size(); i += 3) triangle(c, &d.indices[i]);
                commands_.push_back(std::move(c));
                continue;
            }
            // The step is not in the loop header because it varies: a rectangle uses six indices,
            // a single triangle three.
            for (size_t i = 0; i + 3 <= d.indices.size();) {
                int corners[4];
                qe::RectCopy rc;
                // A rectangle needs a texture and two triangles that share an edge. If the test
                // fails, only the first triangle is sent as geometry, and the second gets another
                // chance paired with the one after it.
                if (tex && i + 6 <= d.indices.size() &&
                    qe::quadFromTriangles(&d.indices[i], &d.indices[i + 3], corners)) {
                    qe::Vec2 p[4], t[4];
                    const int tw = d.texture->getPixelsWide(), th = d.texture->getPixelsHigh();
                    for (int k = 0; k < 4; ++k) {
                        const qe::Vertex& v = d.vertices[size_t(corners[k])];
                        p[k] = v.position;
                        // From the 0 to 1 range to texels: 0.25 on a picture 256 wide is texel 64.
                        t[k] = {v.texCoord.x * float(tw), v.texCoord.y * float(th)};
                    }
                    // The fastest plain way on a software image draws a rectangle turned
                    // other than by quarter turns as triangles (copy-ex turns through
                    // scratch images).
                    if (qe::fitRectCopy(p, t, tw, th, rc) && !(prescaled && rc.angle != 0.0 && rc.angle != 90.0)) {
                        // A copy has one colour for the whole rectangle, taken from its first
                        // corner.
                        const qe::Color4B c = d.vertices[size_t(corners[0])].color;
                        // Copy-ex is kept for rectangles that need an angle or a flip; the rest
                        // take the cheaper plain copy.
                        Command cmd{rc.angle == 0.0 && !rc.flipX && !rc.flipY ? Command::Copy : Command::CopyEx, tex,
                                    blend};
                        cmd.src = {rc.src.x, rc.src.y, rc.src.w, rc.src.h};
                        cmd.dst = {rc.x, rc.y, rc.w, rc.h};
                        cmd.angle = rc.angle;
                        cmd.flip =
                            SDL_RendererFlip((rc.flipX ? SDL_FLIP_HORIZONTAL : 0) | (rc.flipY ? SDL_FLIP_VERTICAL : 0));
                        cmd.mod = c;
                        // Nothing see-through, nothing to blend.
                        if (cmd.mod.a == 255 && cmd.blend == SDL_BLENDMODE_BLEND && opaque(d.texture, cmd.src))
                            cmd.blend = SDL_BLENDMODE_NONE;
                        // Comes after the opacity test, which reads the original picture through
                        // cmd.src; prescale changes src to cover the scaled picture.
                        if (prescaled) prescale(d.texture, cmd);
                        commands_.push_back(std::move(cmd));
                        i += 6;
                        continue;
                    }
                }
                // Triangles in a row that share texture and blend go out as one call.
                if (commands_.empty() || commands_.back().kind != Command::Geometry ||
                    commands_.back().texture != tex || commands_.back().blend != blend)
                    commands_.push_back(Command{Command::Geometry, tex, blend});
                // At this point the last command is sure to be geometry with the same texture and
                // blend, either found or just added.
                triangle(commands_.back(), &d.indices[i]);
                i += 3;
            }
        }
    }
    void draw()
    {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        for (const Command& c : commands_) {
            if (c.kind == Command::Geometry) {
                if (c.texture) {
                    // Blend and colour settings stay on an SDL texture between calls, and one
                    // texture can serve several commands, so each command sets them anew. Geometry
                    // carries its tint in the vertices, hence the neutral 255s.
                    SDL_SetTextureBlendMode(c.texture, c.blend);
                    SDL_SetTextureColorMod(c.texture, 255, 255, 255);
                    SDL_SetTextureAlphaMod(c.texture, 255);
                } else {
                    // Without a texture, SDL_RenderGeometry blends by the renderer's own draw
                    // mode.
                    SDL_SetRenderDrawBlendMode(renderer_, c.blend);
                }
                // With no index list, SDL takes the vertices in order, three to a triangle.
                SDL_RenderGeometry(renderer_, c.texture, c.vertices.data(), int(c.vertices.size()), nullptr, 0);
                continue;
            }
            SDL_SetTextureBlendMode(c.texture, c.blend);
            SDL_SetTextureColorMod(c.texture, c.mod.r, c.mod.g, c.mod.b);
            SDL_SetTextureAlphaMod(c.texture, c.mod.a);
            if (c.kind == Command::Copy)
                SDL_RenderCopyF(renderer_, c.texture, &c.src, &c.dst);
            else
                SDL_RenderCopyExF(renderer_, c.texture, &c.src, &c.dst, c.angle, nullptr, c.flip);
        }
        // SDL may queue render calls; presenting flushes them, so their work falls inside the
        // timed call.
        SDL_RenderPresent(renderer_);
    }
    // The count belongs to the latest build, not to a sum over frames.
    size_t calls() const { return commands_.size(); }
    std::string name() const
    {
        SDL_RendererInfo info{};
        return SDL_GetRendererInfo(renderer_, &info) == 0 && info.name ? info.name : "?";
    }

private:
    // One SDL call ready to issue. Copy uses src, dst and mod; CopyEx also uses angle and flip;
    // Geometry uses only vertices, which carry their own colours. Textures are borrowed from the
    // maps below, which own them.
    struct Command {
        enum Kind { Copy, CopyEx, Geometry } kind;
        SDL_Texture* texture = nullptr;
        SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
        SDL_Rect src{};
        SDL_FRect dst{};
        double angle = 0.0;
        SDL_RendererFlip flip = SDL_FLIP_NONE;
        qe::Color4B mod{};
        std::vector<SDL_Vertex> vertices{};
    };
    // The copy's picture scaled once to its whole rectangle (by SDL, as its copy scales),
    // then drawn 1:1.
    void prescale(qe::Texture2D* t, Command& c)
    {
        // The size is rounded to whole pixels: 47.6 becomes 48. A side that rounds to 0, or a size
        // equal to the source, leaves the command as it was.
        const int w = int(std::lround(c.dst.w)), h = int(std::lround(c.dst.h));
        if (w <= 0 || h <= 0 || (w == c.src.w && h == c.src.h)) return;
        // The version is part of the key so that a picture changed under the same id gets a new
        // scaled copy; the target size is there because one source may be drawn at several sizes.
        const auto key = std::make_tuple(t->getId(), t->getVersion(), c.src.x, c.src.y, c.src.w, c.src.h, w, h);
        auto it = scaled_.find(key);
        if (it == scaled_.end()) {
            SDL_Texture* out = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
            SDL_Texture* from = c.texture;
            SDL_SetRenderTarget(renderer_, out);
            // Without blending, texels and their alpha are written as they are, rather than mixed
            // with the new texture's undefined contents. The neutral colour keeps a tint left by
            // an earlier draw from being baked in; the command's own tint is applied in draw.
            SDL_SetTextureBlendMode(from, SDL_BLENDMODE_NONE);
            SDL_SetTextureColorMod(from, 255, 255, 255);
            SDL_SetTextureAlphaMod(from, 255);
            SDL_RenderCopy(renderer_, from, &c.src, nullptr);
            // Back to the default target; otherwise the frame's later drawing would land in this
            // texture.
            SDL_SetRenderTarget(renderer_, nullptr);
            it = scaled_.emplace(key, out).first;
        }
        // The command now reads the whole scaled picture, and its size takes the rounded values so
        // that the copy is 1:1. Its position stays as it was, fractions included.
        c.texture = it->second;
        c.src = {0, 0, w, h};
        c.dst.w = float(w);
        c.dst.h = float(h);
    }
    bool opaque(qe::Texture2D* t, const SDL_Rect& r)
    {
        // Scanning reads texels one by one, so the answer is kept for each picture version and
        // source rectangle.
        const auto key = std::make_tuple(t->getId(), t->getVersion(), r.x, r.y, r.w, r.h);
        if (auto it = opaque_.find(key); it != opaque_.end()) return it->second;
        return opaque_[key] = scanOpaque(t, r);
    }
    static bool scanOpaque(qe::Texture2D* t, const SDL_Rect& r)
    {
        const qe::Image& img = t->getImage();
        // Alpha is the fourth byte of a texel: in a picture 256 wide, texel (2, 1) has it at (256
        // + 2) * 4 + 3 = 1035. The scan ends at the first value below 255.
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                if (img.pixels[(size_t(y) * size_t(img.width) + size_t(x)) * 4 + 3] != 255) return false;
        return true;
    }
    SDL_Texture* texture(qe::Texture2D* t)
    {
        const auto id = std::make_pair(t->getId(), t->getVersion()); // pictures come and go in a level
        auto it = textures_.find(id);
        if (it != textures_.end()) return it->second;
        const qe::Image& img = t->getImage();
        SDL_Texture* tex =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, img.width, img.height);
        // The last argument is the bytes per row; rows follow each other without gaps, four bytes
        // a texel.
        SDL_UpdateTexture(tex, nullptr, img.pixels.data(), img.width * 4);
        // The filter is read only at upload, so a later change of filter without a new version
        // does not reach this copy.
        SDL_SetTextureScaleMode(tex, t->getFilter() == qe::Texture2D::Filter::Nearest ? SDL_ScaleModeNearest
                                                                                      : SDL_ScaleModeLinear);
        textures_[id] = tex;
        return tex;
    }
    SDL_Surface* surface_ = nullptr;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    // Uploads by picture id and version. Entries for older versions remain until the destructor.
    std::map<std::pair<uint64_t, uint32_t>, SDL_Texture*> textures_;
    // Key: id, version, source x, y, width and height, then the scaled width and height.
    std::map<std::tuple<uint64_t, uint32_t, int, int, int, int, int, int>, SDL_Texture*> scaled_;
    std::map<std::tuple<uint64_t, uint32_t, int, int, int, int>, bool> opaque_;
    std::vector<Command> commands_;
};

// Takes a reference that is not given back. The list is on the heap and stays undeleted, so no
// static destructor runs over it at exit. Returns t so that calls can be wrapped around it.
qe::Texture2D* keep(qe::Texture2D* t)
{
    // For the whole program: the plain side keys its uploads by it.
    static auto* const kept = new std::vector<qe::Texture2D*>();
    t->retain();
    kept->push_back(t);
    return t;
}

// Returns a texture already held by keep, so callers need not retain it.
qe::Texture2D* colourTexture(int w, int h, qe::Color4B c)
{
    qe::Image img;
    img.allocate(w, h, c);
    for (int x = 0; x < w; ++x) img.setPixel(x, 0, {255, 255, 255, 255}); // an edge to see
    return keep(qe::Texture2D::createWithImage(img));
}

// About 800 tiles of 32 x 32 from a 256 x 256 tileset, none turned.
void tileScene(qe::Scene* scene)
{
    // Each 32 x 32 tile gets its own mix of red and green, and its first two columns are bluer
    // (228 against 128), which makes tile edges visible. The values stay under 255: 7 * 30 = 210
    // at most. Alpha is full throughout, so the plain side may copy the tiles unblended.
    qe::Image picture;
    picture.allocate(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            picture.setPixel(x, y,
                             {uint8_t(x / 32 * 30), uint8_t(y / 32 * 30), uint8_t(128 + (x % 32 < 2) * 100), 255});
    keep(qe::TextureCache::getInstance().addImage(picture, "bench/tiles.png"));
    const int w = 36, h = 22;
    std::string rows;
    // 7 and 64 share no factor, so the gids run 1, 8, 15 and so on through all 64 tiles before
    // repeating.
    for (int i = 0; i < w * h; ++i) rows += std::to_string(1 + (i * 7) % 64) + (i + 1 < w * h ? "," : "");
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<map version=\"1.10\" orientation=\"orthogonal\" width=\"" + std::to_string(w) +
        "\" height=\"" + std::to_string(h) +
        "\" tilewidth=\"32\" tileheight=\"32\" infinite=\"0\">\n<tileset firstgid=\"1\" name=\"t\" "
        "tilewidth=\"32\" "
        "tileheight=\"32\" tilecount=\"64\" columns=\"8\"><image source=\"tiles.png\" width=\"256\" "
        "height=\"256\"/>"
        "</tileset>\n<layer name=\"ground\" width=\"" +
        std::to_string(w) + "\" height=\"" + std::to_string(h) + "\"><data encoding=\"csv\">" + rows +
        "</data></layer>\n</map>\n";
    static qe::TMXMapInfo info; // the layer keeps pointing into it
    std::string error;
    if (!info.parseXml(xml.data(), xml.size(), "bench/level.tmx", error)) return;
    qe::TMXLayer* layer = qe::TMXLayer::create(info, info.getLayers().at(0));
    // The layer is 36 * 32 = 1152 by 22 * 32 = 704. Moved by -8 and -20 it spans -8 to 1144 and
    // -20 to 684, so it still covers the 1136 x 640 screen while its outer tiles are cut by the
    // edge.
    layer->setPosition(-8, -20);
    scene->addChild(layer);
}

// 500 sprites of 5 textures, interleaved: most upright, some flipped or a quarter turned,
// some at any angle.
void spriteScene(qe::Scene* scene)
{
    qe::Texture2D* tex[5];
    // The widths are 32, 36, 40, 44 and 48, so the five textures differ in size as well as colour.
    for (int t = 0; t < 5; ++t)
        tex[t] = colourTexture(32 + 4 * t, 32, {uint8_t(50 * t), 200, uint8_t(250 - 40 * t), 255});
    // With i % 5 choosing the texture, no two sprites in a row share one, which keeps draws from
    // being joined simply by order.
    for (int i = 0; i < 500; ++i) {
        qe::Sprite* s = qe::Sprite::createWithTexture(tex[i % 5]);
        s->setPosition(float(i * 37 % kW), float(i * 53 % kH));
        // The last digit of i picks the kind: sprite 17 is turned by 17 degrees, 18 by 90, 19 is
        // flipped, and digits 0 to 6 stay upright. That makes 50 sprites of each special kind.
        if (i % 10 == 7) s->setRotation(float(i % 360));
        if (i % 10 == 8) s->setRotation(90);
        if (i % 10 == 9) s->setFlippedX(true);
        // Runs from 155 to 254 and so never reaches full opacity: these sprites need blending
        // although their textures are opaque.
        s->setOpacity(uint8_t(155 + i % 100));
        scene->addChild(s);
    }
}

void skeletonScene(qe::Scene* scene)
{
    const std::string dir = std::string(QUOREL_DEFAULT_RESOURCES) + "/ress/actor/";
    const char* models[] = {"hero_quorel", "guai_xiaobing", "guai_paotai", "guai_feiji", "boss_jixie"};
    const char* anims[] = {"move", "idle", "attack", "fangun"};
    qe::SkeletonData* shared[5];
    std::string error;
    // One set of data per model is shared by its 40 nodes, so the files are read five times, not
    // 200. If one fails to load, the function returns before any node is added.
    for (int m = 0; m < 5; ++m) {
        shared[m] =
            qe::SkeletonData::createFromFiles(dir + models[m] + ".json", dir + models[m] + ".atlas", 1.f, error);
        if (!shared[m]) return;
    }
    for (int i = 0; i < 200; ++i) {
        qe::SkeletonNode* node = qe::SkeletonNode::createWithData(shared[i % 5]);
        // Twenty to a row, ten rows, 55 apart: x runs from 40 to 1085 and y from 60 to 555.
        node->setPosition(float(40 + (i % 20) * 55), float(60 + (i / 20) * 55));
        node->setScale(0.5f);
        // 5 models and 4 animations share no factor, so all 20 pairings occur, ten times each.
        node->setAnimation(0, anims[i % 4], true);
        scene->addChild(node);
    }
}

void particleScene(qe::Scene* scene)
{
    qe::ParticleConfig c;
    c.maxParticles = 1000;
    // At 1/60 s a frame this asks for about 16667 particles, far above the 1000 allowed, so the
    // system fills in its first frame. The long life then keeps particles from dying during the
    // run.
    c.emissionRate = 1e6f; // full at once, and kept full
    c.life = 1e6f;
    c.startSize = 12;
    c.startSizeVar = 4;
    c.startColor = {1, 0.6f, 0.2f, 0.8f};
    c.endColor = {1, 0.6f, 0.2f, 0.8f};
    c.sourcePosition = {0, 0};
    c.sourcePositionVar = {540, 300};
    c.startSpin = 0;
    c.startSpinVar = 180;
    c.endSpinVar = 180;
    qe::ParticleSystem* p = qe::ParticleSystem::createWithConfig(c);
    p->setTexture(colourTexture(16, 16, {255, 255, 255, 255}));
    p->setPosition(kW / 2.f, kH / 2.f);
    scene->addChild(p);
}

// On the environment's resources and writable folder.
void titleScene(qe::Scene*& scene)
{
    // The two globals are set before the scene is created. The scene pointer is a reference
    // because this builder replaces the scene that compare made.
    g_Winsize = ComputeDesignSize(float(kW), float(kH));
    g_Winsizehalf = {g_Winsize.width * 0.5f, g_Winsize.height * 0.5f};
    scene = CUIStartgameScene::create();
}

// window: both sides draw into windows of SDL's offscreen driver (an accelerated OpenGL
// renderer where Mesa provides one) instead of software images.
void compare(benchmark::State& state, const std::function<void(qe::Scene*&)>& build, bool meshes, bool window)
{
    std::string error;
    GameEnvironment env;
    if (!env.open("bench_render", GameEnvironment::Resources::Built, error,
                  GameEnvironment::builtResources(QUOREL_DEFAULT_RESOURCES))) {
        state.SkipWithError(error.c_str());
        return;
    }
    qe::Director* d = env.director();
    qe::BackendConfig config;
    config.render = window ? qe::RenderMode::Window : qe::RenderMode::Software;
    config.width = kW;
    config.height = kH;
    // With vsync on, the wait for the display would count as engine time.
    config.vsync = false;
    // SDL reads this variable when its video part starts, so it must be set before the backend is
    // created.
    if (window) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto backend = qe::Backend::create(config, error);
    // A backend that came up with some other renderer is dropped, so the run is skipped instead of
    // being reported as a window figure.
    if (backend && window && std::string(backend->getRenderer()->getName()) != "window") backend.reset();
    if (!backend) {
        state.SkipWithError(error.c_str());
        return;
    }
    d->setView(qe::View::createWithRect("bench", qe::Rect(0, 0, kW, kH)));
    d->setDesignResolutionSize(kW, kH, qe::ResolutionPolicy::NoBorder);
    qe::Scene* scene = qe::Scene::create();
    build(scene);
    d->runWithScene(scene);
    // On, loaded, particles out, the title's buttons in: the recorded frame is the one timed.
    for (int i = 0; i < 120; ++i) d->mainLoop(kDt);

    // What a frame draws, for the plain side.
    Recorder recorder;
    // For one frame the recorder takes the renderer's place. The backend's renderer goes back in
    // before the timed loop, or the engine side would only be recording.
    d->setRenderer(&recorder);
    d->mainLoop(kDt);
    d->setRenderer(backend->getRenderer());
    Plain plain;
    if (!plain.open(window)) {
        state.SkipWithError("no plain SDL renderer");
        return;
    }
    // Only the software side is prescaled; in a window the scaling is left to the accelerated
    // renderer.
    plain.build(recorder.draws, meshes, !window);

    using Clock = std::chrono::steady_clock;
    Clock::duration engine{}, sdl{};
    for (auto _ : state) {
        // The two sides alternate within each iteration, so a slow spell of the machine falls on
        // both. The engine's part includes the scene update; the plain part is drawing alone.
        const auto t0 = Clock::now();
        d->mainLoop(kDt);
        const auto t1 = Clock::now();
        plain.draw();
        const auto t2 = Clock::now();
        engine += t1 - t0;
        sdl += t2 - t1;
    }
    const double n = double(state.iterations() ? state.iterations() : 1);
    const double e = std::chrono::duration<double, std::milli>(engine).count() / n;
    const double s = std::chrono::duration<double, std::milli>(sdl).count() / n;
    state.counters["engine_ms"] = e;
    state.counters["sdl_ms"] = s;
    state.counters["ratio"] = s > 0 ? e / s : 0;
    // The count of the last frame, not an average.
    state.counters["draw_calls"] = double(backend->getRenderer()->getDrawCallCount());
    state.counters["sdl_calls"] = double(plain.calls());
    state.SetLabel(plain.name());
    // backend and recorder are locals, so the director must not hold a renderer once they are
    // gone.
    d->setRenderer(nullptr);
    d->reset();
}

// A busy frame of level 101 as the game draws it (level layer and HUD) at w x h on the
// software renderer: the hero amid monsters, shots with their trails and hits, coins. Each
// iteration runs one frame of play, records what it draws, then times the engine drawing
// it and plain SDL drawing the same pictures pre-scaled to the output, the opaque ones
// unblended (the plain side's scaling is done before timing).
void levelFrame(benchmark::State& state, int w, int h)
{
    std::string error;
    if (!qe::Backend::installPlatform(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const char* res = std::getenv("QUOREL_RESOURCES");
    qe::FileUtils::instance().setResourceRoot(res ? res : QUOREL_DEFAULT_RESOURCES);
    const std::filesystem::path save = std::filesystem::temp_directory_path() / "quorel_bench_level_frame";
    // Starting from an empty folder keeps saved data of an earlier run out of this one.
    std::filesystem::remove_all(save);
    std::filesystem::create_directories(save);
    qe::FileUtils::instance().setWritablePath(save.string());
    CNetClient::Destroy();
    CNetClient::SetStorePath((save / "serverdata.db").string());
    qe::Director* d = qe::Director::getInstance();
    d->reset();
    qe::BackendConfig config;
    config.render = qe::RenderMode::Software;
    config.width = w;
    config.height = h;
    config.vsync = false;
    auto backend = qe::Backend::create(config, error);
    if (!backend) {
        state.SkipWithError(error.c_str());
        return;
    }
    d->setView(qe::View::createWithRect("bench", qe::Rect(0, 0, float(w), float(h))));
    g_Winsize = ComputeDesignSize(float(w), float(h));
    g_Winsizehalf = {g_Winsize.width * 0.5f, g_Winsize.height * 0.5f};
    d->setDesignResolutionSize(g_Winsize.width, g_Winsize.height, qe::ResolutionPolicy::NoBorder);

    // A fixed seed, set before the level is built, so that the random choices drawn from it repeat
    // from run to run.
    qe::Random::seed(7);
    g_pGameinfo->InitSceneInfo(101);
    // Emptied after InitSceneInfo, so that nothing this call put there remains when the scene is
    // created.
    g_pGameinfo->mSsidInfo.mmGuides.clear();
    g_pGameinfo->mSsidInfo.mmGuideIds.clear();
    g_pGameinfo->mfTimeLeft = g_pGameinfo->mfTimeLimit = 0.f;
    CHeroNew* hero = CHeroNew::create(1, error);
    if (!hero) {
        state.SkipWithError("no hero");
        return;
    }
    // This function's own reference, given back at the very end; the pointer stored in the game
    // info is a plain one.
    hero->retain();
    // Enough health to outlast the shots and blows of all the frames played here.
    hero->mfHp = hero->mfHpMax = 1e9f;
    g_pGameinfo->mUserInfo.mpHero = hero;
    d->runWithScene(CGameScene::create());
    d->mainLoop(kDt);
    // Read after a first frame has run. The checks below cover both a missing layer and one that
    // was made but reports a build error.
    CGameLayer* layer = g_pGameinfo->mpGameLayer;
    if (!layer || !layer->GetBuildError().empty()) {
        state.SkipWithError(layer ? layer->GetBuildError().c_str() : "no level layer");
        return;
    }
    // Company for the hero: walkers and riflemen on both sides, drones above.
    const int ids[] = {1, 2, 5, 1, 2, 1};
    for (int i = 0; i < 6; ++i) {
        SpawnInfo info;
        if (!CMonster::Preprocess(ids[i], &info, error)) break;
        // Spread from 160 to 610 to the right of the hero's position in steps of 90, with the
        // drone higher than the rest.
        info.mPos = qe::Vec2(hero->GetPos().x + 160.f + 90.f * float(i), ids[i] == 5 ? 420.f : 220.f);
        layer->SpawnMonster(&info);
    }
    for (CActionPlayer* m : layer->GetMonsters()) m->mfHp = m->mfHpMax = 1e9f;
    auto* gun = new CSkillShot();
    gun->mpOwner = hero;
    // No damage, so the monsters stay and the scene remains as busy as it began.
    gun->mfDamage = 0.f;
    // 600 units at 900 a second last about 40 frames; with a shot every fourth frame, about ten
    // are in the air if nothing stops them.
    gun->mfFlySpeed = 900.f;
    gun->mfFlyDistance = 600.f;
    gun->mstrBulletEffect = "ress/effect/xuanyun.ccbi";
    gun->mstrHitEffect = "ress/effect/jiaodiyan.ccbi";
    CPinEmitter coins;
    coins.mpLayer = layer;
    coins.mnOwnerKind = COBY_MONSTER;
    coins.mstrCoinEffect = "ress/effect/jinbi.ccbi";
    coins.mnMinCoins = coins.mnMaxCoins = 6;
    int frame = 0;
    auto play = [&]() {
        const qe::Vec2 from = hero->GetPos() + qe::Vec2(30.f, 50.f);
        if (frame % 4 == 0) {
            // The angle sweeps within about 0.14 radians either side of level: frame 0 gives -25 /
            // 180, frame 48 gives 23 / 180.
            const float a = float(frame % 50 - 25) / 180.f;
            gun->OnFire(from, qe::Vec2(std::cos(a), std::sin(a)));
        }
        // One shower at frames 0, 90, 180 and so on, ahead of the hero and above.
        if (frame % 90 == 0) coins.OnFire(from + qe::Vec2(250.f, 100.f));
        ++frame;
        // Updates the game and draws through whichever renderer is set; callers set the recorder
        // first, so the frame ends up in recorder.draws.
        d->mainLoop(kDt);
    };
    Recorder recorder;
    d->setRenderer(&recorder);
    // Four seconds of play with only the recorder attached, so no pixels are drawn while shots and
    // coins build up.
    for (int i = 0; i < 240; ++i) play();
    Plain plain;
    if (!plain.open(false, w, h)) {
        state.SkipWithError("no plain SDL renderer");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration engine{}, sdl{};
    size_t engineCalls = 0;
    // A few frames drawn on both sides first: uploads made and sizes that stay kept.
    for (int i = 0; i < 4; ++i) {
        d->setRenderer(&recorder);
        play();
        plain.build(recorder.draws, false, true);
        d->setRenderer(backend->getRenderer());
        d->drawScene();
        plain.draw();
    }
    for (auto _ : state) {
        d->setRenderer(&recorder);
        // Play and build stay outside the clock. drawScene then draws the state that play left,
        // without another step of the game, so both sides show the same frame. Unlike compare, the
        // engine's figure here holds drawing alone.
        play();
        plain.build(recorder.draws, false, true);
        d->setRenderer(backend->getRenderer());
        const auto t0 = Clock::now();
        d->drawScene();
        const auto t1 = Clock::now();
        plain.draw();
        const auto t2 = Clock::now();
        engine += t1 - t0;
        sdl += t2 - t1;
        // Summed because the number varies from frame to frame of play; sdl_calls below is that of
        // the last frame only.
        engineCalls += backend->getRenderer()->getDrawCallCount();
    }
    const double n = double(state.iterations() ? state.iterations() : 1);
    const double e = std::chrono::duration<double, std::milli>(engine).count() / n;
    const double p = std::chrono::duration<double, std::milli>(sdl).count() / n;
    state.counters["engine_ms"] = e;
    state.counters["sdl_ms"] = p;
    state.counters["ratio"] = p > 0 ? e / p : 0;
    state.counters["draw_calls"] = double(engineCalls) / n;
    state.counters["sdl_calls"] = double(plain.calls());
    // Balances the new above and goes before the scene is taken down.
    gun->release();
    // First the renderer and the scene go, while the backend still exists, then the HUD and the
    // hero. The global pointer is cleared before the hero's last reference here is released, so it
    // does not point at a freed object.
    d->setRenderer(nullptr);
    d->reset();
    CUIGameLayer::Detach(true);
    g_pGameinfo->mUserInfo.mpHero = nullptr;
    // Only a hero still tied to a layer has to be detached.
    if (hero->mpLayer) hero->Detach();
    hero->release();
    CNetClient::Destroy();
}

void BM_LevelFrame(benchmark::State& s) { levelFrame(s, int(s.range(0)), int(s.range(1))); }

// These four fill the scene they are given and leave the pointer alone.
void tiles(qe::Scene*& sc) { tileScene(sc); }
void sprites(qe::Scene*& sc) { spriteScene(sc); }
void skeletons(qe::Scene*& sc) { skeletonScene(sc); }
void particles(qe::Scene*& sc) { particleScene(sc); }

// The first flag asks for one geometry call per recorded draw, the second for a window. Tiles,
// sprites and the title look for rectangles to copy; skeletons and particles are replayed as
// meshes.
void BM_TileLayer(benchmark::State& s) { compare(s, tiles, false, false); }
void BM_TitleFrame(benchmark::State& s) { compare(s, titleScene, false, false); }
void BM_Sprites500Of5Textures(benchmark::State& s) { compare(s, sprites, false, false); }
void BM_Skeletons200Of5Atlases(benchmark::State& s) { compare(s, skeletons, true, false); }
void BM_Particles1000(benchmark::State& s) { compare(s, particles, true, false); }
void BM_Window_TileLayer(benchmark::State& s) { compare(s, tiles, false, true); }
void BM_Window_TitleFrame(benchmark::State& s) { compare(s, titleScene, false, true); }
void BM_Window_Sprites500Of5Textures(benchmark::State& s) { compare(s, sprites, false, true); }
void BM_Window_Skeletons200Of5Atlases(benchmark::State& s) { compare(s, skeletons, true, true); }
void BM_Window_Particles1000(benchmark::State& s) { compare(s, particles, true, true); }

} // namespace

// The iteration count is fixed because play moves on with each one: every run times the same
// stretch, the 40 frames after the 244 of warm-up.
BENCHMARK(BM_LevelFrame)->Args({1920, 1080})->Args({1136, 640})->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sprites500Of5Textures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Skeletons200Of5Atlases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Particles1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window_TileLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window_TitleFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window_Sprites500Of5Textures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window_Skeletons200Of5Atlases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window_Particles1000)->Unit(benchmark::kMillisecond);
