#pragma once

#include "engine/base/Ref.h"
#include "engine/ui/LayoutDocument.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qe {

class Node;

// Plays the named timelines of one layout on the nodes built from it. One timeline
// runs at a time: running another replaces it (the replaced one does not complete).
// When a timeline reaches its length its last values are applied, it becomes the last
// completed timeline, its chained timeline (if any) starts, and then the completion
// callback is called, once per run. Properties a timeline does not animate keep
// whatever value they have.
//
// The manager lives with the layout's root node (the root keeps it); it keeps the other
// animated nodes alive itself. Timelines advance with the director's scheduler and hold
// still while the root node is paused.
class AnimationManager : public Ref {
public:
    static AnimationManager* create(std::shared_ptr<const LayoutDocument> document);
    bool init(std::shared_ptr<const LayoutDocument> document);
    ~AnimationManager() override;

    // Called by the reader as it builds: the node made for a description id.
    void bindNode(const std::string& id, Node* node);
    // The node the timelines belong to (their pause follows it). Setting it does not change
    // which nodes animate; a root other than the layout's is kept, and the layout root
    // may then go without stopping the timelines.
    Node* getRootNode() const { return root_; }
    void setRootNode(Node* root);
    // Ties this manager's life to the layout root (the root holds it through its user object).
    void attachToRoot(Node* root);

    bool hasTimeline(const std::string& name) const;
    float getTimelineLength(const std::string& name) const;
    // Unknown names are reported through the assertion log and change nothing.
    bool runTimeline(const std::string& name);
    // Stops what runs and puts the nodes in the timeline's last values at once: nothing
    // plays, completes or chains (a layout that must start as a timeline leaves it).
    bool showEndPose(const std::string& name);
    void stop();
    bool isRunning() const { return running_ >= 0; }
    // "" while nothing runs.
    const std::string& getRunningTimeline() const;
    const std::string& getLastCompletedTimeline() const { return lastCompleted_; }
    double getElapsed() const { return elapsed_; }

    void setCompletedCallback(Ref* target, CallFn fn);
    void setCompletedCallback(std::function<void()> fn);
    void clearCompletedCallback();

    // One step of the running timeline (the scheduler calls it every frame).
    void update(float dt);
    const LayoutDocument& getDocument() const { return *document_; }

private:
    friend class LayoutRootAnchor;
    void rootDestroyed();
    void start(int index);
    void apply(int index, float t);
    void setScheduled(bool on);

    std::shared_ptr<const LayoutDocument> document_;
    std::vector<std::string> ids_;
    std::vector<Node*> nodes_;            // by id index; root not retained, others retained
    std::vector<std::vector<int>> bound_; // per timeline, per track: index into nodes_ (-1 unbound)
    Node* root_ = nullptr;
    Node* layoutRoot_ = nullptr;
    RefPtr<Node> heldRoot_; // a root set after the layout's
    int running_ = -1;
    double elapsed_ = 0.0;
    std::string lastCompleted_;
    Ref* callbackTarget_ = nullptr;
    CallFn callbackFn_ = nullptr;
    std::function<void()> callback_;
};

} // namespace qe
