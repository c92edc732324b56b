// What a section costs: a frame against the section's length, and a load against parsing
// its files.
// BM_SectionFrame/N: a whole headless frame (nothing drawn) of level 101's first section
// made N times as long: its map and layout repeated N times along x, so that the hero
// stands in the same situation at the start and every other stretch carries on as the
// first (monsters, lifts, effects, triggers). long_section is frame_us of /10 over /1.
// BM_SectionLoad: building the section (layout, map, bodies, monsters) against reading and
// parsing the files that build opens (found by watching the resource folders), with the
// ordinary parsers: JSON by jsoncpp, XML by pugixml, pictures' headers, other files read.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <json/json.h>
#include <pugixml.hpp>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ActionPlayer.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "HeroNew.h"
#include "engine/backend/Backend.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Random.h"
#include "engine/base/Ref.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/skeleton/SkeletonNode.h"
#include "engine/ui/LayoutReader.h"

namespace fs = std::filesystem;

namespace {

constexpr float kDt = 1.f / 60.f;
constexpr int kWarmup = 240;
constexpr int kFrames = 1200;

std::string Resources()
{
    const char* res = std::getenv("QUOREL_RESOURCES");
    return res ? res : QUOREL_DEFAULT_RESOURCES;
}

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Ids stay unique in a layout: a copy's and its children's get a suffix.
void Rename(Json::Value& node, const std::string& suffix)
{
    if (node.isMember("id")) node["id"] = node["id"].asString() + suffix;
    if (node.isMember("children"))
        for (Json::Value& c : node["children"]) Rename(c, suffix);
}

// Level 101's first section repeated `times` along x into a temporary folder: map and
// layout, each stretch like the first. Returns false with a reason.
bool WriteRepeated(int times, fs::path& tmx, fs::path& ccbi, std::string& error)
{
    const fs::path scene = fs::path(Resources()) / "ress" / "scene";
    const fs::path dir = fs::temp_directory_path() / "quorel_bench_section";
    fs::create_directories(dir);
    tmx = dir / ("long_" + std::to_string(times) + ".tmx");
    ccbi = dir / ("long_" + std::to_string(times) + ".ccbi");

    pugi::xml_document map;
    if (!map.load_file((scene / "scene_101_1.tmx").c_str())) {
        error = "scene_101_1.tmx does not parse";
        return false;
    }
    pugi::xml_node root = map.child("map");
    const int tiles = root.attribute("width").as_int(), tileW = root.attribute("tilewidth").as_int();
    const float width = float(tiles * tileW);
    root.attribute("width").set_value(tiles * times);
    int nextId = root.attribute("nextobjectid").as_int(1000);
    std::map<int, float> ratios; // layer tag -> parallax ratio in x
    std::vector<pugi::xml_node> groups(root.children("objectgroup").begin(), root.children("objectgroup").end());
    for (pugi::xml_node g : groups) {
        const std::string name = g.attribute("name").value();
        if (name == "layerspeed") {
            for (pugi::xml_node o : g.children("object"))
                ratios[o.attribute("name").as_int()] = std::stof(o.attribute("type").value());
            continue;
        }
        if (name == "Born") continue;                       // one start
        const bool wholeGroup = name == "QRMonsterandLock"; // a group is one locked arena
        std::vector<pugi::xml_node> objects(g.children("object").begin(), g.children("object").end());
        pugi::xml_node after = g;
        for (int k = 1; k < times; ++k) {
            const float dx = width * float(k);
            std::string suffix = "_";
            suffix += std::to_string(k);
            pugi::xml_node target = g;
            if (wholeGroup) {
                target = root.insert_copy_after(g, after);
                after = target;
                for (pugi::xml_node o : target.children("object")) {
                    o.attribute("id").set_value(nextId++);
                    o.attribute("x").set_value(o.attribute("x").as_float() + dx);
                }
                continue;
            }
            for (pugi::xml_node o : objects) {
                pugi::xml_node c = target.append_copy(o);
                c.attribute("id").set_value(nextId++);
                c.attribute("x").set_value(c.attribute("x").as_float() + dx);
                if (name == "DeathZone") { // each fall respawns at its own stretch's point
                    if (std::string(c.attribute("name").value()) == "death")
                        c.attribute("type").set_value((std::string(c.attribute("type").value()) + suffix).c_str());
                    else
                        c.attribute("name").set_value((std::string(c.attribute("name").value()) + suffix).c_str());
                }
            }
        }
    }
    root.attribute("nextobjectid").set_value(nextId);
    if (!map.save_file(tmx.c_str())) {
        error = "cannot write " + tmx.string();
        return false;
    }

    Json::Value layout;
    Json::CharReaderBuilder reader;
    std::string why;
    std::istringstream text(ReadText(scene / "scene_101_1.ccbi"));
    if (!Json::parseFromStream(reader, text, &layout, &why)) {
        error = "scene_101_1.ccbi: " + why;
        return false;
    }
    // Every node of a layer again in each stretch, moved as far as that layer scrolls.
    for (Json::Value& layer : layout["root"]["children"]) {
        const float ratio = ratios.count(layer["tag"].asInt()) ? ratios[layer["tag"].asInt()] : 1.f;
        const Json::Value first = layer["children"];
        for (int k = 1; k < times; ++k) {
            for (Json::Value node : first) {
                std::string suffix = "_";
                suffix += std::to_string(k);
                Rename(node, suffix);
                if (!node.isMember("position")) {
                    node["position"].append(0);
                    node["position"].append(0);
                }
                node["position"][0] = node["position"][0].asFloat() + width * ratio * float(k);
                layer["children"].append(node);
            }
        }
    }
    std::ofstream(ccbi) << Json::writeString(Json::StreamWriterBuilder(), layout);
    return true;
}

struct Level {
    std::unique_ptr<qe::Backend> backend;
    CGameLayer* layer = nullptr;
    CHeroNew* hero = nullptr;

