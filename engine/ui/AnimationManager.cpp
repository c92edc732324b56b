#include "engine/ui/AnimationManager.h"

#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scheduler.h"

#include <cmath>

namespace qe {

// Held by the layout root as its user object: when the root dies, so does this, and
// the manager learns that its nodes are gone.
class LayoutRootAnchor : public Ref {
public:
    explicit LayoutRootAnchor(AnimationManager* manager) : manager_(manager) {}
    ~LayoutRootAnchor() override
    {
        if (manager_) manager_->rootDestroyed();
    }
    // The manager has moved to another root: this one's end no longer concerns it. Our
    // reference goes to the pool, so a caller in the middle of using it keeps it.
    void forget()
    {
        if (!manager_) return;
        manager_->retain();
        manager_->autorelease();
        manager_.reset();
    }

private:
    RefPtr<AnimationManager> manager_;
};

namespace {
const std::string kEmpty;
}

AnimationManager* AnimationManager::create(std::shared_ptr<const LayoutDocument> document)
{
    return makeAutoreleased<AnimationManager>(std::move(document));
}

bool AnimationManager::init(std::shared_ptr<const LayoutDocument> document)
{
    if (!document) return false;
    document_ = std::move(document);
    bound_.resize(document_->timelines.size());
    for (size_t i = 0; i < document_->timelines.size(); ++i)
        bound_[i].assign(document_->timelines[i].tracks.size(), -1);
    return true;
}

AnimationManager::~AnimationManager()
{
    setScheduled(false);
    rootDestroyed();
    for (Node* n : nodes_)
        if (n) n->release();
}

void AnimationManager::bindNode(const std::string& id, Node* node)
{
    if (id.empty() || !node) return;
    int index = -1;
    for (size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i] == id) index = int(i);
    if (index < 0) {
        ids_.push_back(id);
        nodes_.push_back(nullptr);
        index = int(ids_.size()) - 1;
    }
    if (nodes_[size_t(index)] && nodes_[size_t(index)] != layoutRoot_) nodes_[size_t(index)]->release();
    nodes_[size_t(index)] = node;
    if (node != layoutRoot_) node->retain();
    for (size_t t = 0; t < document_->timelines.size(); ++t) {
        const auto& tracks = document_->timelines[t].tracks;
        for (size_t k = 0; k < tracks.size(); ++k)
            if (tracks[k].node == id) bound_[t][k] = index;
    }
}

void AnimationManager::setRootNode(Node* root)
{
    if (root == root_) return;
    if (layoutRoot_ && root != layoutRoot_) {
        // The layout's nodes now live elsewhere and the layout root may go: from here on
        // this manager keeps what it animates (the old root too, if a timeline names it).
        for (Node* n : nodes_)
            if (n == layoutRoot_) n->retain();
        if (auto* anchor = dynamic_cast<LayoutRootAnchor*>(layoutRoot_->getUserObject())) anchor->forget();
        layoutRoot_ = nullptr;
    }
    heldRoot_.reset(root);
    root_ = root;
}

void AnimationManager::attachToRoot(Node* root)
{
    root_ = layoutRoot_ = root;
    // The root itself is not retained here (it holds us); undo a retain taken before.
    for (Node*& n : nodes_)
        if (n == root) n->release();
    auto* anchor = new LayoutRootAnchor(this);
    root->setUserObject(anchor);
    anchor->release();
}

void AnimationManager::rootDestroyed()
{
    stop();
    // The other nodes are ours until we go: whoever still holds us may give them a new root.
    for (Node*& n : nodes_)
        if (n && n == layoutRoot_) n = nullptr;
    root_ = layoutRoot_ = nullptr;
    heldRoot_.reset();
}

bool AnimationManager::hasTimeline(const std::string& name) const { return document_->findTimeline(name) >= 0; }

float AnimationManager::getTimelineLength(const std::string& name) const
{
    int i = document_->findTimeline(name);
    return i < 0 ? 0.f : document_->timelines[size_t(i)].length;
}

