/*
 * Builds one section of a level from its layout and tile map, then runs it until it is won, lost
 * or left. The first onEnter builds the parallax layers, the physics world and the map's objects
 * and adds the account's hero; StartRunning then schedules Tick. A tick steps Box2D first and the
 * objects, actors, arenas, camera and clock after it. The hero's death, the clock, the win
 * countdown and NextSection lead to EndGame, which pauses the level and opens the fail dialog or
 * sends the result to be saved. Teardown undoes the build in a fixed order, since bodies, actors
 * and spawn records point at one another.
 */
#include "GameLayer.h"

#include <box2d/box2d.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "AppDelegate.h"
#include "ActionPlayer.h"
#include "AreaMask.h"
#include "BodyManager.h"
#include "CEffect.h"
#include "ContentAssets.h"
#include "SectionEffects.h"
#include "FSM_Died.h"
#include "FSM_Jump.h"
#include "FSM_MoveAttack.h"
#include "Gate.h"
#include "CEDirFloor.h"
#include "CollObject.h"
#include "DeathZone.h"
#include "GameInfo.h"
#include "GameScene.h"
#include "GuidTriggerObject.h"
#include "HeroNew.h"
#include "LoadRessLayer.h"
#include "LockPlayerObject.h"
#include "Monster.h"
#include "MoveDirFloor.h"
#include "NetClient.h"
#include "NetMessage.h"
#include "NetwordLoading.h"
#include "ReplyReader.h"
#include "NoTouchLayer.h"
#include "PickupPoint.h"
#include "Pinball.h"
#include "PortalBoxObject.h"
#include "SpawnInfo.h"
#include "TimeLineObj.h"
#include "TinyScene.h"
#include "UIGameLayer.h"
#include "UISaveFail.h"
#include "UISaveFailLoader.h"
#include "UIStartgameScene.h"
#include "UITaskFail.h"
#include "UITaskFailLoader.h"
#include "UITaskWin.h"
#include "UITaskWinLoader.h"
#include "Units.h"
#include "engine/audio/Audio.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/base/Trace.h"
#include "engine/scene/Director.h"
#include "engine/scene/ParallaxNode.h"
#include "engine/skeleton/SkeletonNode.h"
#include "engine/scene/Transition.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "engine/ui/AnimationManager.h"
#include "engine/ui/LayoutReader.h"

