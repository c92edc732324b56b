/*
 * Rebuilds the section in play when its map or layout file is saved, while the level goes on.
 * Frame drives the work once a frame: it points the file watch at the current layer's files
 * through Follow, turns changed paths into one pending name, copying content files over the
 * resource copies on the way, and calls Rebuild when the level can take it. Rebuild checks the
 * files before it tears anything down, then builds a new world and puts the hero back if its old
 * place is free. Results go to standard error, the trace and a strip on the screen.
 */
#include "SectionWatch.h"

#include <box2d/box2d.h>
#include <json/json.h>

#include <cmath>
#include <cstdio>

#include "ActionPlayer.h"
#include "AppDelegate.h"
#include "AreaMask.h"
#include "BodyManager.h"
#include "CollObject.h"
#include "ContentCheck.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "Units.h"
#include "engine/base/FileUtils.h"
#include "engine/base/FileWatch.h"
#include "engine/base/Trace.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/ui/RenderTexture.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/ParallaxNode.h"
#include "engine/ui/LayoutReader.h"

namespace {

// Seconds a news strip stays before it is removed; a fault strip has no such limit.
constexpr float kNewsSeconds = 2.5f;

// Inside the map and not inside a wall: the hero can stand there.
bool PlaceIsFree(const CGameLayer& layer, const qe::Vec2& at, const CActionPlayer& hero)
{
    const qe::Vec2& map = layer.GetMapSize();
    // Written as a negated "inside" test so that a NaN coordinate, for which each comparison is
    // false, is refused as well.
    if (!(at.x >= 0.f && at.x <= map.x && at.y >= 0.f && at.y <= map.y)) return false;
    // Both probes lie above `at`, so a floor whose top is at that height does not count as a wall.
    // A hero 60 high is probed 4 and 30 above it; one 10 high at 4 and 8, as the second probe is
    // at least 8 up.
    const qe::Vec2 probes[] = {{at.x, at.y + 4.f}, {at.x, at.y + std::fmax(hero.mSize.y * 0.5f, 8.f)}};
    for (const b2Body* body = layer.GetWorld()->GetBodyList(); body; body = body->GetNext()) {
        // Walls are the plain static boxes; zones, portals and one-way floors carry an object.
        if (body->GetType() != b2_staticBody || CCollObject::FromBody(const_cast<b2Body*>(body))) continue;
        for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            if (f->IsSensor()) continue;
            for (const qe::Vec2& p : probes)
                if (f->TestPoint(ToMetres(p))) return false;
        }
    }
    return true;
}

// Used for a failed copy and for a section refused before the teardown. A build that fails after
// the teardown is traced by Rebuild as "level_error" instead.
void TraceFault(const std::string& file, const std::string& message)
{
    Json::Value event(Json::objectValue);
    event["event"] = "level_reload_error";
    event["file"] = file;
    event["message"] = message;
    qe::Trace::write(event);
}

} // namespace

// 200 ms by default: a save shows within a second (a change waits one more look to stand).
CSectionWatch::CSectionWatch(const std::string& contentFolder, int pollMs)
    : mstrContent(contentFolder), mpWatch(std::make_unique<qe::FileWatch>(std::chrono::milliseconds(pollMs)))
{
    // Four is the most that can be watched: map and layout, each as a resource copy and a content
    // file.
    mvChanged.reserve(4);
}

// Defined here because the header only declares qe::FileWatch, and the unique_ptr needs the full
// type to delete it.
CSectionWatch::~CSectionWatch() = default;

// Makes `layer` the one watched, or none when it is null. The names are copied, so that Frame can
// tell when the same layer has moved on to other files.
void CSectionWatch::Follow(CGameLayer* layer)
{
    mpLayer = layer;
    // A change still waiting belongs to the section followed before and must not rebuild this one.
    mstrPending.clear();
    mvFiles.clear();
    mvContent.clear();
    mstrMap = layer ? layer->mstrMapFile : std::string();
    mstrLayout = layer ? layer->mstrLayoutFile : std::string();
    if (layer) {
        const qe::FileUtils& files = qe::FileUtils::instance();
        for (const std::string* name : {&mstrMap, &mstrLayout}) {
            const std::string copy = files.fullPathForFilename(*name);
            if (!copy.empty()) mvFiles.push_back(copy);
            // A content file is watched only when there is a resource copy to write it over; the
            // pair is kept for CopyFromContent.
            if (mstrContent.empty() || copy.empty()) continue;
            const std::string source = mstrContent + "/" + *name;
            if (!files.isFileExist(source)) continue;
            mvFiles.push_back(source);
            mvContent.emplace_back(source, copy);
        }
    }
    // Reached for a null layer too: the empty list then replaces the files of the section that was
    // left.
    mpWatch->setFiles(mvFiles);
}

