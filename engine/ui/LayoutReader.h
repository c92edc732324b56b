#pragma once

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/scene/Node.h"
#include "engine/ui/ControlEvent.h"
#include "engine/ui/LayoutDocument.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace qe {

class AnimationManager;
class LayoutReader;

// Makes the node for a custom class named in a layout.
class NodeLoader : public Ref {
public:
    virtual Node* createNode(Node* parent, LayoutReader* reader) = 0;
};

// A loader for a class with a static create().
template <class T>
class NodeLoaderFor : public NodeLoader {
public:
    static NodeLoaderFor* loader() { return static_cast<NodeLoaderFor*>((new NodeLoaderFor())->autorelease()); }
    Node* createNode(Node*, LayoutReader*) override { return T::create(); }
};

// Loaders by class name. The default library is shared by readers made without one.
class NodeLoaderLibrary : public Ref {
public:
    static NodeLoaderLibrary* create()
    {
        return static_cast<NodeLoaderLibrary*>((new NodeLoaderLibrary())->autorelease());
    }
    static NodeLoaderLibrary* getDefault();
    ~NodeLoaderLibrary() override;
    void registerNodeLoader(const std::string& className, NodeLoader* loader);
    void unregisterNodeLoader(const std::string& className);
    NodeLoader* getNodeLoader(const std::string& className) const;

private:
    std::map<std::string, NodeLoader*> loaders_;
};

// Implemented by layout-backed classes (and by readers' helpers) to take bound members.
class LayoutMemberAssigner {
public:
    virtual ~LayoutMemberAssigner() = default;
    // True when the member was taken.
    virtual bool onAssignMember(Ref* target, const std::string& memberName, Node* node) = 0;
};

// Resolves the selector names of buttons to handlers of the target.
class LayoutSelectorResolver {
public:
    virtual ~LayoutSelectorResolver() = default;
    virtual ControlFn onResolveControlSelector(Ref* target, const std::string& selectorName) = 0;
};

// Told once a node of a custom class and everything under it is built and bound.
class LayoutNodeLoadedListener {
public:
    virtual ~LayoutNodeLoadedListener() = default;
    virtual void onNodeLoaded(Node* node, NodeLoader* loader) = 0;
};

// For onAssignMember: binds `node` to `field` when `memberName` is `wanted`. A node of
// another kind is reported through the assertion log and leaves the field alone; the
// member still counts as taken.
template <class T>
bool bindLayoutMember(const std::string& memberName, const char* wanted, Node* node, T*& field, const char* kind)
{
    if (memberName != wanted) return false;
    T* typed = dynamic_cast<T*>(node);
    if (!typed) {
        assertLog("layout member \"%s\" is a %s, not a %s", wanted, node ? node->getTraceName() : "null", kind);
        return true;
    }
    field = typed;
    return true;
}

// Builds node trees from layout files. A file name without ".ccbi" gets it appended;
// resources the layout names are looked up under the root path first, then as given.
// Parsed files are kept, so a file is read and checked once per process.
class LayoutReader : public Ref {
public:
    static LayoutReader* create(NodeLoaderLibrary* library = nullptr, LayoutMemberAssigner* assigner = nullptr,
                                LayoutSelectorResolver* resolver = nullptr,
                                LayoutNodeLoadedListener* listener = nullptr);
    ~LayoutReader() override;

    void setRootPath(const std::string& path) { rootPath_ = path; }
    const std::string& getRootPath() const { return rootPath_; }

    // The root node (autoreleased), or nullptr with the fault in getLastError() and the log.
    Node* readNodeGraphFromFile(const std::string& file, Ref* owner = nullptr);
    Node* readNodeGraphFromDocument(std::shared_ptr<const LayoutDocument> document, Ref* owner = nullptr);
    // The manager of the last layout read (it lives with that layout's root node).
    AnimationManager* getAnimationManager() const { return manager_.get(); }
    const std::string& getLastError() const { return error_; }
    NodeLoaderLibrary* getNodeLoaderLibrary() const { return library_.get(); }
    Ref* getOwner() const { return owner_; }

    static std::string layoutFileName(const std::string& file);
    // Parsed (cached) document of a layout file, or nullptr with `error`.
    static std::shared_ptr<const LayoutDocument> loadDocument(const std::string& file, std::string& error);
    static void purgeDocumentCache();

    // How a particle node is made; by default a ParticleSystem from the file. An empty
    // factory puts the default back.
    using ParticleFactory = std::function<Node*(const std::string& fullPath, std::string& error)>;
    static void setParticleFactory(ParticleFactory factory);

private:
    struct Context;
    Node* build(const LayoutNodeDesc& desc, Node* parent, Context& ctx);
    Node* createForKind(const LayoutNodeDesc& desc, Node* parent, Context& ctx);
    std::string resolve(const std::string& file) const;
    bool fail(const std::string& message);
    void bind(const LayoutNodeDesc& desc, Node* node, Context& ctx);
    static void fillScreen(Node* node, const LayoutNodeDesc& desc);

    RefPtr<NodeLoaderLibrary> library_;
    LayoutMemberAssigner* assigner_ = nullptr;
    LayoutSelectorResolver* resolver_ = nullptr;
    LayoutNodeLoadedListener* listener_ = nullptr;
    std::string rootPath_;
    RefPtr<AnimationManager> manager_;
    Ref* owner_ = nullptr;
    std::string error_;
    int depth_ = 0;
};

} // namespace qe