bool AnimationManager::runTimeline(const std::string& name)
{
    int index = document_->findTimeline(name);
    if (index < 0) {
        assertLog("layout %s has no timeline \"%s\"", document_->file.c_str(), name.c_str());
        return false;
    }
    start(index);
    return true;
}

void AnimationManager::start(int index)
{
    running_ = index;
    elapsed_ = 0.0;
    apply(index, 0.f);
    setScheduled(true);
}

bool AnimationManager::showEndPose(const std::string& name)
{
    int index = document_->findTimeline(name);
    if (index < 0) {
        assertLog("layout %s has no timeline \"%s\"", document_->file.c_str(), name.c_str());
        return false;
    }
    stop();
    apply(index, document_->timelines[size_t(index)].length);
    return true;
}

void AnimationManager::stop()
{
    running_ = -1;
    elapsed_ = 0.0;
    setScheduled(false);
}

const std::string& AnimationManager::getRunningTimeline() const
{
    return running_ < 0 ? kEmpty : document_->timelines[size_t(running_)].name;
}

void AnimationManager::setCompletedCallback(Ref* target, CallFn fn)
{
    callback_ = nullptr;
    callbackTarget_ = target;
    callbackFn_ = fn;
}

void AnimationManager::setCompletedCallback(std::function<void()> fn)
{
    callbackTarget_ = nullptr;
    callbackFn_ = nullptr;
    callback_ = std::move(fn);
}

void AnimationManager::clearCompletedCallback()
{
    callbackTarget_ = nullptr;
    callbackFn_ = nullptr;
    callback_ = nullptr;
}

void AnimationManager::apply(int index, float t)
{
    const LayoutTimeline& timeline = document_->timelines[size_t(index)];
    float v[3];
    for (size_t k = 0; k < timeline.tracks.size(); ++k) {
        int bound = bound_[size_t(index)][k];
        if (bound < 0) continue;
        Node* node = nodes_[size_t(bound)];
        if (!node) continue;
        const LayoutTrack& track = timeline.tracks[k];
        sampleTrack(track, t, v);
        switch (track.property) {
        case LayoutProperty::Position: node->setPosition(v[0], v[1]); break;
        case LayoutProperty::Scale: node->setScale(v[0], v[1]); break;
        case LayoutProperty::Rotation: node->setRotation(v[0]); break;
        case LayoutProperty::Opacity: node->setOpacity(uint8_t(clampf(std::round(v[0]), 0.f, 255.f))); break;
        case LayoutProperty::Visible: node->setVisible(v[0] >= 0.5f); break;
        case LayoutProperty::Color:
            node->setColor({uint8_t(clampf(std::round(v[0]), 0.f, 255.f)),
                            uint8_t(clampf(std::round(v[1]), 0.f, 255.f)),
                            uint8_t(clampf(std::round(v[2]), 0.f, 255.f))});
            break;
        }
    }
}

void AnimationManager::update(float dt)
{
    if (running_ < 0) return;
    if (root_ && root_->isPaused()) return;
    const LayoutTimeline& timeline = document_->timelines[size_t(running_)];
    elapsed_ += dt;
    if (elapsed_ + 1e-6 < timeline.length) {
        apply(running_, float(elapsed_));
        return;
    }
    apply(running_, timeline.length);
    lastCompleted_ = timeline.name;
    // The chain starts before the callback so that a callback may still run another.
    int next = timeline.next.empty() ? -1 : document_->findTimeline(timeline.next);
    if (next >= 0)
        start(next);
    else
        stop();

    RefPtr<Ref> keep(this); // a callback may drop the last other reference
    if (callback_) {
        auto fn = callback_;
        fn();
    } else if (callbackTarget_ && callbackFn_) {
        (callbackTarget_->*callbackFn_)();
    }
}

void AnimationManager::setScheduled(bool on)
{
    // Asked of the scheduler, not remembered: the director may drop every schedule.
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    bool scheduled = scheduler->isUpdateScheduled(this);
    if (on && !scheduled) scheduler->scheduleUpdate(this, 0, false, [this](float dt) { update(dt); });
    if (!on && scheduled) scheduler->unscheduleUpdate(this);
}

} // namespace qe