// Looks up the resource copy paired with `content` and overwrites it. A path without a pair has
// nothing to copy and counts as success.
bool CSectionWatch::CopyFromContent(const std::string& content, std::string& error)
{
    for (const auto& [source, copy] : mvContent) {
        if (source != content) continue;
        bool ok = false;
        const std::vector<unsigned char> data = qe::FileUtils::instance().getDataFromFile(source, &ok);
        if (!ok) {
            error = source + ": cannot be read";
            return false;
        }
        std::string why;
        if (!qe::FileUtils::writeFileAtomically(copy, data.data(), data.size(), why)) {
            error = "cannot copy " + source + " over " + copy + ": " + why;
            return false;
        }
        return true;
    }
    return true;
}

void CSectionWatch::Frame()
{
    CGameLayer* layer = g_pGameinfo ? g_pGameinfo->mpGameLayer : nullptr;
    // Without a built section the old layer is let go at once, since its address may be used again
    // by a later one.
    if (!layer || !layer->mbBuilt || layer->mstrMapFile.empty()) {
        if (mpLayer) Follow(nullptr);
        return;
    }
    // The file names are compared along with the pointer, because one layer object can go from
    // section to section.
    if (layer != mpLayer || layer->mstrMapFile != mstrMap || layer->mstrLayoutFile != mstrLayout) Follow(layer);
    if (mpWatch->takeChanged(mvChanged)) {
        bool copied = false;
        for (const std::string& path : mvChanged) {
            std::string name = path;
            // Turns the full path back into the name the layer uses, by its ending:
            // "res/maps/a.tmx" becomes "maps/a.tmx" when that is the map's name. A path that
            // matches neither name is reported whole.
            for (const std::string* n : {&mstrMap, &mstrLayout})
                if (path.size() >= n->size() && path.compare(path.size() - n->size(), n->size(), *n) == 0) name = *n;
            bool fromContent = false;
            for (const auto& entry : mvContent) fromContent = fromContent || entry.first == path;
            std::string error;
            if (fromContent && !CopyFromContent(path, error)) {
                std::fprintf(stderr, "quorel: --watch: %s\n", error.c_str());
                TraceFault(name, error);
                ShowNotice(*layer, error, true);
                // The resource copy was not renewed, so this path asks for no rebuild; the other
                // changed paths are still handled.
                continue;
            }
            copied = copied || fromContent;
            // One name is enough even when both files changed: a single rebuild reads both, and
            // the name serves the messages and the trace.
            mstrPending = name;
        }
        // The copies just written are not news.
        if (copied) mpWatch->setFiles(mvFiles);
    }
    // A level that is over (a result dialog) is rebuilt when it runs again (a revival), and a
    // hero's death plays out first: a rebuild would stand it up again mid-fall.
    if (mstrPending.empty() || layer->mbEnded) return;
    // A layer without a hero is not held back here.
    if (const CActionPlayer* hero = layer->GetHero(); hero && !hero->IsLiving()) return;
    // A section being left (the fade to the next, the way home or a replay) is not built again.
    qe::Director* director = qe::Director::getInstance();
    if (director->getNextScene() || layer->getParent() != director->getRunningScene()) return;
    const std::string changed = mstrPending;
    // Cleared before the attempt, so a file with a fault is tried once and not again each frame.
    // The next save sets it anew.
    mstrPending.clear();
    std::string error;
    if (Rebuild(*layer, changed, error)) {
        std::fprintf(stderr, "quorel: --watch: %s: the section is built again\n", changed.c_str());
        ShowNotice(*layer, changed + ": built again", false);
    } else {
        std::fprintf(stderr, "quorel: --watch: %s; the section plays on as it was\n", error.c_str());
        ShowNotice(*layer, error, true);
    }
}