namespace {

// The physics world's tuning.
constexpr float kGravity = -40.f;         // metres per second squared
constexpr float kGroundFriction = 0.2f;   // a ground edge's, before the map's factor for it
constexpr float kFloorMostRise = 0.8f;    // an edge's slope (sine) up to which actors get a floor's grip on it
constexpr double kLongFrame = 1.0 / 12.0; // past five steps' worth a frame runs one step only
constexpr int kVelocityIterations = 3;
constexpr int kPositionIterations = 2;

// The trace's word for an E_FAILCAUSE.
const char* FailCauseName(int cause)
{
    switch (cause) {
    case FAIL_FALL: return "fall";
    case FAIL_TIME: return "time";
    default: return "defeat";
    }
}

// The parts of a "/"-joined text, empty parts kept.
std::vector<std::string> Split(const std::string& text)
{
    // There is at least one part: an empty text gives one empty part, and "a//b" gives "a", "" and
    // "b". Callers can therefore index part 0 freely but must check the size before reading
    // further ones.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t slash = text.find('/', start);
        parts.push_back(text.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

// The whole text must be one finite number: "1.5x", an empty text, "inf" and "nan" are refused.
// The out value may be overwritten even when the result is false, so callers must not use it after
// a refusal.
bool ParseFloat(const std::string& text, float& out)
{
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    return end && *end == 0 && std::isfinite(out);
}

// Base 10 throughout, so "08" is 8 and not a broken octal. As with ParseFloat, trailing characters
// refuse the text, yet out has been written by then: "12a" returns false with 12 in it.
bool ParseInt(const std::string& text, int& out)
{
    if (text.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    out = int(v);
    return end && *end == 0;
}

// An object's rectangle as the level rules read it: x and y whole pixels, sizes decimal.
struct ObjRect {
    // x and y name the corner with the smallest coordinates, so the centre lies half the size
    // above them: x 100 with width 50 has its centre at 125.
    float x, y, w, h;
    qe::Vec2 Centre() const { return {x + w * 0.5f, y + h * 0.5f}; }
};

ObjRect RectOf(const qe::ValueMap& object)
{
    auto get = [&object](const char* key) -> const qe::Value& {
        // The lambda returns a reference, so a missing key needs a value that outlives the call;
        // this one shared empty value serves them all.
        static const qe::Value none;
        auto it = object.find(key);
        return it == object.end() ? none : it->second;
    };
    return {float(get("x").asInt()), float(get("y").asInt()), get("width").asFloat(), get("height").asFloat()};
}

std::string Text(const qe::ValueMap& object, const char* key)
{
    auto it = object.find(key);
    return it == object.end() ? std::string() : it->second.asString();
}

// Gives the level's author a place to look, as in "a.tmx: Box object 'ground' (id 12)". The id
// part is left out when the object carries none.
std::string Describe(const std::string& file, const std::string& group, const qe::ValueMap& object)
{
    std::string d = file + ": " + group + " object '" + Text(object, "name") + "'";
    auto id = object.find("id");
    if (id != object.end()) d += " (id " + id->second.asString() + ")";
    return d;
}

// A tutorial trigger's conditions, from the map object's properties.
bool ReadGuideConditions(const qe::ValueMap& object, CGuidTriggerObject& out, std::string& why)
{
    static const char* const known[] = {"hurt", "monsters", "near", "rest"};
    // What the map reader writes of every object; the rest are the object's own properties.
    static const char* const plain[] = {"x",        "y",       "width", "height",         "name",   "type",    "id",
                                        "rotation", "visible", "gid",   "polylinePoints", "points", "ellipse", "point"};
    // Each key of the object has to be accounted for, so a misspelt condition refuses the map
    // instead of being silently dropped and leaving a trigger that fires too freely. Keys that
    // begin with "text" or "flipped" pass unread.
    for (const auto& [key, value] : object) {
        bool ok = key.rfind("text", 0) == 0 || key.rfind("flipped", 0) == 0;
        for (const char* k : known) ok = ok || key == k;
        for (const char* k : plain) ok = ok || key == k;
        if (!ok) {
            why = "property '" + key + "' is none of hurt, monsters, near, rest";
            return false;
        }
    }
    // A missing property is fine and leaves the value at its default; a present one must parse and
    // lie within low and high, both ends included. The first failure fills in why and ends the
    // reading.
    auto number = [&](const char* key, float low, float high, float& value) {
        auto it = object.find(key);
        if (it == object.end()) return true;
        const std::string text = it->second.asString();
        if (ParseFloat(text, value) && value >= low && value <= high) return true;
        why = std::string("property '") + key + "' is '" + text + "', not a number from " +
              CGameInfo::FormatStr("%g to %g", low, high);
        return false;
    };
    float monsters = 0.f;
    if (!number("hurt", 0.f, 1.f, out.mfHurtBelow) || !number("monsters", 0.f, 100.f, monsters) ||
        !number("near", 0.f, 100000.f, out.mfNear) || !number("rest", 0.f, 600.f, out.mfRest))
        return false;
    // The range check above has already held the number to 0 to 100, so the conversion to int
    // cannot overflow. 2.5 becomes 2, differs from the original and is refused.
    if (monsters != float(int(monsters))) {
        why = "property 'monsters' must be a whole number";
        return false;
    }
    out.mnMonstersNear = int(monsters);
    // One without the other makes no condition: 3 monsters with no distance, or 200 pixels with no
    // count, is refused, while both left at 0 means the trigger does not look at monsters.
    if ((out.mnMonstersNear > 0) != (out.mfNear > 0.f)) {
        why = "properties 'monsters' and 'near' go together: how many monsters within how many pixels";
        return false;
    }
    return true;
}

// A 64-bit FNV-1a over raw bytes, for the state hash.
struct Fnv {
    // The running value is open to callers: HashActors starts from a hash already begun, so bodies
    // and actors end up in one chain. The order of the Add calls is part of the result.
    uint64_t h = 1469598103934665603ull;
    void Add(const void* data, size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    // The two zeros compare equal but differ in their sign bit. Hashing raw bytes would tell them
    // apart, and two runs in the same state would then get different hashes.
    void Add(float f)
    {
        if (f == 0.f) f = 0.f; // -0 and 0 hash alike
        Add(&f, sizeof f);
    }
};

} // namespace

CGameLayer* CGameLayer::create() { return qe::makeAutoreleased<CGameLayer>(); }

// The world exists from construction, before any map is read, because the object readers create
// their bodies in it. It is also published to CBodyManager, replacing the world of any layer made
// earlier; ReleaseWorld takes account of that.
CGameLayer::CGameLayer()
{
    mpWorld = new b2World(b2Vec2(0.f, kGravity));
    mpWorld->SetAllowSleeping(true);
    mpWorld->SetContactListener(this);
    CBodyManager::mpWorld = mpWorld;
}

// Teardown has usually run in onExit already. It nulls its pointers and empties its lists as it
// goes, so this second run releases nothing twice; for a layer that never entered a scene it is
// the only run.
CGameLayer::~CGameLayer() { Teardown(); }

// Nothing of the section is built here. The file names and mbCheckOnly can still be set between
// creation and the build, which reads them.
bool CGameLayer::init() { return qe::Layer::init(); }

// ---------------------------------------------------------------- the section build

const SSceneSInfo* CGameLayer::CurrentSection() const
{
    // The front of the list is the section in play. NextSection erases it to move on, so the
    // pointer returned here must not be kept across that call.
    if (!g_pGameinfo || g_pGameinfo->mvSceneInfo.empty()) return nullptr;
    return &g_pGameinfo->mvSceneInfo.front();
}

bool CGameLayer::InitActorLayer(std::string& error)
{
    const SSceneSInfo* section = CurrentSection();
    // A name already set on the layer wins over the section's. Both are needed, and an empty one
    // stops the build before a file is opened.
    const std::string layoutFile = !mstrLayoutFile.empty() ? mstrLayoutFile : section ? section->mstrCcbi : "";
    const std::string mapFile = !mstrMapFile.empty() ? mstrMapFile : section ? section->mstrTmx : "";
    if (layoutFile.empty() || mapFile.empty()) {
        error = "level " + std::to_string(g_pGameinfo ? g_pGameinfo->mnSceneId : 0) + ": no section is selected";
        return false;
    }
    // Stored back because the object readers put these names into their error messages.
    mstrMapFile = mapFile;
    mstrLayoutFile = layoutFile;

    qe::FileUtils& files = qe::FileUtils::instance();
    const auto& paths = files.searchPaths();
    if (std::find(paths.begin(), paths.end(), "ress/scene/") == paths.end()) files.addSearchPath("ress/scene");

    qe::LayoutReader* reader = qe::LayoutReader::create();
    reader->setRootPath("ress/scene/");
    qe::Node* root = reader->readNodeGraphFromFile(layoutFile);
    if (!root) {
        error = reader->getLastError().empty() ? layoutFile + ": cannot be read" : reader->getLastError();
        return false;
    }
    // The manager plays the layout's timelines. It stays null-checked below because a layout may
    // come without one, which matters only if the section or a map object asks for a timeline.
    qe::AnimationManager* manager = reader->getAnimationManager();

    std::string mapError;
    qe::TMXTiledMap* map = qe::TMXTiledMap::create(mapFile, mapError);
    if (!map) {
        error = mapError.empty() ? mapFile + ": cannot be read" : mapError;
        return false;
    }
    // This reference is held only for the length of the build. BuildSection gives it back whether
    // the build succeeds or fails, so the error returns below need not.
    map->retain();
    mpTileMap = map;

    // Every speed of the group is checked, not only those a layer asks for.
    qe::TMXObjectGroup* speeds = map->getObjectGroup("layerspeed");
    struct Speed {
        int tag;
        qe::Vec2 ratio;
        bool actorLayer;
    };
    std::vector<Speed> table;
    if (speeds) {
        for (const qe::Value& v : speeds->getObjects()) {
            const qe::ValueMap& object = v.asValueMap();
            const std::string type = Text(object, "type");
            const std::vector<std::string> parts = Split(type);
            Speed s{};
            int marker = 0;
            // The type "0.5/1/0" on an object named "3" makes the layer with tag 3 scroll at half
            // speed sideways and full speed up and down. Parts after the third are ignored.
            if (parts.size() < 3 || !ParseFloat(parts[0], s.ratio.x) || !ParseFloat(parts[1], s.ratio.y) ||
                !ParseInt(parts[2], marker)) {
                error = Describe(mapFile, "layerspeed", object) + ": type '" + type +
                        "' is not ratio x/ratio y/actor layer (three parts joined by '/')";
                return false;
            }
            if (!ParseInt(Text(object, "name"), s.tag)) {
                error = Describe(mapFile, "layerspeed", object) + ": the name is not a layer tag";
                return false;
            }
            // Only a 1 marks the layer the actors stand in; other whole numbers count as no mark.
            s.actorLayer = marker == 1;
            table.push_back(s);
        }
    }

    mpParallaxNode = qe::ParallaxNode::create();
    mpParallaxNode->setLocalZOrder(-6);
    // A copy of the list, since the loop takes the children out of root one by one and would
    // otherwise change the list it walks.
    std::vector<qe::Node*> children = root->getChildren();
    int z = 0;
    for (qe::Node* child : children) {
        // Removing the child may drop its last reference, so it is held until the parallax node
        // has taken it. The growing z keeps the layout's own drawing order.
        child->retain();
        root->removeChild(child, false);
        qe::Vec2 ratio{1.f, 1.f};
        // The first speed with the child's tag is used and later ones are ignored. If several
        // layers are marked for actors, the last of them becomes the actor layer.
        for (const Speed& s : table) {
            if (s.tag != child->getTag()) continue;
            ratio = s.ratio;
            if (s.actorLayer) mpActorLayer = child;
            break;
        }
        mpParallaxNode->addChild(child, z++, ratio, qe::Vec2{});
        child->release();
    }
    root->removeAllChildren();
    // Spawned actors, decorations and moving floors need a parent even when the map marks none.
    // The spare layer goes on top and scrolls at full speed.
    if (!mpActorLayer) {
        mpActorLayer = qe::Layer::create();
        mpParallaxNode->addChild(mpActorLayer, z, qe::Vec2{1.f, 1.f}, qe::Vec2{});
    }
    addChild(mpParallaxNode, -6);
    if (manager) {
        // The layer keeps the manager past this function, as timeline triggers hold a plain
        // pointer to it. Its root has to follow the children, which have just moved from the
        // layout's root to the parallax node.
        manager->retain();
        mpAnimationManager = manager;
        manager->setRootNode(mpParallaxNode);
    }
    if (section && !section->mstrTimeline.empty()) {
        // A missing opening timeline refuses the section, so that a wrong name in the table shows
        // up at once rather than as a level that stands still.
        if (!manager || !manager->hasTimeline(section->mstrTimeline)) {
            error = layoutFile + ": no timeline '" + section->mstrTimeline +
                    "' (data/scenes_small.csv names it for this section)";
            return false;
        }
        manager->runTimeline(section->mstrTimeline);
    }
    return true;
}

// Needs the map that InitActorLayer loaded. It sets mMapSize in pixels, which the camera later
// uses to stop at the map's ends: 100 by 20 tiles of 32 pixels give 3200 by 640.
bool CGameLayer::InitTileMap(std::string& error)
{
    if (!mpTileMap) {
        error = "no map is loaded";
        return false;
    }
    mpWorld->SetGravity(b2Vec2(0.f, kGravity));
    for (qe::Node* child : mpTileMap->getChildren())
        if (auto* layer = dynamic_cast<qe::TMXLayer*>(child)) layer->setAliasTexParameters();
    const qe::Size tiles = mpTileMap->getMapSize();
    const qe::Size tile = mpTileMap->getTileSize();
    mMapSize = {tiles.width * tile.width, tiles.height * tile.height};

    b2BodyDef def;
    b2Body* bounds = mpWorld->CreateBody(&def);
    const float w = ToMetres(mMapSize.x), h = ToMetres(mMapSize.y);
    // Left, right and bottom edges. The top stays open, so an actor may rise above the map.
    const b2Vec2 edges[3][2] = {{{0.f, 0.f}, {0.f, h}}, {{w, 0.f}, {w, h}}, {{0.f, 0.f}, {w, 0.f}}};
    for (const auto& e : edges) {
        b2EdgeShape shape;
        shape.SetTwoSided(e[0], e[1]);
        b2FixtureDef fix;
        fix.shape = &shape;
        fix.density = 0.f;
        // Without friction the borders give no grip: nothing hangs on a side, and the bottom edge
        // does not count as ground to stand on.
        fix.friction = 0.f;
        bounds->CreateFixture(&fix);
    }
    return true;
}

// ---------------------------------------------------------------- the map's objects

namespace {

// One object group of the map, as its reader sees it.
struct SMapGroup {
    // The references are good only while a reader runs, as ParseCollisionInfo makes the struct in
    // the call itself. A reader must not store it.
    CGameLayer& layer;
    const std::string& file;
    const char* name;
    const qe::ValueVector& objects;
    std::string& error;

    // Refuses the build, naming the map, the group and the object.
    bool Refuse(const qe::ValueMap& object, const std::string& why) const
    {
        // The result is always false, so a reader can refuse and leave in one statement with
        // "return g.Refuse(...)".
        error = Describe(file, name, object) + ": " + why;
        return false;
    }
    // A box needs a size: Box2D cannot collide a degenerate polygon.
    bool Sized(const qe::ValueMap& object, const ObjRect& r) const
    {
        return (r.w > 0.f && r.h > 0.f) || Refuse(object, "a box needs a width and a height above 0");
    }
};

// The body owns its object from here on: it goes with the world.
void AdoptObject(b2Body* body, CCollObject* object)
{
    if (!object) return;
    // The flag tells ReleaseWorld to release the object with its body, so the caller hands over
    // one reference here. An object put on several bodies needs one reference for each, as
    // ReadLock gives.
    object->mbBodyOwned = true;
    CCollObject::SetBodyObject(body, object);
}

// A static box over the object's rectangle.
b2Body* CreateBox(b2World* world, const ObjRect& r, int group, CCollObject* object)
{
    const qe::Vec2 centre = r.Centre();
    b2BodyDef def;
    b2Body* body = world->CreateBody(&def);
    b2PolygonShape shape;
    // The body stays at the world's origin and the shape is offset to the rectangle's centre. Code
    // that wants the box's place must therefore ask the fixture, as OpenGates does; the body's own
    // position is 0, 0.
    shape.SetAsBox(ToMetres(r.w * 0.5f), ToMetres(r.h * 0.5f), ToMetres(centre), 0.f);
    b2FixtureDef fix;
    fix.shape = &shape;
    fix.density = 0.f;
    fix.filter.groupIndex = static_cast<int16>(group);
    body->CreateFixture(&fix);
    AdoptObject(body, object);
    return body;
}

// The name comes without folder or extension, and error is written only when the result is null.
qe::Node* ReadSceneLayout(const std::string& name, const std::string& root, std::string& error)
{
    qe::LayoutReader* reader = qe::LayoutReader::create();
    reader->setRootPath(root);
    qe::Node* node = reader->readNodeGraphFromFile(root + name + ".ccbi");
    if (!node) error = reader->getLastError().empty() ? root + name + ".ccbi: cannot be read" : reader->getLastError();
    return node;
}

// A map without start objects leaves mStartPoint as it was. The hero is put there once the whole
// map has been read.
bool ReadBorn(const SMapGroup& g)
{
    // With several start points the last one counts.
    for (const qe::Value& v : g.objects) g.layer.mStartPoint = RectOf(v.asValueMap()).Centre();
    return true;
}

// A ground: edges along a polyline, each with its own friction factor.
bool ReadGround(const SMapGroup& g, const qe::ValueMap& object)
{
    const ObjRect r = RectOf(object);
    // An object without a polyline gives an empty list, which the next check refuses. Both
    // branches yield a value of their own, kept alive by the reference for the rest of the
    // function.
    const qe::ValueVector& points =
        object.count("polylinePoints") ? object.at("polylinePoints").asValueVector() : qe::ValueVector{};
    if (points.size() < 2) return g.Refuse(object, "a ground needs a polyline of two points or more");
    std::vector<float> factors;
    const std::string type = Text(object, "type");
    if (!type.empty()) {
        // One factor per edge, in the order of the line: "1/0/2" gives the first edge friction
        // 0.2, the second none and the third 0.4. An empty type leaves every edge at factor 1.
        for (const std::string& part : Split(type)) {
            int f = 0;
            if (!ParseInt(part, f))
                return g.Refuse(object, "type '" + type + "' is not a list of whole friction factors joined by '/'");
            factors.push_back(float(f));
        }
    }
    b2BodyDef def;
    // The body sits on the object's position, and the polyline's points are offsets from it.
    def.position = ToMetres(qe::Vec2(r.x, r.y));
    b2Body* body = g.layer.mpWorld->CreateBody(&def);
    for (size_t k = 1; k < points.size(); ++k) {
        const qe::Value& p0 = points[k - 1];
        const qe::Value& p1 = points[k];
        // The editor's y points down.
        const b2Vec2 a = ToMetres(qe::Vec2(p0["x"].asFloat(), -p0["y"].asFloat()));
        const b2Vec2 b = ToMetres(qe::Vec2(p1["x"].asFloat(), -p1["y"].asFloat()));
        // This check has to come before the slope below, which divides by the edge's length. Box2D
        // also has no use for an edge shorter than its own tolerance.
        if (b2DistanceSquared(a, b) < b2_linearSlop * b2_linearSlop)
            return g.Refuse(object, "polyline point " + std::to_string(k) + " repeats the one before");
        // Point k closes edge k - 1 of the factor list. Edges past the end of the list take the
        // plain factor 1.
        const float factor = k - 1 < factors.size() ? factors[k - 1] : 1.f;
        // An actor counts as standing only on ground with friction, so a floor without
        // any is one it can never jump from.
        const float rise = std::fabs(b.y - a.y) / std::sqrt(b2DistanceSquared(a, b));
        // The rise is the sine of the slope: 3 up over 4 across is 0.6 and counts as a floor,
        // while 12 up over 5 across is about 0.92 and may be a frictionless wall. A falling edge
        // is judged like a rising one.
        if (factor <= 0.f && rise <= kFloorMostRise)
            return g.Refuse(object, "edge " + std::to_string(k) +
                                        " is a floor with friction factor 0, which no actor stands or jumps on "
                                        "(0 is for walls; a slippery floor takes 1)");
        b2EdgeShape shape;
        shape.SetTwoSided(a, b);
        b2FixtureDef fix;
        fix.shape = &shape;
        fix.density = 0.f;
        // The factor scales the base friction, so 1 gives 0.2 and 5 gives 1.
        fix.friction = kGroundFriction * factor;
        body->CreateFixture(&fix);
    }
    return true;
}

// Objects named "ground" take the polyline path and have no rectangle to check. The others are
// boxes, and one refused object stops the whole build.
bool ReadBoxes(const SMapGroup& g)
{
    for (const qe::Value& v : g.objects) {
        const qe::ValueMap& object = v.asValueMap();
        if (Text(object, "name") == "ground") {
            if (!ReadGround(g, object)) return false;
            continue;
        }
        const ObjRect r = RectOf(object);
        if (!g.Sized(object, r)) return false;
        int type = 0;
        const std::string t = Text(object, "type");
        // An empty type is allowed and means a solid box.
        if (!t.empty() && !ParseInt(t, type))
            return g.Refuse(object, "type '" + t + "' is not 0 (solid) or 1 (one-way)");
        // A solid box carries no object of its own, so a contact finds nothing to act on from its
        // side. Any type other than 0 makes the box one-way.
        CreateBox(g.layer.mpWorld, r, COLL_GROUP_WORLD, type != 0 ? new CCEDirFloor() : nullptr);
    }
    return true;
}

// Each rectangle becomes a trigger that holds the name of a timeline in the layout. The name is
// checked now, because a wrong one would otherwise show only when a player reaches the spot.
bool ReadTimeLines(const SMapGroup& g)
{
    qe::AnimationManager* manager = g.layer.mpAnimationManager;
    for (const qe::Value& v : g.objects) {
        const qe::ValueMap& object = v.asValueMap();
        const ObjRect r = RectOf(object);
        if (!g.Sized(object, r)) return false;
        if (!manager || !manager->hasTimeline(Text(object, "name")))
            return g.Refuse(object, g.layer.mstrLayoutFile + " has no timeline of that name");
        auto* trigger = new CTimeLineObj();
        trigger->mpGameLayer = &g.layer;
        // A plain pointer, valid because Teardown frees the world, and the triggers with it,
        // before it releases the manager.
        trigger->mpAnimationManager = manager;
        trigger->mstrTimeline = Text(object, "name");
        CreateBox(g.layer.mpWorld, r, COLL_GROUP_WORLD, trigger);
    }
    return true;
}

// Gates, each named after the layout's timeline that draws it opening; a timeline trigger
// of the map must run it, or the gate would stand for good.
bool ReadGates(const SMapGroup& g)
{
    qe::AnimationManager* manager = g.layer.mpAnimationManager;
    // Looked up in the map itself and not among the triggers already built. The map must therefore
    // still be loaded while the readers run.
    qe::TMXObjectGroup* triggers = g.layer.mpTileMap ? g.layer.mpTileMap->getObjectGroup("TimeLine") : nullptr;
    for (const qe::Value& v : g.objects) {
        const qe::ValueMap& object = v.asValueMap();
        const ObjRect r = RectOf(object);
        if (!g.Sized(object, r)) return false;
        const std::string name = Text(object, "name");
        if (!manager || !manager->hasTimeline(name))
            return g.Refuse(object, g.layer.mstrLayoutFile + " has no timeline of that name to open it");
        bool opened = false;
        if (triggers)
            for (const qe::Value& t : triggers->getObjects()) opened = opened || Text(t.asValueMap(), "name") == name;
        if (!opened) return g.Refuse(object, "no TimeLine object of the map runs '" + name + "': it would never open");
        auto* gate = new CGate();
        gate->mstrTimeline = name;
        // The body owns the gate. The list below holds a second, uncounted pointer, which Teardown
        // clears once the world is gone.
        gate->mpBody = CreateBox(g.layer.mpWorld, r, COLL_GROUP_WORLD, gate);
        g.layer.mvGates.push_back(gate);
    }
    return true;
}

// Objects named "death" kill; any other object is a respawn point a death zone names.
bool ReadDeathZones(const SMapGroup& g)
{
    for (const qe::Value& v : g.objects) {
        const qe::ValueMap& object = v.asValueMap();
        if (Text(object, "name") != "death") continue;
        const ObjRect r = RectOf(object);
        if (!g.Sized(object, r)) return false;
        auto* zone = new CDeathZone();
        zone->mpGameLayer = &g.layer;
        // The zone's type is the name of the object where an actor comes back, for example type
        // "a" with another object named "a" in the same group.
        const std::string target = Text(object, "type");
        // The whole group is searched, so the respawn point may stand before or after its zone.
        // The first match counts, and with no match the zone keeps its default respawn point.
        for (const qe::Value& other : g.objects) {
            if (Text(other.asValueMap(), "name") == target) {
                zone->mRespawn = RectOf(other.asValueMap()).Centre();
                break;
            }
        }
        CreateBox(g.layer.mpWorld, r, COLL_GROUP_WORLD, zone);
        // A check-only build also lists what it made, with its description and rectangle in
        // pixels, so that the caller can examine the map without playing it. The pointers in the
        // list last no longer than the world.
        if (g.layer.mbCheckOnly)
            g.layer.mvCheckZones.push_back({Describe(g.file, g.name, object), {r.x, r.y, r.w, r.h}, nullptr, zone});
    }
    return true;
}

// The portal is put in the no-monster collision group, unlike gates and timeline triggers, which
// use the world's group.
bool ReadPortals(const SMapGroup& g)
{
    for (const qe::Value& v : g.objects) {
        const qe::ValueMap& object = v.asValueMap();
        const ObjRect r = RectOf(object);
        if (!g.Sized(object, r)) return false;
        auto* portal = new CPortalBoxObject();
        portal->mpGameLayer = &g.layer;
        CreateBox(g.layer.mpWorld, r, COLL_GROUP_NO_MONSTER, portal);
        if (g.layer.mbCheckOnly)
            g.layer.mvCheckPortals.push_back({Describe(g.file, g.name, object), {r.x, r.y, r.w, r.h}, nullptr, portal});
    }
    return true;
}

// A lock's wave: a monster id named with the type delay/ally; without a "/" it is no wave.
bool ReadWave(const SMapGroup& g, CLockPlayerObject* lock, const qe::ValueMap& object)
{
    const std::string type = Text(object, "type");
    const size_t slash = type.find('/');
    if (slash == std::string::npos) return true;
    int id = 0, ally = 0;
    float delay = 0.f;
    if (!ParseInt(Text(object, "name"), id) || !ParseFloat(type.substr(0, slash), delay) ||
        !ParseInt(type.substr(slash + 1), ally))
        return g.Refuse(object, "a wave is a monster id named with the type delay/ally (got '" + type + "')");
    auto* wave = new SpawnInfo();
    std::string why;
    if (!CMonster::Preprocess(id, wave, why)) {
        // The record is still this function's own here. Once it is in the lock's list further
        // down, the lock holds it.
        delete wave;
        return g.Refuse(object, why);
    }
    const ObjRect r = RectOf(object);
    wave->mPos = r.Centre();
    // The type "1.5/0" named "12" is monster 12 with a delay of 1.5 as an enemy, and "1.5/1" is
    // the same monster as an ally. The delay is stored twice, once as set and once as what is left
    // to run.
    wave->mfDelay = wave->mfDelayLeft = delay;
    wave->mnAlly = ally != 0;
    lock->mvWaves.push_back(wave);
    if (g.layer.mbCheckOnly)
        g.layer.mvCheckMonsters.push_back({Describe(g.file, g.name, object), {r.x, r.y, r.w, r.h}, wave});
    return true;
}

// One lock per group: its trigger area, its walls and its waves.
bool ReadLock(const SMapGroup& g)
{
    // The lock goes into the layer's list before its objects are read, so a refusal halfway leaves
    // it where Teardown will release it.
    auto* lock = new CLockPlayerObject();
    lock->mpGameLayer = &g.layer;
    g.layer.mvLocks.push_back(lock); // the list's reference; a body adds its own
    for (const qe::Value& v : g.objects) {
        const qe::ValueMap& object = v.asValueMap();
        const std::string name = Text(object, "name");
        const ObjRect r = RectOf(object);
        if (name == "radius") {
            if (!g.Sized(object, r)) return false;
            lock->mfAreaWidth = r.w;
            lock->mfAreaHeight = r.h;
            // Each body that carries the lock needs a reference of its own, because ReleaseWorld
            // releases once per body. Without this the release of mvLocks would touch a lock
            // already gone.
            lock->retain();
            CreateBox(g.layer.mpWorld, r, COLL_GROUP_NO_MONSTER, lock);
        } else if (name == "lockL") {
            lock->mLockL = {r.x, r.y};
            lock->mbHasLockL = true;
            // A wall drawn without a width, as a point object is, keeps the lock's default width.
            if (r.w > 0.f) lock->mfLockLWidth = r.w;
        } else if (name == "lockR") {
            lock->mLockR = {r.x, r.y};
            lock->mbHasLockR = true;
            if (r.w > 0.f) lock->mfLockRWidth = r.w;
        } else if (!ReadWave(g, lock, object)) {
            return false;
        }
    }
    // Called once the whole group is read, as waves may stand in the map in any order.
    lock->SortVec();
    return true;
}

// Tutorial triggers are read in every build, so a broken one is refused before anyone
// plays; only the steps still to come get a trigger.
bool ReadGuides(const SMapGroup& g)
{
    // False for a check-only build and for an account with no steps left. The objects are still
    // validated then, but no trigger is made.
    const bool guidesLeft = !g.layer.mbCheckOnly && g_pGameinfo && !g_pGameinfo->mSsidInfo.mmGuides.empty();
    for (const qe::Value& v : g.objects) {
        const qe::ValueMap& object = v.asValueMap();
        const std::string name = Text(object, "name");
        const ObjRect r = RectOf(object);
        if (!g.Sized(object, r)) return false;
        // A local object serves as the holder for the parsed conditions, so the default values
        // come from the same class as the real trigger's.
        CGuidTriggerObject conditions;
        std::string why;
        if (!ReadGuideConditions(object, conditions, why)) return g.Refuse(object, why);
        bool remaining = false;
        if (guidesLeft) {
            const SSsidInfo& guides = g_pGameinfo->mSsidInfo;
            // One map name may stand for several tutorial steps. The trigger is worth building if
            // at least one of them is still in the list of remaining steps.
            auto range = guides.mmGuideIds.equal_range(name);
            for (auto it = range.first; it != range.second; ++it)
                remaining = remaining || guides.mmGuides.count(it->second);
        }
        if (!remaining) continue;
        auto* guide = new CGuidTriggerObject();
        guide->mpGameLayer = &g.layer;
        guide->mstrGuideId = name;
        guide->mfHurtBelow = conditions.mfHurtBelow;
        guide->mnMonstersNear = conditions.mnMonstersNear;
        guide->mfNear = conditions.mfNear;
        guide->mfRest = conditions.mfRest;
        // The same area as the body's box, but in pixels and map coordinates.
        guide->mArea = qe::Rect(r.x, r.y, r.w, r.h);
        CreateBox(g.layer.mpWorld, r, COLL_GROUP_NO_MONSTER, guide);
    }
    return true;
}

bool ReadMoveFloor(const SMapGroup& g, const qe::ValueMap& object)
{
    const ObjRect r = RectOf(object);
    if (!g.Sized(object, r)) return false;
    const std::string type = Text(object, "type");
    const std::vector<std::string> parts = Split(type);
    int axis = 0;
    float low = 0.f, high = 0.f, speed = 0.f;
    // For example "0/-100/100/50/a" has offsets -100 and 100 from the centre, speed 50 and the
    // effect file a.ccbi. The effect name must not be empty, and parts after the fifth are
    // ignored.
    if (parts.size() < 5 || !ParseInt(parts[0], axis) || !ParseFloat(parts[1], low) || !ParseFloat(parts[2], high) ||
        !ParseFloat(parts[3], speed) || parts[4].empty())
        return g.Refuse(object, "type '" + type +
                                    "' is not axis/lower offset/upper offset/speed/effect (five parts joined by '/')");
    const std::string effectFile = "ress/scene/" + parts[4] + ".ccbi";
    std::string why;
    // Loaded here first for the sake of the message: this call says why a file fails, whereas the
    // effect's own loader only returns null.
    if (!qe::LayoutReader::loadDocument(effectFile, why)) return g.Refuse(object, why);
    CCEffect* effect = CCEffect::LoadFile(effectFile.c_str(), g.layer.mpActorLayer);
    if (!effect) return g.Refuse(object, effectFile + ": cannot be built");
    const qe::Vec2 centre = r.Centre();
    effect->StartAtPos(centre, true);
    auto* floor = new CMoveDirFloor();
    floor->SetInfo(centre, axis != 0, low, high);
    floor->mfSpeed = speed;
    floor->SetEffect(effect);
    b2BodyDef def;
    // A kinematic body moves by the velocity it is given and is not pushed by gravity or by
    // actors. Sleep is ruled out so that it goes on moving with nobody near.
    def.type = b2_kinematicBody;
    def.allowSleep = false;
    // Unlike the boxes of CreateBox, this body sits at the rectangle's centre and its shape around
    // its own origin, because the floor moves by moving the body.
    def.position = ToMetres(centre);
    b2Body* body = g.layer.mpWorld->CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(ToMetres(r.w * 0.5f), ToMetres(r.h * 0.5f));
    b2FixtureDef fix;
    fix.shape = &shape;
    body->CreateFixture(&fix);
    AdoptObject(body, floor);
    return true;
}

bool ReadMoveFloors(const SMapGroup& g)
{
    for (const qe::Value& v : g.objects)
        if (!ReadMoveFloor(g, v.asValueMap())) return false;
    return true;
}

// Decorations: a layout each, in the actor layer, with no body.
bool ReadAdditional(const SMapGroup& g)
{
    for (const qe::Value& v : g.objects) {
        const qe::ValueMap& object = v.asValueMap();
        std::string why;
        // The type names the layout and the object's centre places it. The node goes into the
        // actor layer, so it scrolls with the actors and is held with them during a pause.
        qe::Node* node = ReadSceneLayout(Text(object, "type"), "ress/scene/", why);
        if (!node) return g.Refuse(object, why);
        node->setPosition(RectOf(object).Centre());
        g.layer.mpActorLayer->addChild(node);
    }
    return true;
}

bool ReadPickups(const SMapGroup& g)
{
    for (const qe::Value& v : g.objects) {
        const qe::ValueMap& object = v.asValueMap();
        const ObjRect r = RectOf(object);
        if (!g.Sized(object, r)) return false;
        int kind = 0;
        if (!ParseInt(Text(object, "name"), kind)) return g.Refuse(object, "the name is not a pickup kind");
        auto* pickup = new CPickupPoint();
        std::string why;
        // If Init fails, the pickup has no body yet and its only reference is given back here.
        // After CreateBox the body owns it.
        if (!pickup->Init(&g.layer, kind, Text(object, "type").c_str(), r.Centre(), why)) {
            pickup->release();
            return g.Refuse(object, why);
        }
        CreateBox(g.layer.mpWorld, r, COLL_GROUP_WORLD, pickup);
    }
    return true;
}

// Monsters placed at the start, spawned at once (only prepared for a check-only build).
bool ReadPlaced(const SMapGroup& g, bool boss)
{
    for (const qe::Value& v : g.objects) {
        const qe::ValueMap& object = v.asValueMap();
        // A "/" in the type is the mark of a lock's wave, delay/ally, so such an object in the
        // Monster group is not placed at the start. Bosses are placed whatever their type says.
        if (!boss && Text(object, "type").find('/') != std::string::npos) continue;
        int id = 0;
        if (!ParseInt(Text(object, "name"), id)) return g.Refuse(object, "the name is not a monster id");
        auto* record = new SpawnInfo();
        std::string why;
        if (!CMonster::Preprocess(id, record, why)) {
            delete record;
            return g.Refuse(object, why);
        }
        const ObjRect r = RectOf(object);
        record->mPos = r.Centre();
        record->mnAlly = 0;
        // The layer owns the record from here on. It must outlive the monster made from it, so
        // Teardown deletes the records after the monsters and the world.
        g.layer.mvSpawnRecords.push_back(record);
        if (!g.layer.mbCheckOnly)
            g.layer.SpawnMonster(record);
        else
            g.layer.mvCheckMonsters.push_back({Describe(g.file, g.name, object), {r.x, r.y, r.w, r.h}, record});
    }
    return true;
}

bool ReadMonsters(const SMapGroup& g) { return ReadPlaced(g, false); }
bool ReadBosses(const SMapGroup& g) { return ReadPlaced(g, true); }

// The map's object groups, read in this order; a group the map lacks is skipped. A new kind
// of map object is a row here and its reader above.
struct SMapGroupRow {
    // The group's name as written in the map. It has to match exactly, and a group whose name is
    // in no row is not read here.
    const char* name;
    bool (*read)(const SMapGroup&);
    bool eachGroup; // every group of the name (one lock each), not only the first
};
// The row order decides, not the order in the map. Monsters and bosses come last because they are
// spawned on the spot, into a world whose grounds, gates and locks are already there.
constexpr SMapGroupRow kMapGroups[] = {
    {"Born", ReadBorn, false},
    {"Box", ReadBoxes, false},
    {"TimeLine", ReadTimeLines, false},
    {"Gate", ReadGates, false},
    {"DeathZone", ReadDeathZones, false},
    {"PortalBox", ReadPortals, false},
    {"QRMonsterandLock", ReadLock, true},
    {"Guide", ReadGuides, false},
    {"MoveDirFloor", ReadMoveFloors, false},
    {"Additional", ReadAdditional, false},
    {"PickupPoint", ReadPickups, false},
    {"Monster", ReadMonsters, false},
    {"Boss", ReadBosses, false},
};

} // namespace

// Runs after InitActorLayer and InitTileMap, whose actor layer and world the readers fill. The
// first refusal ends it with the message in error; what was built until then stays and goes with
// Teardown.
bool CGameLayer::ParseCollisionInfo(std::string& error)
{
    if (!mpTileMap) {
        error = "no map is loaded";
        return false;
    }
    for (const SMapGroupRow& row : kMapGroups) {
        for (qe::TMXObjectGroup* group : mpTileMap->getObjectGroups()) {
            if (group->getGroupName() != row.name) continue;
            if (!row.read(SMapGroup{*this, mstrMapFile, row.name, group->getObjects(), error})) return false;
            // A second group of the same name is ignored unless the row asks for each one, as the
            // locks do.
            if (!row.eachGroup) break;
        }
    }
    return true;
}

void CGameLayer::InitResources()
{
    const SSceneSInfo* section = CurrentSection();
    if (section && !section->mstrMusic.empty()) qe::Audio::getInstance().preloadBackgroundMusic(section->mstrMusic);
}

// Each step depends on the one before, and the chain stops at the first failure so that error
// keeps the first cause.
bool CGameLayer::BuildSection(std::string& error)
{
    bool ok = InitActorLayer(error) && InitTileMap(error) && ParseCollisionInfo(error);
    if (ok) {
        // The hero comes after the whole map has been read, as the start point must be known by
        // then. Monsters placed by the map are therefore spawned before the hero has joined this
        // layer.
        AttachHero();
        InitResources();
    }
    // The map is needed only for building. Gates, size and objects have been copied out of it, so
    // it is let go here on success and on failure alike.
    if (mpTileMap) {
        mpTileMap->release();
        mpTileMap = nullptr;
    }
    return ok;
}

// Counts from 1 by comparing the level's rows in the table with the sections still in the list:
// with 3 rows and 2 sections left, the second one is being played.
int CGameLayer::SectionNumber() const
{
    if (!g_pGameinfo) return 1;
    CTable* small = g_pGameinfo->GetTable(CSV_SCENES_SMALL);
    int total = 0;
    if (small) {
        // The walk starts at the level's first row and stops at the first other ID, so the rows of
        // one level have to stand together in the table.
        small->Location("ID", g_pGameinfo->mnSceneId);
        while (!small->IsEnd() && small->FieldByName("ID")->AsInt() == g_pGameinfo->mnSceneId) {
            ++total;
            small->Next();
        }
    }
    // Without the table the total is 0, and the lower limit keeps the number at 1.
    return std::max(1, total - int(g_pGameinfo->mvSceneInfo.size()) + 1);
}

void CGameLayer::onEnter()
{
    qe::Layer::onEnter();
    if (mbBuilt) return;
    // Set before the build, so a section that failed is not tried again, on top of its own
    // remains, if the layer enters a second time.
    mbBuilt = true;
    std::string error;
    if (!BuildSection(error)) {
        // The kept message is also the flag that stops StartRunning: a section that failed to
        // build is shown but does not tick.
        mstrBuildError = error;
        qe::log("level: %s", error.c_str());
        Json::Value event(Json::objectValue);
        event["event"] = "level_error";
        event["message"] = error;
        qe::Trace::write(event);
        return;
    }
    // The effects and sounds a fight asks for are made ready now, not in its frames.
    CCEffect::Reserve(SectionEffectFiles(*this));
    qe::Audio::getInstance().resolveAhead(CContentAssets::SoundFiles());
    Json::Value event(Json::objectValue);
    event["event"] = "level_start";
    event["level"] = g_pGameinfo ? g_pGameinfo->mnSceneId : 0;
    event["section"] = SectionNumber();
    qe::Trace::write(event);
}

// The clock and the monsters wait for the fade to end, so no playing time is lost behind it.
void CGameLayer::onEnterTransitionDidFinish()
{
    qe::Layer::onEnterTransitionDidFinish();
    StartRunning();
}

// Called when the scene has faded in and again after a revival. Both schedules are checked first,
// so calling it while the level runs does not add a second tick.
void CGameLayer::StartRunning()
{
    if (!mstrBuildError.empty() || !mbBuilt) return;
    const SSceneSInfo* section = CurrentSection();
    if (g_pGameinfo && section) g_pGameinfo->PlayMusic(section->mstrMusic.c_str());
    if (!isScheduled(qe::scheduleFn(&CGameLayer::Tick))) schedule(qe::scheduleFn(&CGameLayer::Tick));
    // The hero's trace has its own schedule and goes on while Tick is taken out, so a paused level
    // still reports itself as paused.
    if (qe::Trace::isOpen() && !isScheduled(qe::scheduleFn(&CGameLayer::TraceHero)))
        schedule(qe::scheduleFn(&CGameLayer::TraceHero));
}

// The schedules go first, so that no tick can meet a level that is half taken down.
void CGameLayer::onExit()
{
    unschedule(qe::scheduleFn(&CGameLayer::Tick));
    unschedule(qe::scheduleFn(&CGameLayer::TraceHero));
    ReleaseSound();
    Teardown();
    qe::Layer::onExit();
}

void CGameLayer::Teardown()
{
    // The hero's skeleton goes on to the next level: it must not arrive paused.
    FreeActorNodes();
    // Monsters leave their bodies while the world still exists. Deleting the world first would
    // leave them with pointers to bodies that are gone.
    for (CActionPlayer* monster : mvMonsters) ReleaseActor(monster);
    mvMonsters.clear();
    DetachHero();
    // After this call the gates, triggers and zones are gone too. Locks survive it on the list's
    // own reference, which the next loop releases.
    ReleaseWorld();
    for (CLockPlayerObject* lock : mvLocks) lock->release();
    mvLocks.clear();
    mvGates.clear(); // they went with the world
    for (SpawnInfo* record : mvSpawnRecords) delete record;
    mvSpawnRecords.clear();
    if (mpAnimationManager) {
        mpAnimationManager->release();
        mpAnimationManager = nullptr;
    }
    if (mpTileMap) {
        mpTileMap->release();
        mpTileMap = nullptr;
    }
    // A check-only build leaves the effects of the level in play alone.
    if (!mbCheckOnly) ClearEffects();
    if (mpAreaMask) {
        mpAreaMask->Hide(); // its texture stays with the scene for the next mask
        mpAreaMask->release();
        mpAreaMask = nullptr;
    }
    // Another layer may have taken the global pointer by now, in which case it is left alone.
    if (g_pGameinfo && g_pGameinfo->mpGameLayer == this) g_pGameinfo->mpGameLayer = nullptr;
}

// Frees the bodies and the objects they own. Actors must have been detached before, as they are
// not marked as owned by their body and are not released here.
void CGameLayer::ReleaseWorld()
{
    if (!mpWorld) return;
    // The pool only ever holds bodies of the current world; forget ours before they go.
    for (auto it = CBodyManager::mmBodys.begin(); it != CBodyManager::mmBodys.end();) {
        // Entries of another world belong to a layer that is already up and stay in the pool.
        // Erasing returns the next entry, so the loop does not step over one.
        if (it->second->GetWorld() == mpWorld)
            it = CBodyManager::mmBodys.erase(it);
        else
            ++it;
    }
    // The listener is this layer, which may be in its destructor. No contact may be reported to it
    // from here on.
    mpWorld->SetContactListener(nullptr);
    // The level objects of the map parse live on their bodies' user data; they go with
    // the world instead of leaking.
    for (b2Body* body = mpWorld->GetBodyList(); body; body = body->GetNext()) {
        CCollObject* object = CCollObject::FromBody(body);
        if (object && object->mbBodyOwned) {
            // The body forgets the object before the release, which may delete it, so no body is
            // left pointing at freed memory.
            CCollObject::SetBodyObject(body, nullptr);
            object->release();
        }
    }
    delete mpWorld;
    // The next level's layer publishes its world when it is constructed, possibly before this one
    // ends. Clearing the pointer without the check would take the new level's world away.
    if (CBodyManager::mpWorld == mpWorld) CBodyManager::mpWorld = nullptr;
    mpWorld = nullptr;
}

// ---------------------------------------------------------------- the level run

int SFixedStep::Advance(float dt)
{
    // A frame of 0.04 s runs 2 steps and keeps about 0.0067 s for the next one. The remainder is
    // held in double, so that it does not drift over a long level.
    const double step = 1.0 / 60.0;
    mdAccumulator += dt;
    // A long frame runs one step only: no burst of catching up.
    if (mdAccumulator > kLongFrame) mdAccumulator = step;
    int steps = 0;
    while (mdAccumulator >= step) {
        mdAccumulator -= step;
        ++steps;
    }
    return steps;
}

// Physics moves in equal steps whatever the frame rate, which keeps jumps and speeds the same on
// fast and slow machines. A short frame may run no step at all, and the rest of the tick still
// happens.
int CGameLayer::StepPhysics(float dt)
{
    const int steps = mFixedStep.Advance(dt);
    if (mpWorld) {
        for (int i = 0; i < steps; ++i) {
            mpWorld->Step(kStep, kVelocityIterations, kPositionIterations);
            // Forces put on a body act for one step only, even when a frame runs several.
            mpWorld->ClearForces();
        }
    }
    return steps;
}

void CGameLayer::TickObjects(float dt)
{
    if (!mpWorld) return;
    for (b2Body* body = mpWorld->GetBodyList(); body;) {
        // Read before the tick, as an object may destroy its own body in it. It must not destroy
        // the next body in the list, which the loop already points to.
        b2Body* next = body->GetNext();
        if (CCollObject* object = CCollObject::FromBody(body)) object->Tick(body, dt);
        body = next;
    }
}

void CGameLayer::Tick(float dt)
{
    StepPhysics(dt);
    TickAfterPhysics(dt);
    // Paused during this tick (a tutorial step, the end): what the rest of it brought into
    // the level holds as well.
    if (mbPaused) HoldActorNodes();
}

// The order matters: the actors act on this frame's contacts, and the camera then sees where they
// ended up and which arenas are still closed. The clock comes last because it may end the level.
void CGameLayer::TickAfterPhysics(float dt)
{
    TickObjects(dt);
    TickHero(dt);
    TickMonsters(dt);
    TickArenas();
    SetViewCenter(dt);
    TickClock(dt);
}

void CGameLayer::TickArenas()
{
    // An index: lowering walls changes nothing in the list, but keep to one pattern.
    for (size_t i = 0; i < mvLocks.size(); ++i) mvLocks[i]->TickWalls();
}

// Only reports the walls to the trace, rounded to whole pixels; the lock itself raises them.
// ArenaOpened is its counterpart.
void CGameLayer::ArenaClosed(const CLockPlayerObject* lock)
{
    Json::Value event(Json::objectValue);
    event["event"] = "arena";
    event["state"] = "closed";
    event["left"] = int(std::lround(lock->Left()));
    event["right"] = int(std::lround(lock->Right()));
    qe::Trace::write(event);
}

void CGameLayer::ArenaOpened(const CLockPlayerObject* lock)
{
    Json::Value event(Json::objectValue);
    event["event"] = "arena";
    event["state"] = "open";
    event["left"] = int(std::lround(lock->Left()));
    event["right"] = int(std::lround(lock->Right()));
    qe::Trace::write(event);
}

// The first lock in the map's order that has walls, has them up and has heroX between them. The
// camera uses it to stay inside, and null leaves the view free.
const CLockPlayerObject* CGameLayer::HoldingArena(float heroX) const
{
    for (const CLockPlayerObject* lock : mvLocks)
        if (lock->WallsUp() && lock->HasWalls() && lock->Inside(heroX)) return lock;
    return nullptr;
}

void CGameLayer::OpenGates(const std::string& timeline)
{
    for (CGate* gate : mvGates) {
        // Several gates may share one timeline, so the search goes on after a hit. A gate whose
        // Open returns false is not reported.
        if (gate->mstrTimeline != timeline || !gate->Open()) continue;
        Json::Value event(Json::objectValue);
        event["event"] = "gate";
        event["name"] = timeline;
        event["x"] =
            gate->mpBody ? int(std::lround(ToPixels(gate->mpBody->GetFixtureList()->GetAABB(0).GetCenter().x))) : 0;
        qe::Trace::write(event);
    }
}

// Two countdowns share this: the level's time, and the delay between meeting the kill target and
// the win. While the second is set the first stands still, so a level already won cannot run out
// of time.
void CGameLayer::TickClock(float dt)
{
    if (!g_pGameinfo) return;
    // A delay of 0 means no win is due. Above 1 it counts down and the win comes when it reaches
    // 1, so a start value of 3 ends the level after 2 seconds. Between 0 and 1 nothing more
    // happens, which keeps the win from being declared again.
    if (mfEndDelay <= 0.f) {
        if (g_pGameinfo->mfTimeLeft > 0.f) {
            g_pGameinfo->mfTimeLeft -= dt;
            if (g_pGameinfo->mfTimeLeft <= 0.f)
                HeroOutOfTime();
            else
                UpdateShowTime();
        }
    } else if (mfEndDelay > 1.f) {
        mfEndDelay -= dt;
        if (mfEndDelay <= 1.f) EndGame(true);
    }
}

// Takes Tick out of the schedule and holds the actors' nodes, so animations stop as well. A call
// on a paused level does nothing, not even add the mask.
void CGameLayer::PauseGame(bool withMask)
{
    if (mbPaused) return;
    qe::Audio::getInstance().pauseBackgroundMusic();
    HoldActorNodes();
    unschedule(qe::scheduleFn(&CGameLayer::Tick));
    if (withMask) ShowAreaMask();
    mbPaused = true;
}

void CGameLayer::HoldActorNodes()
{
    if (mpActorLayer) HoldNodeTree(mpActorLayer);
}

// Pauses the tree below a node and remembers what it paused. Repeated calls are fine and pick up
// only nodes that have joined since, which is how a monster spawned during the pausing tick gets
// held.
void CGameLayer::HoldNodeTree(qe::Node* node)
{
    // A node that something else has paused is not listed, so FreeActorNodes does not wake it. The
    // reference keeps a listed node valid even if it is removed from the scene during the pause.
    if (!node->isPaused()) {
        node->pause();
        node->retain();
        mvHeldNodes.push_back(node);
    }
    // Children are visited even under a node that was already paused, as a paused parent does not
    // prove that its children are.
    for (qe::Node* child : node->getChildren()) HoldNodeTree(child);
}

void CGameLayer::FreeActorNodes()
{
    for (qe::Node* node : mvHeldNodes) {
        node->resume();
        node->release();
    }
    mvHeldNodes.clear();
}

void CGameLayer::ShowAreaMask()
{
    // Made at the first pause that wants it and then reused. It hangs on the layer's parent, so it
    // does not scroll with the level.
    if (!mpAreaMask && getParent()) {
        mpAreaMask = CAreaMask::create(getParent());
        if (mpAreaMask) mpAreaMask->retain();
    }
    if (!mpAreaMask) return; // no picture for the window: the level pauses unmasked
    // The screen's centre is the fallback. With a hero, his position is turned from the actor
    // layer's space into the screen's, because the layer has scrolled.
    qe::Vec2 at = g_Winsizehalf;
    if (g_pGameinfo && g_pGameinfo->mUserInfo.mpHero) {
        CActionPlayer* hero = g_pGameinfo->mUserInfo.mpHero;
        qe::Node* space = mpActorLayer ? mpActorLayer : this;
        at = space->convertToWorldSpace(hero->GetPos());
    }
    mpAreaMask->Show(qe::Rect(at.x, at.y, 800.f, 800.f));
}

void CGameLayer::ResumeGame()
{
    // An ended level waits for the fail dialog's revival, whoever else resumes.
    if (!mbPaused || mbEnded) return;
    qe::Audio::getInstance().resumeBackgroundMusic();
    FreeActorNodes();
    // Checked because StartRunning may also have scheduled the tick, and two schedules would run
    // the level twice as fast.
    if (!isScheduled(qe::scheduleFn(&CGameLayer::Tick))) schedule(qe::scheduleFn(&CGameLayer::Tick));
    if (mpAreaMask) mpAreaMask->Hide();
    mbPaused = false;
    // An end that came during the pause happens now. The pause flag has to be down already, or
    // EndGame would only put the end off again, and the pending value is cleared first so that it
    // happens once.
    if (mnPendingEnd >= 0) {
        const bool win = mnPendingEnd == 1;
        mnPendingEnd = -1;
        EndGame(win);
    }
}

int CGameLayer::StarCount(float timeLeft, double hp, double hpMax, int deaths)
{
    return 1 + (timeLeft >= 60.f ? 1 : 0) + (deaths == 0 && hp >= 0.999 * hpMax ? 1 : 0);
}

// The single way a level ends. It happens once until RevivalPlayer clears the flag, so a death and
// a win in the same tick do not both count.
void CGameLayer::EndGame(bool win)
{
    if (mbEnded) return;
    // Behind a pause (a dialog, the switcher, a tutorial step, a lost focus) the end waits
    // for the resume; the first one to come is the one that happens.
    if (mbPaused) {
        if (mnPendingEnd < 0) mnPendingEnd = win ? 1 : 0;
        return;
    }
    // Paused before mbEnded is set, and from then on ResumeGame refuses, so no other dialog that
    // closes can set the ended level going again.
    PauseGame(false);
    mbEnded = true;
    Json::Value event(Json::objectValue);
    event["event"] = "level_end";
    event["win"] = win;
    // A loss sends nothing to be saved. The player chooses in the dialog whether to revive,
    // restart or go home.
    if (!win) {
        const int cause = FailCause();
        event["stars"] = 0;
        event["cause"] = FailCauseName(cause);
        event["hash"] = StateHash();
        qe::Trace::write(event);
        OpenFailDialog(cause);
        return;
    }
    // These two calls come before the hash and the request are made, as both read the state they
    // may still change.
    CPinball::LandFlights();
    SubmitHeroBullets();
    double hp = 0.0, hpMax = 0.0;
    HeroHealth(hp, hpMax);
    const int stars = g_pGameinfo ? StarCount(g_pGameinfo->mfTimeLeft, hp, hpMax, g_pGameinfo->mnHeroDeaths)
                                  : StarCount(0.f, hp, hpMax, 0);
    event["stars"] = stars;
    event["hash"] = StateHash();
    qe::Trace::write(event);
    if (!g_pGameinfo) return;

    const SUserInfo& user = g_pGameinfo->mUserInfo;
    Json::Value request(Json::objectValue);
    request["n_user_id"] = user.mnUserId;
    // The coins gathered in this level, not the account's total; the new total comes back in the
    // reply.
    request["n_money"] = g_pGameinfo->mnGatherCoins;
    request["n_scene_id"] = g_pGameinfo->mnSceneId;
    request["n_star_num"] = stars;
    // The counts are sent next to the lists and are taken from the same maps, so they agree with
    // the number of entries.
    request["n_equip_num"] = int(user.mmEquips.size());
    Json::Value equips(Json::arrayValue);
    for (const auto& entry : user.mmEquips) {
        Json::Value e(Json::objectValue);
        e["n_equip_id"] = entry.second.mnRecId;
        e["n_fitted"] = entry.second.mbFitted;
        e["n_bullet_num"] = entry.second.mnCount;
        equips.append(e);
    }
    request["v_equip_data"] = equips;
    request["n_item_num"] = int(user.mmItems.size());
    Json::Value items(Json::arrayValue);
    for (const auto& entry : user.mmItems) {
        Json::Value e(Json::objectValue);
        e["n_item_id"] = entry.second.mnRecId;
        e["n_num"] = entry.second.mnCount;
        items.append(e);
    }
    request["v_item_data"] = items;
    Json::StreamWriterBuilder writer;
    // No indentation puts the whole request on one line.
    writer["indentation"] = "";
    // Kept in a member, so the text is still there when the reply arrives, possibly many frames
    // later.
    mstrSaveRequest = Json::writeString(writer, request);
    CNetClient::GetMe()->SendMsg(1, mstrSaveRequest, this, &CGameLayer::ReceiveEndGame);
}

// Scheduled through SendMsg to pick up the reply to the save. Until TakeReply hands one over, the
// function returns without touching anything.
void CGameLayer::ReceiveEndGame(float)
{
    std::string text;
    if (!g_pGameinfo || !g_pGameinfo->TakeReply(1, this, qe::scheduleFn(&CGameLayer::ReceiveEndGame), "302", text))
        return;
    // The fields are read into locals first and the account is changed only after the reply as a
    // whole has been accepted. A broken or refused reply thus leaves money, gems and stars as they
    // were.
    CReplyReader reply(text);
    const int money = reply.Int("n_money", 0);
    const int gem = reply.Int("n_gem", 0);
    const int sceneId = reply.Int("n_scene_id", 0);
    // The level these stars belong to. It is separate from n_scene_id, which becomes the account's
    // own scene number.
    const int level = reply.Int("n_old_scene_id", 0);
    const int stars = reply.Int("n_star_num", 0, 3);
    const int prizeGem = reply.Int("n_get_gem", 0);
    if (!reply.Accepted()) {
        OpenSaveProblem();
        return;
    }

    SUserInfo& user = g_pGameinfo->mUserInfo;
    user.mnMoney = money;
    user.mnGem = gem;
    user.mnSceneId = sceneId;
    // The best result stands: a level with 3 stars keeps them after a replay with 2, and one with
    // 1 goes up to 2.
    auto it = user.mmStars.find(level);
    if (it == user.mmStars.end())
        user.mmStars[level] = stars;
    else if (it->second < stars)
        it->second = stars;
    g_pGameinfo->PlaySound("ress/sound/music_win.mp3");
    // The level is over for the rest of the game. Teardown compares this pointer with itself and
    // then finds nothing to clear.
    g_pGameinfo->mpGameLayer = nullptr;
    OpenWinDialog(stars, prizeGem);
}

// Puts the hero back to the start of the same section with a full clock. Monsters, gates and
// arenas stay as they are.
void CGameLayer::RevivalPlayer()
{
    // Both flags must be cleared before ResumeGame: it refuses to resume an ended level, and it
    // would carry out an end still pending from the last life.
    mbEnded = false;
    mnPendingEnd = -1;
    if (mbPaused) ResumeGame();
    if (g_pGameinfo) {
        CGameInfo& info = *g_pGameinfo;
        // The clock starts over; what this life used still counts.
        info.mfTimeSpent = CGameInfo::TimeUsed(info.mfTimeLimit, info.mfTimeLeft, info.mfTimeSpent);
        info.mfTimeLeft = info.mfTimeLimit;
    }
    mnFailCause = FAIL_NONE;
    ReviveHero(false);
    StartRunning();
    // Last, when the hero is alive again; the place of his death may be a pit or a death zone.
    PlaceHero(mStartPoint);
}

// The hero belongs to the account and outlives the level, so he is revived before the scene
// changes. InitSceneInfo starts the level's data afresh, which brings it back to its first
// section.
void CGameLayer::RestartGame()
{
    ReviveHero(false);
    if (g_pGameinfo) g_pGameinfo->InitSceneInfo(g_pGameinfo->mnSceneId);
    CGameScene::DetachHud(true);
    qe::Director::getInstance()->replaceScene(CLoadRessLayer::scene());
}

// Like RestartGame, but to scene 1 and with the hero's bullets cancelled.
void CGameLayer::ReturnHome()
{
    ReviveHero(true);
    if (g_pGameinfo) g_pGameinfo->InitSceneInfo(1);
    CGameScene::DetachHud(true);
    qe::Director::getInstance()->replaceScene(CGameScene::HubScene());
}

void CGameLayer::NextSection()
{
    if (!g_pGameinfo) return;
    auto& sections = g_pGameinfo->mvSceneInfo;
    // With the kill target met and the win counting down, the level is won here: moving
    // on as well would save the win while the next section plays.
    const bool won = mfEndDelay > 0.f;
    // With two sections left and no win due, the first is erased and the second is played next.
    // With one left the list becomes empty and the level is won. With a win due and more than one
    // left, the list is kept as it is.
    if (!sections.empty() && (!won || sections.size() == 1)) sections.erase(sections.begin());
    if (sections.empty() || won) {
        EndGame(true);
        return;
    }
    // The section is left: during the fade nothing of it (the clock, a monster's shot) may
    // end the level.
    PauseGame(false);
    // Comes after the pause and before the scene changes. The HUD is then detached, as it goes on
    // into the next section.
    CPinball::LandFlights();
    CGameScene::DetachHud(false);
    qe::Director::getInstance()->replaceScene(qe::TransitionFade::create(1.f, CTinyScene::create()));
}

// Does nothing when no music is playing, in which case the audio device also stays open.
void CGameLayer::ReleaseSound()
{
    qe::Audio& audio = qe::Audio::getInstance();
    if (!audio.isBackgroundMusicPlaying()) return;
    audio.stopBackgroundMusic(true);
    audio.shutDown(); // opens again with the next sound
}

// Falls and lost time note their cause when they happen. A death with no note is a defeat in the
// fight.
int CGameLayer::FailCause() const { return mnFailCause == FAIL_NONE ? FAIL_DEFEAT : mnFailCause; }

void CGameLayer::OpenFailDialog(int cause)
{
    if (g_pGameinfo) g_pGameinfo->PlaySound("ress/sound/music_lose.mp3");
    qe::FileUtils& files = qe::FileUtils::instance();
    const auto& paths = files.searchPaths();
    if (std::find(paths.begin(), paths.end(), "ress/ui/") == paths.end()) files.addSearchPath("ress/ui");
    Json::Value event(Json::objectValue);
    event["event"] = "dialog";
    event["name"] = "fuhuo";
    event["cause"] = FailCauseName(cause);
    qe::Trace::write(event);
    qe::NodeLoaderLibrary* library = qe::NodeLoaderLibrary::create();
    // The layout names its root's class, and the loader registered here makes the node of that
    // class. Without it the cast below would find no fail dialog to give the cause to.
    library->registerNodeLoader("CUITaskFail", CUITaskFailLoader::loader());
    qe::LayoutReader* reader = qe::LayoutReader::create(library);
    reader->setRootPath("ress/ui/");
    qe::Node* dialog = reader->readNodeGraphFromFile("ress/ui/fuhuo");
    if (!dialog) {
        qe::log("level: the fail dialog cannot be shown: %s", reader->getLastError().c_str());
        return;
    }
    dialog->setPosition(g_Winsizehalf);
    qe::AnimationManager* manager = reader->getAnimationManager();
    if (auto* fail = dynamic_cast<CUITaskFail*>(dialog)) {
        fail->mpAnimationManager = manager;
        fail->SetCause(cause);
    }
    if (manager && manager->hasTimeline("fuhuo_in")) manager->runTimeline("fuhuo_in");
    CNoTouchLayer* veil = CNoTouchLayer::create(qe::Color4B{0, 0, 0, 80});
    veil->setCascadeOpacityEnabled(false);
    veil->addChild(dialog);
    // The dialog goes to the HUD and not to this layer, so it neither scrolls nor is held with the
    // actors.
    if (qe::Node* host = CGameScene::HudNode()) host->addChild(veil, 5);
}

void CGameLayer::OpenWinDialog(int stars, int gems)
{
    Json::Value event(Json::objectValue);
    event["event"] = "dialog";
    event["name"] = "victory";
    event["stars"] = stars;
    event["gems"] = gems;
    qe::Trace::write(event);
    qe::NodeLoaderLibrary* library = qe::NodeLoaderLibrary::create();
    library->registerNodeLoader("CUITaskWin", CUITaskWinLoader::loader());
    qe::LayoutReader* reader = qe::LayoutReader::create(library);
    reader->setRootPath("ress/ui/");
    qe::Node* dialog = reader->readNodeGraphFromFile("ress/ui/victory");
    if (!dialog) {
        qe::log("level: the victory dialog cannot be shown: %s", reader->getLastError().c_str());
        return;
    }
    dialog->setPosition(g_Winsizehalf);
    // The level behind takes no touch: a veil over the screen, under the dialog.
    if (CNoTouchLayer* veil = CNoTouchLayer::create(qe::Color4B{0, 0, 0, 80})) {
        const qe::Size size = dialog->getContentSize();
        // The veil is a child of the dialog, so its place is given in the dialog's own space. For
        // a dialog of 600 by 400 centred in a window of 1000 by 600 it is -200, -100, which is the
        // window's corner.
        veil->setPosition(size.width * 0.5f - g_Winsizehalf.x, size.height * 0.5f - g_Winsizehalf.y);
        dialog->addChild(veil, -100);
    }
    if (auto* win = dynamic_cast<CUITaskWin*>(dialog)) {
        win->mpGameLayer = this;
        win->Init(reader->getAnimationManager(), stars, gems);
    }
    if (qe::Node* host = CGameScene::HudNode()) host->addChild(dialog, 100, 4500);
}

// Shown when the result could not be saved. The account in memory is unchanged at this point, and
// the dialog gets this layer and the reason.
void CGameLayer::OpenSaveProblem()
{
    const CProcessMsg* server = CNetClient::GetMe()->GetServer();
    const int refusal = server ? server->GetLastRefusal() : CProcessMsg::E_REFUSAL_STORE;
    const std::string detail = server ? server->GetLastRefusalText() : std::string();
    static const char* const kReasons[] = {"none", "disk_full", "read_only", "store", "ceiling", "request"};
    Json::Value event(Json::objectValue);
    event["event"] = "dialog";
    event["name"] = "baocun";
    // The refusal code is the index into the names, so their order has to follow the codes. A code
    // outside the table is reported as "store".
    event["reason"] = refusal >= 0 && refusal < int(std::size(kReasons)) ? kReasons[refusal] : "store";
    qe::Trace::write(event);
    qe::NodeLoaderLibrary* library = qe::NodeLoaderLibrary::create();
    library->registerNodeLoader("CUISaveFail", CUISaveFailLoader::loader());
    qe::LayoutReader* reader = qe::LayoutReader::create(library);
    reader->setRootPath("ress/ui/");
    qe::Node* dialog = reader->readNodeGraphFromFile("ress/ui/baocun");
    // The cast covers both failures, a layout that was not read and a root of another class.
    // Either is logged, and the level stays ended with no dialog.
    auto* problem = dynamic_cast<CUISaveFail*>(dialog);
    if (!problem) {
        qe::log("level: the unsaved-result dialog cannot be shown: %s", reader->getLastError().c_str());
        return;
    }
    problem->setPosition(g_Winsizehalf);
    problem->Init(this, reader->getAnimationManager(), refusal, detail);
    CNoTouchLayer* veil = CNoTouchLayer::create(qe::Color4B{0, 0, 0, 80});
    veil->setCascadeOpacityEnabled(false);
    veil->addChild(problem);
    if (qe::Node* host = CGameScene::HudNode()) host->addChild(veil, 100);
}

// ---------------------------------------------------------------- the camera

void CGameLayer::SetViewCenter(float)
{
    qe::Vec2 hero;
    bool facingRight = true, jumping = false;
    // With no hero in this layer the view stays where it is.
    if (!HeroView(hero, facingRight, jumping)) return;
    SetViewCenter(hero, facingRight, jumping);
}

namespace {

// The camera's tuning, in design pixels; the eases are per tick, times (1/60)².
constexpr float kLookAhead = 200.f;      // the view looks this far in front of the hero
constexpr float kLookUp = 100.f;         // and this far above it
constexpr float kEaseX = 70.f;           // about 1.9 % of the gap a tick
constexpr float kEaseY = 300.f;          // about 8.3 % of the gap a tick, on the ground
constexpr float kMaxLagY = 150.f;        // the view never lags further behind up or down
constexpr float kShakeStretchY = 1.618f; // a shake swings higher than it swings wide

} // namespace

void CGameLayer::SetViewCenter(const qe::Vec2& hero, bool facingRight, bool jumping)
{
    const qe::Vec2 H = g_Winsizehalf;
    const qe::Vec2 C = getPosition();
    SLevelCamera& cam = mCamera;
    // The first call has no earlier position. Starting from the present one makes the first step 0
    // instead of a jump across the map.
    if (!cam.mbHaveLastHeroX) {
        cam.mfLastHeroX = hero.x;
        cam.mbHaveLastHeroX = true;
    }
    // The wanted centre of the view, in map pixels. Turning round moves it by twice the
    // look-ahead, 400 pixels, which the easing below spreads over many ticks.
    qe::Vec2 P{facingRight ? hero.x + kLookAhead : hero.x - kLookAhead, hero.y + kLookUp};
    float k = 1.f;
    // A closed arena holds the view between its walls (centred on it when it is narrower
    // than the screen), as the map's ends do.
    if (const CLockPlayerObject* arena = HoldingArena(hero.x)) {
        // With walls at 1000 and 2600 and half a screen of 640, the centre may lie from 1640 to
        // 1960. With walls at 1000 and 2000 the limits cross, and the view settles on 1500. When
        // the view is held, k becomes 0 so that it stops following the hero's steps.
        const float lo = arena->Left() + H.x, hi = arena->Right() - H.x;
        const float held = lo <= hi ? std::clamp(P.x, lo, hi) : (arena->Left() + arena->Right()) * 0.5f;
        if (held != P.x) {
            P.x = held;
            k = 0.f;
        }
    }
    // The far limits of the centre. They are tested after the near ones, so on a map smaller than
    // the screen the far limit has the last word.
    const qe::Vec2 L = mMapSize - H;
    if (P.x < H.x) {
        P.x = H.x;
        k = 0.f;
    }
    if (P.y < H.y) P.y = H.y;
    if (P.x > L.x) {
        P.x = L.x;
        k = 0.f;
    }
    if (P.y > L.y) P.y = L.y;
    // The layer moves against the view: to show a centre at 1000 with half a screen of 640, the
    // layer has to stand at -360.
    const qe::Vec2 T = H - P;
    const float ease = kStep * kStep;

    float x = C.x;
    bool moveDue = false;
    const float dx = T.x - C.x;
    if (dx != 0.f) {
        // The view takes over the hero's own step in full, through k, and closes part of the
        // remaining gap: a gap of 360 shrinks by 7 pixels a tick. Without the first part a running
        // hero would outrun the easing.
        x = C.x + dx * ease * kEaseX + (cam.mfLastHeroX - hero.x) * k;
        moveDue = true;
    }
    cam.mfLastHeroX = hero.x;

    const float dy = T.y - C.y;
    // Up and down there are three cases. A gap above 150 is cut to 150 at once, even in a jump. A
    // smaller one is eased on the ground, 10 pixels for a gap of 120. In a jump the height is left
    // alone, so the view does not bob with each hop.
    if (std::fabs(dy) > kMaxLagY) {
        setPosition(x, dy > 0.f ? T.y - kMaxLagY : T.y + kMaxLagY);
    } else if (dy != 0.f && !jumping) {
        setPosition(x, C.y + dy * ease * kEaseY);
    } else if (moveDue) {
        setPosition(x, C.y);
    }

    if (cam.mfShakeTime > 0.f) {
        // The last tick's offset is taken off before the new one is added, so the shake swings
        // around the camera's path instead of adding up into a drift.
        qe::Vec2 p = getPosition() - cam.mLastShake;
        // The rate is 1 / duration, so the strength falls evenly from the full magnitude to 0: a
        // shake of 10 pixels with half its time left has a strength of 5.
        const float a = cam.mfShakeRate * cam.mfShakeTime * cam.mfShakeMagnitude;
        const float r = 2.f * float(qe::Random::next()) / 2147483648.f - 1.f;
        cam.mLastShake = {a * std::sin(r), a * std::cos(r) * kShakeStretchY};
        p += cam.mLastShake;
        setPosition(p);
        cam.mfShakeTime -= kStep;
    }
    // After the last setPosition of the tick, as the parallax layers take their places from this
    // layer's position.
    if (mpParallaxNode) mpParallaxNode->updatePositions();
}

void CGameLayer::DoShakeCamera(float magnitude, float duration)
{
    if (duration <= 0.f) return;
    const SLevelCamera& cam = mCamera;
    // A running shake is replaced only by one at least as strong as what is left of it. If 10
    // pixels have faded to 6, a new shake of 5 is ignored and one of 8 takes over.
    if (cam.mfShakeTime > 0.f && cam.mfShakeRate * cam.mfShakeTime * cam.mfShakeMagnitude > magnitude) return;
    mCamera.mfShakeMagnitude = magnitude;
    // The early return for a duration of 0 or less protects this division.
    mCamera.mfShakeRate = 1.f / duration;
    mCamera.mfShakeTime = duration;
}

// ---------------------------------------------------------------- contacts

void CGameLayer::BeginContact(b2Contact* contact) { CCollObject::RouteContact(contact, CONTACT_BEGIN); }

// May also come outside a step, when a body with open contacts is destroyed or disabled, so the
// objects reached must still be valid at that moment.
void CGameLayer::EndContact(b2Contact* contact) { CCollObject::RouteContact(contact, CONTACT_END); }

// Runs for a touching pair before Box2D solves it, in each step, and is the place where a contact
// can be switched off for that step. The world is locked here, so no body may be created or
// destroyed.
void CGameLayer::PreSolve(b2Contact* contact, const b2Manifold*)
{
    CCollObject::RouteContact(contact, CONTACT_PRESOLVE);
}

// Sums up the positions and speeds of the enabled bodies and the state of the actors, so two runs
// can be compared by one text. Bodies are taken in the world's list order, so the same things
// created in another order give another hash.
std::string CGameLayer::StateHash() const
{
    Fnv fnv;
    if (mpWorld) {
        for (const b2Body* body = mpWorld->GetBodyList(); body; body = body->GetNext()) {
            if (!body->IsEnabled()) continue;
            fnv.Add(body->GetPosition().x);
            fnv.Add(body->GetPosition().y);
            fnv.Add(body->GetLinearVelocity().x);
            fnv.Add(body->GetLinearVelocity().y);
        }
    }
    HashActors(fnv.h);
    // 16 hex digits, padded with zeros, and the closing null.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(fnv.h));
    return text;
}

// ---------------------------------------------------------------- the actors

namespace {
// The hero of the account, whether or not he is in this layer. He outlives the levels, so code
// that ends or leaves a level uses this, and code that plays it uses GetHero.
CActionPlayer* AccountHero() { return g_pGameinfo ? g_pGameinfo->mUserInfo.mpHero : nullptr; }
} // namespace

// Null while the hero is attached to another layer or to none. During a change of level this keeps
// the old layer from moving a hero who has already gone on.
CActionPlayer* CGameLayer::GetHero() const
{
    CActionPlayer* hero = AccountHero();
    return hero && hero->mpLayer == this ? hero : nullptr;
}

// Attached first and placed second, as for a spawned monster.
void CGameLayer::AttachHero()
{
    CActionPlayer* hero = AccountHero();
    if (!hero) return;
    hero->Attach(this, 1);
    hero->SetPos(mStartPoint);
    mpHeroObject = hero;
}

void CGameLayer::DetachHero()
{
    if (CActionPlayer* hero = GetHero()) hero->Detach();
    mpHeroObject = nullptr;
}

void CGameLayer::PlaceHero(const qe::Vec2& point)
{
    if (CActionPlayer* hero = GetHero()) hero->SetPos(point);
}

// Works on the account's hero even if he is not attached here. Bullets are cancelled only on the
// way home.
void CGameLayer::ReviveHero(bool cancelBullets)
{
    CActionPlayer* hero = AccountHero();
    if (!hero) return;
    hero->Revival();
    if (cancelBullets) hero->CancelBullet();
}

void CGameLayer::TickHero(float dt)
{
    CActionPlayer* hero = GetHero();
    if (!hero) return;
    hero->Tick(dt);
    // Asked for again on each tick while the button is held, after the hero's own tick, so the
    // attack goes on as soon as his state lets it.
    if (mbAttackHeld) CFSM_MoveAttack(hero).Attach();
}

void CGameLayer::TickMonsters(float dt)
{
    // An index: a monster's tick may spawn or remove others.
    for (size_t i = 0; i < mvMonsters.size(); ++i) mvMonsters[i]->Tick(dt);
    // The HUD shows the section's living boss, if there is one.
    if (!g_pGameinfo || !g_pGameinfo->mpUIGameLayer) return;
    // Stays null when no boss lives, and the null is passed on so that the HUD learns that too. A
    // boss fighting on the hero's side is not shown.
    const CMonster* boss = nullptr;
    for (CActionPlayer* m : mvMonsters)
        if (m->IsBoss() && m->IsLiving() && m->mnCobyType == COBY_MONSTER) {
            // The cast holds because the list is filled by SpawnMonster alone, which puts in
            // nothing but CMonster objects.
            boss = static_cast<const CMonster*>(m);
            break;
        }
    g_pGameinfo->mpUIGameLayer->ShowBoss(boss);
}

// Gives up one reference, so the caller must drop its own pointer, as Teardown does by clearing
// the list.
void CGameLayer::ReleaseActor(CActionPlayer* actor)
{
    if (!actor) return;
    // Off its body first: the world must not keep a pointer to a released actor.
    if (actor->mpLayer == this) actor->Detach();
    actor->release();
}

void CGameLayer::ClearEffects()
{
    CPinball::SettleFlights();
    CCEffect::ClearAll();
}

void CGameLayer::UpdateShowTime()
{
    if (g_pGameinfo) g_pGameinfo->UpdateShowTime();
}

void CGameLayer::SubmitHeroBullets()
{
    if (CActionPlayer* hero = AccountHero()) hero->SubmitBullet();
}

// Carries on from the hash passed in. The hero comes first and the monsters follow in the order of
// the list, each with position, health, state flag and jump phase; an actor without a state counts
// as 0.
void CGameLayer::HashActors(uint64_t& hash) const
{
    Fnv fnv;
    fnv.h = hash;
    auto add = [&fnv](const CActionPlayer* actor) {
        const qe::Vec2 p = actor->GetPos();
        fnv.Add(p.x);
        fnv.Add(p.y);
        fnv.Add(actor->mfHp);
        const int state = actor->mpState ? actor->mpState->GetFlag() : 0;
        fnv.Add(&state, sizeof state);
        fnv.Add(&actor->mnJumpPhase, sizeof actor->mnJumpPhase);
    };
    if (CActionPlayer* hero = GetHero()) add(hero);
    for (const CActionPlayer* monster : mvMonsters) add(monster);
    hash = fnv.h;
}

// Without a hero the health reads as 1 of 1, which is full and keeps later ratios away from a
// division by 0.
void CGameLayer::HeroHealth(double& hp, double& hpMax) const
{
    if (CActionPlayer* hero = AccountHero()) {
        hp = hero->mfHp;
        hpMax = hero->mfHpMax;
        return;
    }
    hp = hpMax = 1.0;
}

bool CGameLayer::HeroView(qe::Vec2& position, bool& facingRight, bool& jumping) const
{
    CActionPlayer* hero = GetHero();
    if (!hero || !hero->mpSkeleton) return false;
    position = hero->mpSkeleton->getPosition();
    // The skeleton is mirrored to turn round, so the sign of its horizontal scale tells the
    // direction.
    facingRight = hero->mpSkeleton->getScaleX() > 0.f;
    jumping = hero->mnJumpPhase != 0;
    return true;
}

void CGameLayer::TraceHero(float)
{
    auto* hero = dynamic_cast<CHeroNew*>(GetHero());
    if (!hero || !hero->mpSkeleton) return;
    const int drawn = hero->IsDrawn() ? 1 : 0;
    // Written when the hero appears or disappears, and otherwise every 30th frame, about twice a
    // second at 60 frames.
    if (drawn == mnHeroDrawn && qe::Director::getInstance()->getTotalFrames() % 30 != 0) return;
    mnHeroDrawn = drawn;
    const qe::Vec2 at = hero->GetPos();
    const qe::Vec2 screen = (mpActorLayer ? mpActorLayer : this)->convertToWorldSpace(at);
    Json::Value event(Json::objectValue);
    event["event"] = "hero";
    event["x"] = int(std::lround(at.x));
    event["y"] = int(std::lround(at.y));
    event["sx"] = int(std::lround(screen.x));
    event["sy"] = int(std::lround(screen.y));
    event["hp"] = int(std::lround(std::fmax(hero->mfHp, 0.f)));
    event["visible"] = drawn == 1;
    event["section"] = SectionNumber();
    event["paused"] = mbPaused;
    qe::Trace::write(event);
}

// TickClock calls this when the time passes 0, after which its own test keeps it from calling
// again.
void CGameLayer::HeroOutOfTime()
{
    if (CActionPlayer* hero = GetHero()) {
        // The died state ends in RemoveActor, which ends the level.
        const bool living = hero->IsLiving();
        CFSM_Died(hero, 0, hero->GetPos()).Attach();
        // The cause is noted only if this call took the hero's life. If he was already dying of a
        // fall, or the state did not take hold, the earlier cause stands.
        if (living && !hero->IsLiving()) mnFailCause = FAIL_TIME;
        return;
    }
    // Without a hero there is no died state to lead to RemoveActor, so the event and the end come
    // straight from here.
    mnFailCause = FAIL_TIME;
    Json::Value event(Json::objectValue);
    event["event"] = "hero_died";
    qe::Trace::write(event);
    EndGame(false);
}

// Used by the map's build and by later waves. The record stays the caller's and must live as long
// as the monster. A monster that cannot be made is logged and skipped, and the level goes on
// without it.
CActionPlayer* CGameLayer::SpawnMonster(const SpawnInfo* record)
{
    if (!record) return nullptr;
    std::string why;
    CMonster* monster = CMonster::create(record, why);
    if (!monster) {
        qe::log("a monster cannot be spawned: %s", why.c_str());
        return nullptr;
    }
    // An ally joins the hero's side before it takes its body: its group is the hero's.
    if (record->mnAlly) monster->mnCobyType = COBY_HERO;
    mvMonsters.push_back(monster); // the list holds create's reference
    monster->Attach(this, 1);
    // Place and side are set before the conditions start, so those begin from the monster's final
    // state.
    monster->SetPos(record->mPos);
    monster->StartConditions();
    if (mbPaused) HoldActorNodes(); // a wave let go in the tick that paused
    Json::Value event(Json::objectValue);
    event["event"] = "monster_spawn";
    event["x"] = record->mPos.x;
    event["y"] = record->mPos.y;
    event["ally"] = record->mnAlly != 0;
    qe::Trace::write(event);
    return monster;
}

// Where a death ends for each kind of actor: the hero fails the level and stays attached for a
// possible revival, while a monster leaves the list.
void CGameLayer::RemoveActor(CActionPlayer* actor)
{
    if (!actor) return;
    // Only the hero's death fails the level; an ally leaves like any monster.
    if (actor == AccountHero()) {
        Json::Value event(Json::objectValue);
        event["event"] = "hero_died";
        qe::Trace::write(event);
        EndGame(false);
        return;
    }
    auto it = std::find(mvMonsters.begin(), mvMonsters.end(), actor);
    // An actor that is not in the list has been removed already, and a second release would free
    // it too early.
    if (it == mvMonsters.end()) return;
    mvMonsters.erase(it);
    // The call may come from inside the monster's own tick, so it has to stay alive until that has
    // returned.
    actor->autorelease(); // the list's reference goes at the end of the frame
}

// Kills whatever actor touched a deadly place; respawn is handed to the died state. Objects that
// are not actors, and actors already dying, are passed over, so repeated contacts do not start the
// death anew.
void CGameLayer::ActorDied(CCollObject* actor, const qe::Vec2& respawn)
{
    auto* a = dynamic_cast<CActionPlayer*>(actor);
    if (!a || !a->IsLiving()) return;
    CFSM_Died(a, 0, respawn).Attach();
    // Checked again after the state was set, because only a death that took hold may be blamed on
    // the fall.
    if (a == AccountHero() && !a->IsLiving()) mnFailCause = FAIL_FALL;
}

// Touching a floor from the side or from below changes nothing. A landing marks the actor as
// standing and, if a jump is running, ends it.
void CGameLayer::ActorLanded(CCollObject* actor, bool fromAbove)
{
    auto* a = dynamic_cast<CActionPlayer*>(actor);
    if (!a || !fromAbove) return;
    a->mbOnGround = true;
    if (a->mnJumpPhase > 0) CFSM_Jump(a).Detach();
}

// Stepping off an edge and jumping both end here. The jump phase is not touched, so walking off a
// ledge does not count as a jump.
void CGameLayer::ActorLeftGround(CCollObject* actor)
{
    if (auto* a = dynamic_cast<CActionPlayer*>(actor)) a->mbOnGround = false;
}
