#include "CEffect.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "engine/particles/ParticleSystem.h"
#include "engine/scene/Node.h"
#include "engine/ui/AnimationManager.h"
#include "engine/ui/LayoutReader.h"

std::multimap<std::string, CCEffect*, std::less<>> CCEffect::mmEffects;

namespace {
// A string made once: the name is too long to be built on every start without allocating.
const std::string& DefaultTimeline()
{
    static const std::string name("Default Timeline");
    return name;
}
std::vector<std::multimap<std::string, CCEffect*, std::less<>>::node_type> gvSpareNodes;
// Effects started once and held by nobody: released with the cache if still playing.
std::vector<CCEffect*> gvPlayingOnce;
// Files that could not be built, until the cache is cleared (the level closes). Asked for
// on every shot, each would be read (and its refusal logged) again every time.
std::set<std::string, std::less<>> gsRefused;
// Copies built ahead and never started: parentless, their particles off the scheduler (a
// particle system draws from the game's one generator as it emits, and the order of
// the updates decides who draws what), until a caller takes one.
std::multimap<std::string, CCEffect*, std::less<>> gmReady;
// Copies of each file built since the cache was last cleared, and the most a level built.
std::map<std::string, int, std::less<>> gmBuilt;
std::map<std::string, int, std::less<>> gmMost;

// An empty place in the cache with room for the longest name likely, so that naming it
// for another file does not allocate.
std::multimap<std::string, CCEffect*, std::less<>>::node_type SpareNode(const std::string& name)
{
    std::multimap<std::string, CCEffect*, std::less<>> scratch;
    std::string key;
    key.reserve(std::max<size_t>(name.size(), 96));
    key.assign(name);
    scratch.emplace(std::move(key), nullptr);
    return scratch.extract(scratch.begin());
}

// Turns the updates of the particle systems in a copy off (parked ahead) or on again (taken),
// in the order a build schedules them.
void SetParticlesRunning(qe::Node* node, bool running)
{
    if (dynamic_cast<qe::ParticleSystem*>(node)) {
        if (running)
            node->scheduleUpdate();
        else
            node->unscheduleUpdate();
    }
    for (qe::Node* child : node->getChildren()) SetParticlesRunning(child, running);
}
} // namespace

CCEffect::~CCEffect()
{
    Unlist();
    if (mpAnimMgr) {
        mpAnimMgr->clearCompletedCallback();
        mpAnimMgr->release();
    }
    if (mpNode) {
        mpNode->removeFromParentAndCleanup(true);
        mpNode->release();
    }
}

qe::Node* CCEffect::GetChildByTag(int tag) { return mpNode ? mpNode->getChildByTag(tag) : nullptr; }

CCEffect* CCEffect::Build(const std::string& name)
{
    if (gsRefused.find(name) != gsRefused.end()) return nullptr;
    qe::Node* node = nullptr;
    qe::AnimationManager* manager = nullptr;
    if (name.find(".plist") != std::string::npos) {
        qe::ParticleSystem* particles = qe::ParticleSystem::create(name);
        if (!particles) {
            gsRefused.insert(name);
            return nullptr;
        }
        particles->setPositionType(qe::ParticleSystem::PositionType::Relative);
        particles->setAutoRemoveOnFinish(false);
        node = particles;
    } else {
        qe::LayoutReader* reader = qe::LayoutReader::create();
        size_t slash = name.rfind('/');
        reader->setRootPath(slash == std::string::npos ? std::string() : name.substr(0, slash + 1));
        node = reader->readNodeGraphFromFile(name);
        // The reader has logged the file and the fault.
        if (!node) {
            gsRefused.insert(name);
            return nullptr;
        }
        manager = reader->getAnimationManager();
        if (manager) {
            manager->retain();
            // A layout plays its default timeline on load; an effect waits for its start.
            manager->stop();
        }
    }
    node->setVisible(false);
    // Held as well as parented: a cached effect must not dangle when its parent goes
    // before the cache is cleared.
    node->retain();
    auto* effect = new CCEffect();
    effect->mstrName = name;
    effect->mpNode = node;
    effect->mpAnimMgr = manager;
    ++gmBuilt[name];
    // Its own place in the cache, made now: parking it later allocates nothing.
    gvSpareNodes.push_back(SpareNode(name));
    return effect;
}