// Works in two halves. Up to the content check the layer is only read, so a refusal costs nothing;
// from Teardown on there is no way back, and a failed build leaves its message in mstrBuildError.
bool CSectionWatch::Rebuild(CGameLayer& layer, const std::string& changed, std::string& error)
{
    if (layer.mstrMapFile.empty() || layer.mstrLayoutFile.empty()) {
        error = "no section is built";
        TraceFault(changed, error);
        return false;
    }
    // The layout and the decorations it places are read again, not taken from the cache.
    qe::LayoutReader::purgeDocumentCache();
    // Starts from the current section's data, so that its other fields are checked too, and puts
    // in the file names the layer was built from.
    SSceneSInfo section;
    if (const SSceneSInfo* current = layer.CurrentSection()) section = *current;
    section.mstrCcbi = layer.mstrLayoutFile;
    section.mstrTmx = layer.mstrMapFile;
    const int level = g_pGameinfo ? g_pGameinfo->mnSceneId : 0;
    const std::string label = "level " + std::to_string(level) + ", section " + std::to_string(layer.SectionNumber());
    const std::vector<std::string> faults = CContentCheck::CheckSection(section, label);
    if (!faults.empty()) {
        error = faults.front();
        // Three faults give the first one followed by " (and 2 more)".
        if (faults.size() > 1) error += " (and " + std::to_string(faults.size() - 1) + " more)";
        TraceFault(changed, error);
        return false;
    }

    // What must outlive the teardown is copied here. Afterwards `hero` is only tested for null,
    // not followed.
    CActionPlayer* hero = layer.GetHero();
    const qe::Vec2 at = hero ? hero->GetPos() : qe::Vec2();
    const bool moveHeld = hero && hero->mbMoveHeld;
    const bool paused = layer.mbPaused;
    const bool masked = paused && layer.mpAreaMask && layer.mpAreaMask->mpTexture->isVisible();
    // An empty build error means the last build succeeded. After a failed one, the layer has to be
    // started again at the end.
    const bool wasRunning = layer.mstrBuildError.empty();
    const bool inPlay = g_pGameinfo && g_pGameinfo->mpGameLayer == &layer;

    layer.Teardown();
    // Set again whatever Teardown did to it, because Frame finds the layer through this pointer.
    if (inPlay) g_pGameinfo->mpGameLayer = &layer;
    if (layer.mpParallaxNode) layer.mpParallaxNode->removeFromParentAndCleanup(true);
    layer.mpParallaxNode = nullptr;
    layer.mpActorLayer = nullptr;
    layer.mStartPoint = qe::Vec2();
    layer.mnHeroDrawn = -1;
    // The new world knows nothing of the old one's settings: the contact listener has to be given
    // again, and CBodyManager must point here before BuildSection makes bodies.
    layer.mpWorld = new b2World(b2Vec2(0.f, 0.f)); // the map's build sets the gravity
    layer.mpWorld->SetAllowSleeping(true);
    layer.mpWorld->SetContactListener(&layer);
    CBodyManager::mpWorld = layer.mpWorld;

    std::string buildError;
    if (!layer.BuildSection(buildError)) {
        // The check read it; a build that still fails leaves the section as a refused one.
        layer.mstrBuildError = error = buildError;
        Json::Value event(Json::objectValue);
        event["event"] = "level_error";
        event["message"] = buildError;
        qe::Trace::write(event);
        return false;
    }
    layer.mstrBuildError.clear();

    bool kept = false;
    if (CActionPlayer* placed = layer.GetHero()) {
        // Tested after the build, against the new walls and map size and with the new hero's
        // height. When the place is taken, the hero stays where the build put it and the trace
        // says "start".
        kept = hero && PlaceIsFree(layer, at, *placed);
        if (kept) layer.PlaceHero(at);
        placed->mbMoveHeld = moveHeld;
    }
    if (layer.mpParallaxNode) layer.mpParallaxNode->updatePositions();
    // A paused level is held again, with its mask if that was showing. An unpaused one is started
    // only if its last build had failed; otherwise it simply runs on.
    if (paused) {
        layer.HoldActorNodes();
        if (masked) layer.ShowAreaMask();
    } else if (!wasRunning) {
        layer.StartRunning();
    }

    const CActionPlayer* now = layer.GetHero();
    const qe::Vec2 where = now ? now->GetPos() : qe::Vec2();
    Json::Value event(Json::objectValue);
    event["event"] = "level_reload";
    event["file"] = changed;
    event["level"] = level;
    event["section"] = layer.SectionNumber();
    event["hero"] = kept ? "kept" : "start";
    event["x"] = int(std::lround(where.x));
    event["y"] = int(std::lround(where.y));
    event["monsters"] = int(layer.mvMonsters.size());
    // Rounded to hundredths: 83.456 is written as 83.46.
    event["time_left"] = g_pGameinfo ? std::round(g_pGameinfo->mfTimeLeft * 100.f) / 100.0 : 0.0;
    event["paused"] = paused;
    qe::Trace::write(event);
    return true;
}

// The strip hangs on the layer's parent when there is one, outside the layer's own nodes. Its tag
// lets the next notice find and replace it, so two do not pile up.
void CSectionWatch::ShowNotice(CGameLayer& layer, const std::string& text, bool fault)
{
    qe::Node* host = layer.getParent() ? layer.getParent() : &layer;
    if (qe::Node* old = host->getChildByTag(kNoticeTag)) old->removeFromParentAndCleanup(true);
    const float width = g_Winsize.width;
    // Leaves 12 at either side and wraps longer text, so the strip's height follows the label: a
    // label 40 high gives a strip of 52, placed with its top at the screen's top edge.
    qe::Label* label =
        qe::Label::createWithSystemFont(text, "Arial", 18.f, qe::Size(width - 24.f, 0.f), qe::TextHAlignment::Left);
    if (!label) return;
    const float height = label->getContentSize().height + 12.f;
    qe::LayerColor* strip = fault ? qe::LayerColor::create(qe::Color4B{120, 16, 16, 215}, width, height)
                                  : qe::LayerColor::create(qe::Color4B{16, 16, 16, 170}, width, height);
    if (!strip) return;
    strip->setPosition(0.f, g_Winsize.height - height);
    label->setAnchorPoint(qe::Vec2(0.f, 0.5f));
    label->setPosition(12.f, height * 0.5f);
    strip->addChild(label);
    host->addChild(strip, 1000, kNoticeTag);
    if (!fault) strip->runAction(qe::Sequence::create(qe::DelayTime::create(kNewsSeconds), qe::RemoveSelf::create()));
}