    bool Open(int times, std::string& error)
    {
        qe::FileUtils::instance().setResourceRoot(Resources());
        fs::path tmx, ccbi;
        if (!WriteRepeated(times, tmx, ccbi, error)) return false;
        qe::BackendConfig config;
        config.render = qe::RenderMode::None;
        backend = qe::Backend::create(config, error);
        if (!backend) return false;
        qe::Random::seed(7);
        qe::Director* d = qe::Director::getInstance();
        d->reset();
        g_pGameinfo->InitSceneInfo(101);
        g_pGameinfo->mvSceneInfo.front().mstrTmx = tmx.string();
        g_pGameinfo->mvSceneInfo.front().mstrCcbi = ccbi.string();
        g_pGameinfo->mfTimeLeft = g_pGameinfo->mfTimeLimit = 0.f;
        hero = CHeroNew::create(1, error);
        if (!hero) {
            error = "no hero";
            return false;
        }
        hero->retain();
        hero->mfHp = hero->mfHpMax = 1e9f; // the same fight around it for the whole run
        g_pGameinfo->mUserInfo.mpHero = hero;
        qe::Scene* scene = qe::Scene::create();
        layer = CGameLayer::create();
        scene->addChild(layer);
        d->runWithScene(scene);
        d->mainLoop(kDt);
        if (!layer->GetBuildError().empty()) {
            error = layer->GetBuildError();
            return false;
        }
        return true;
    }

    void Close()
    {
        qe::Director::getInstance()->reset();
        if (hero) {
            g_pGameinfo->mUserInfo.mpHero = nullptr;
            if (hero->mpLayer) hero->Detach();
            hero->release();
        }
        hero = nullptr;
        backend.reset();
    }
};

int CountSkeletons(qe::Node* n)
{
    int k = dynamic_cast<qe::SkeletonNode*>(n) ? 1 : 0;
    for (qe::Node* c : n->getChildren()) k += CountSkeletons(c);
    return k;
}

void BM_SectionFrame(benchmark::State& state)
{
    Level level;
    std::string error;
    if (!level.Open(int(state.range(0)), error)) {
        state.SkipWithError(error.c_str());
        level.Close();
        return;
    }
    qe::Director* d = qe::Director::getInstance();
    for (int i = 0; i < kWarmup; ++i) d->mainLoop(kDt);
    // The level's tick runs just before the frame rather than inside it (the same order
    // of things frame after frame), so that it can be told apart: Box2D's step (by
    // Box2D's own clock), the rest of the tick (the rules of play: objects, hero,
    // monsters, camera, clock) and the scene's own frame (nodes, skeletons, actions).
    level.layer->unschedule(qe::scheduleFn(&CGameLayer::Tick));
    using Clock = std::chrono::steady_clock;
    Clock::duration ticking{}, scene{};
    double stepMs = 0.0;
    long long frames = 0;
    b2World* world = level.layer->GetWorld();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        level.layer->Tick(kDt);
        const auto t1 = Clock::now();
        d->mainLoop(kDt);
        const auto t2 = Clock::now();
        ticking += t1 - t0;
        scene += t2 - t1;
        stepMs += double(world->GetProfile().step);
        ++frames;
    }
    const double n = double(frames);
    const double tick = std::chrono::duration<double, std::micro>(ticking).count() / n;
    const double own = std::chrono::duration<double, std::micro>(scene).count() / n;
    const double step = std::min(tick, stepMs * 1e3 / n);
    state.counters["frame_us"] = tick + own;
    state.counters["step_us"] = step;
    state.counters["rules_us"] = tick - step;
    state.counters["scene_us"] = own;
    state.counters["monsters"] = double(level.layer->GetMonsters().size());
    state.counters["skeletons"] = double(CountSkeletons(d->getRunningScene()));
    state.counters["bodies"] = double(level.layer->GetWorld()->GetBodyCount());
    int awake = 0;
    for (b2Body* b = level.layer->GetWorld()->GetBodyList(); b; b = b->GetNext())
        if (b->GetType() != b2_staticBody && b->IsAwake()) ++awake;
    state.counters["awake"] = double(awake);
    state.counters["hero_x"] = double(level.hero->GetPos().x);
    level.Close();
}