CCEffect* CCEffect::LoadFile(const char* file, qe::Node* parent)
{
    if (!file) return nullptr;
    CCEffect* effect = nullptr;
    auto it = mmEffects.find(file);
    if (it != mmEffects.end()) {
        effect = it->second;
        gvSpareNodes.push_back(mmEffects.extract(it));
        // A copy whose layer went while it played comes back without a parent: the new
        // caller's node takes it in, or it would play where nothing is drawn.
        if (!effect->mpNode->getParent() && parent) parent->addChild(effect->mpNode, 6);
    } else if ((it = gmReady.find(file)) != gmReady.end()) {
        effect = it->second;
        gvSpareNodes.push_back(gmReady.extract(it));
        SetParticlesRunning(effect->mpNode, true);
        if (parent) parent->addChild(effect->mpNode, 6);
    } else {
        // A refused file asked for again (on every shot) is turned away before its name is copied.
        if (gsRefused.find(std::string_view(file)) != gsRefused.end()) return nullptr;
        effect = Build(file);
        if (!effect) return nullptr;
        if (parent) parent->addChild(effect->mpNode, 6);
    }
    effect->mpNode->setScale(1.f);
    effect->mpNode->setScaleX(1.f);
    effect->mpNode->setRotation(0.f);
    return effect;
}

void CCEffect::StartAtPos(const qe::Vec2& pos, bool loop)
{
    mpNode->setPosition(pos);
    if (mpNode->isVisible()) return;
    if (mpAnimMgr) {
        mpAnimMgr->setCompletedCallback(this,
                                        loop ? qe::callFn(&CCEffect::OnResetSystem) : qe::callFn(&CCEffect::Reclaim));
        mpAnimMgr->runTimeline(DefaultTimeline());
        if (!loop && !mbListed) {
            gvPlayingOnce.push_back(this);
            mbListed = true;
        }
    } else {
        static_cast<qe::ParticleSystem*>(mpNode)->resetSystem();
    }
    mpNode->setVisible(true);
}

void CCEffect::StopAnim(bool toCache)
{
    Unlist();
    if (!mpNode->isVisible()) return;
    mpNode->setVisible(false);
    if (mpAnimMgr) mpAnimMgr->clearCompletedCallback();
    if (!toCache) return;
    if (gvSpareNodes.empty()) {
        mmEffects.emplace(mstrName, this);
    } else {
        auto node = std::move(gvSpareNodes.back());
        gvSpareNodes.pop_back();
        node.key() = mstrName;
        node.mapped() = this;
        mmEffects.insert(std::move(node));
    }
}

void CCEffect::Reclaim() { StopAnim(true); }

void CCEffect::Hold() { Unlist(); }

void CCEffect::Unlist()
{
    if (!mbListed) return;
    mbListed = false;
    for (size_t i = 0; i < gvPlayingOnce.size(); ++i) {
        if (gvPlayingOnce[i] != this) continue;
        gvPlayingOnce[i] = gvPlayingOnce.back();
        gvPlayingOnce.pop_back();
        return;
    }
}

void CCEffect::OnResetSystem()
{
    if (mpAnimMgr) mpAnimMgr->runTimeline(DefaultTimeline());
}

void CCEffect::ClearAll()
{
    // Releasing may run destructors that touch the cache; empty it first.
    std::multimap<std::string, CCEffect*, std::less<>> cached;
    cached.swap(mmEffects);
    for (auto& entry : cached) entry.second->release();
    std::multimap<std::string, CCEffect*, std::less<>> ready;
    ready.swap(gmReady);
    for (auto& entry : ready) entry.second->release();
    gvSpareNodes.clear();
    gsRefused.clear();
    for (const auto& [name, count] : gmBuilt) gmMost[name] = std::max(gmMost[name], count);
    gmBuilt.clear();
    std::vector<CCEffect*> playing;
    playing.swap(gvPlayingOnce);
    for (CCEffect* effect : playing) {
        effect->mbListed = false;
        effect->release();
    }
}

void CCEffect::Reserve(const std::vector<std::string>& files)
{
    for (const std::string& file : files) {
        auto most = gmMost.find(file);
        const int wanted = std::max(kReadyCopies, most == gmMost.end() ? 0 : most->second);
        auto built = gmBuilt.find(file);
        for (int have = built == gmBuilt.end() ? 0 : built->second; have < wanted; ++have) {
            CCEffect* effect = Build(file);
            if (!effect) break;
            SetParticlesRunning(effect->mpNode, false);
            auto node = SpareNode(file);
            node.mapped() = effect;
            gmReady.insert(std::move(node));
        }
    }
    // Every place in the cache may come back to the spares at once.
    gvSpareNodes.reserve(gvSpareNodes.size() + gmReady.size() + mmEffects.size());
}

int CCEffect::ReadyCount(const std::string& file) { return int(gmReady.count(file)); }
