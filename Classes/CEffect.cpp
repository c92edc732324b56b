#include "CEffect.h"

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
    } else {
        if (gsRefused.find(std::string_view(file)) != gsRefused.end()) return nullptr;
        std::string name = file;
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
        effect = new CCEffect();
        effect->mstrName = name;
        effect->mpNode = node;
        effect->mpAnimMgr = manager;
        if (parent) parent->addChild(node, 6);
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
    gvSpareNodes.clear();
    gsRefused.clear();
    std::vector<CCEffect*> playing;
    playing.swap(gvPlayingOnce);
    for (CCEffect* effect : playing) {
        effect->mbListed = false;
        effect->release();
    }
}