// Names of the files under the resource folder opened while `run` runs.
std::vector<fs::path> FilesOpenedBy(const std::function<void()>& run)
{
    std::vector<fs::path> files;
    const int fd = inotify_init1(IN_NONBLOCK);
    if (fd < 0) return files;
    std::map<int, fs::path> dirs;
    auto watch = [&](const fs::path& p) {
        const int wd = inotify_add_watch(fd, p.c_str(), IN_OPEN);
        if (wd >= 0) dirs[wd] = p;
    };
    watch(Resources());
    for (const auto& e : fs::recursive_directory_iterator(Resources()))
        if (e.is_directory()) watch(e.path());
    run();
    std::set<fs::path> seen;
    alignas(inotify_event) char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + i);
            if (ev->len && !(ev->mask & IN_ISDIR) && dirs.count(ev->wd)) {
                const fs::path p = dirs[ev->wd] / ev->name;
                if (seen.insert(p).second) files.push_back(p);
            }
            i += ssize_t(sizeof(inotify_event) + ev->len);
        }
    }
    close(fd);
    return files;
}

// Reads and parses one file the plain way; the number of things it holds, to be kept.
size_t Parse(const fs::path& p)
{
    const std::string ext = p.extension().string();
    if (ext == ".png" || ext == ".jpg") {
        std::ifstream in(p, std::ios::binary);
        char head[64];
        in.read(head, sizeof head);
        return size_t(in.gcount());
    }
    const std::string text = ReadText(p);
    if (ext == ".tmx" || ext == ".tsx" || ext == ".xml" || ext == ".plist" || ext == ".fnt") {
        pugi::xml_document doc;
        doc.load_buffer(text.data(), text.size());
        return size_t(std::distance(doc.first_child().begin(), doc.first_child().end()));
    }
    if (ext == ".json" || ext == ".ccbi") {
        Json::CharReaderBuilder b;
        std::unique_ptr<Json::CharReader> r(b.newCharReader());
        Json::Value v;
        std::string why;
        r->parse(text.data(), text.data() + text.size(), &v, &why);
        return v.size();
    }
    return text.size();
}

void BM_SectionLoad(benchmark::State& state)
{
    // The level is selected and a hero made, as the level scene has them; nothing runs.
    Level level;
    std::string error;
    qe::FileUtils::instance().setResourceRoot(Resources());
    qe::BackendConfig config;
    config.render = qe::RenderMode::None;
    level.backend = qe::Backend::create(config, error);
    g_pGameinfo->InitSceneInfo(101);
    level.hero = level.backend ? CHeroNew::create(1, error) : nullptr;
    if (!level.hero) {
        state.SkipWithError(error.empty() ? "no hero" : error.c_str());
        level.Close();
        return;
    }
    level.hero->retain();
    g_pGameinfo->mUserInfo.mpHero = level.hero;
    // Timed: the build alone. Its layouts are read and parsed as on the section's first
    // load; the layer and what it drops are gone before the next.
    CGameLayer* fresh = nullptr;
    auto build = [&]() {
        fresh = new CGameLayer();
        fresh->init();
        std::string why;
        if (!fresh->BuildSection(why)) error = why;
    };
    auto drop = [&]() {
        fresh->release();
        fresh = nullptr;
        qe::AutoreleasePool::instance().drain();
        qe::LayoutReader::purgeDocumentCache();
    };
    qe::LayoutReader::purgeDocumentCache();
    const std::vector<fs::path> files = FilesOpenedBy(build);
    if (fresh) drop();
    if (!error.empty() || files.empty()) {
        state.SkipWithError(error.empty() ? "no file seen opening" : error.c_str());
        level.Close();
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration loading{}, parsing{};
    size_t kept = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        build();
        const auto t1 = Clock::now();
        for (const fs::path& f : files) kept += Parse(f);
        const auto t2 = Clock::now();
        drop();
        loading += t1 - t0;
        parsing += t2 - t1;
    }
    benchmark::DoNotOptimize(kept);
    const double n = double(state.iterations());
    state.counters["load_ms"] = std::chrono::duration<double, std::milli>(loading).count() / n;
    state.counters["parse_ms"] = std::chrono::duration<double, std::milli>(parsing).count() / n;
    state.counters["ratio"] = loading.count() ? double(loading.count()) / double(parsing.count()) : 0.0;
    state.counters["files"] = double(files.size());
    level.Close();
}

} // namespace

BENCHMARK(BM_SectionFrame)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);
BENCHMARK(BM_SectionLoad)->Unit(benchmark::kMillisecond);
