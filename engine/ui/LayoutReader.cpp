/*
 * Turns a parsed layout into a live node tree. A read finds and parses the file through a cache
 * keyed by full path, then build() walks the descriptions depth first: createForKind() makes a
 * node, the common properties are set, the children are built and added, and bind() hands the node
 * to its member slot and selectors. A Context carries the document, its root node and its
 * animation manager through that recursion. A nested layout runs a second reader with its own
 * Context, one level deeper. The first failure is kept in error_, and null returns carry it up
 * until the whole read is given up.
 */
#include "engine/ui/LayoutReader.h"

#include "engine/base/FileUtils.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/scene/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/AnimationManager.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/LabelBMFont.h"
#include "engine/ui/Scale9Sprite.h"

#include <algorithm>
#include <unordered_map>

namespace qe {

namespace {

// The outermost reader has depth 0 and each nested one adds 1. A reader at depth 8 refuses to open
// another, so a chain holds at most nine documents and a layout that includes itself ends with an
// error, not endless recursion.
constexpr int kMaxLayoutNesting = 8;

// Keyed by the resolved full path, so two names that lead to the same file share one document. The
// documents are const because any number of trees may be built from one; a holder of the shared
// pointer keeps its document after a purge.
std::map<std::string, std::shared_ptr<const LayoutDocument>>& documentCache()
{
    static std::map<std::string, std::shared_ptr<const LayoutDocument>> cache;
    return cache;
}

// The engine's own particle systems unless someone installs another maker.
Node* makeParticleSystem(const std::string& fullPath, std::string& error)
{
    // Autorelease comes only after a successful init, so the failure path can delete the object
    // directly without the pool touching it later.
    auto* p = new ParticleSystem();
    if (!p->initWithFile(fullPath, error)) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

LayoutReader::ParticleFactory& particleFactory()
{
    static LayoutReader::ParticleFactory factory = &makeParticleSystem;
    return factory;
}

// These words appear in error messages only. The return after the switch covers a value outside
// the enum.
const char* kindName(LayoutKind k)
{
    switch (k) {
    case LayoutKind::Node: return "node";
    case LayoutKind::Layer: return "layer";
    case LayoutKind::ColorLayer: return "colorLayer";
    case LayoutKind::Sprite: return "sprite";
    case LayoutKind::Scale9Sprite: return "scale9Sprite";
    case LayoutKind::Label: return "label";
    case LayoutKind::BMFontLabel: return "bmFontLabel";
    case LayoutKind::Button: return "button";
    case LayoutKind::Particles: return "particles";
    case LayoutKind::Layout: return "layout";
    }
    return "node";
}

// Whether a node made by a custom loader can stand where the layout wants `kind`.
bool fitsKind(Node* node, LayoutKind kind)
{
    // The casts accept subclasses, so a custom class derived from Sprite passes for a sprite.
    // Node, Particles and Layout ask for nothing beyond Node and take whatever the loader made.
    switch (kind) {
    case LayoutKind::Node:
    case LayoutKind::Particles:
    case LayoutKind::Layout: return true;
    case LayoutKind::Layer: return dynamic_cast<Layer*>(node) != nullptr;
    case LayoutKind::ColorLayer: return dynamic_cast<LayerColor*>(node) != nullptr;
    case LayoutKind::Sprite: return dynamic_cast<Sprite*>(node) != nullptr;
    case LayoutKind::Scale9Sprite: return dynamic_cast<Scale9Sprite*>(node) != nullptr;
    case LayoutKind::Label: return dynamic_cast<Label*>(node) != nullptr;
    case LayoutKind::BMFontLabel: return dynamic_cast<LabelBMFont*>(node) != nullptr;
    case LayoutKind::Button: return dynamic_cast<ControlButton*>(node) != nullptr;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------- NodeLoaderLibrary

NodeLoaderLibrary* NodeLoaderLibrary::getDefault()
{
    static NodeLoaderLibrary* library = new NodeLoaderLibrary(); // lives for the process
    return library;
}

NodeLoaderLibrary::~NodeLoaderLibrary()
{
    // Gives back the one reference that registerNodeLoader took for each entry.
    for (auto& [name, loader] : loaders_) loader->release();
}

void NodeLoaderLibrary::registerNodeLoader(const std::string& className, NodeLoader* loader)
{
    if (!loader) return;
    // Retained before the old entry is released, so registering the same loader again under its
    // name is harmless: a loader held only here goes from 1 to 2 and back to 1, while the opposite
    // order would destroy it first.
    loader->retain();
    auto it = loaders_.find(className);
    if (it != loaders_.end()) {
        it->second->release();
        it->second = loader;
    } else {
        loaders_.emplace(className, loader);
    }
}

void NodeLoaderLibrary::unregisterNodeLoader(const std::string& className)
{
    auto it = loaders_.find(className);
    if (it == loaders_.end()) return;
    it->second->release();
    loaders_.erase(it);
}

NodeLoader* NodeLoaderLibrary::getNodeLoader(const std::string& className) const
{
    auto it = loaders_.find(className);
    return it == loaders_.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- LayoutReader

struct LayoutReader::Context {
    const LayoutDocument* doc = nullptr;
    // Set by the first build() call, before the children are visited, so descendants can bind to
    // it while the tree is still incomplete.
    Node* root = nullptr;
    AnimationManager* manager = nullptr;
};

LayoutReader* LayoutReader::create(NodeLoaderLibrary* library, LayoutMemberAssigner* assigner,
                                   LayoutSelectorResolver* resolver, LayoutNodeLoadedListener* listener)
{
    auto* reader = new LayoutReader();
    reader->library_.reset(library ? library : NodeLoaderLibrary::getDefault());
    // The three helpers are plain pointers and are not retained; they have to outlive the reads
    // that use them.
    reader->assigner_ = assigner;
    reader->resolver_ = resolver;
    reader->listener_ = listener;
    reader->autorelease();
    return reader;
}

LayoutReader::~LayoutReader() = default;

std::string LayoutReader::layoutFileName(const std::string& file)
{
    const std::string ext = ".ccbi";
    // The length test comes first because the subtraction is unsigned and would wrap for a name
    // shorter than the extension. "menu" becomes "menu.ccbi", while "menu.ccbi" stays as it is;
    // the comparison is case-sensitive.
    if (file.size() >= ext.size() && file.compare(file.size() - ext.size(), ext.size(), ext) == 0) return file;
    return file + ext;
}

std::shared_ptr<const LayoutDocument> LayoutReader::loadDocument(const std::string& file, std::string& error)
{
    // Messages carry the short name, while the cache and the file read use the full path.
    const std::string name = layoutFileName(file);
    const std::string full = FileUtils::instance().fullPathForFilename(name);
    if (full.empty()) {
        error = name + ": layout file not found";
        return nullptr;
    }
    auto& cache = documentCache();
    if (auto it = cache.find(full); it != cache.end()) return it->second;
    bool ok = false;
    std::string text = FileUtils::instance().getStringFromFile(full, &ok);
    if (!ok) {
        error = name + ": cannot be read";
        return nullptr;
    }
    auto doc = std::make_shared<LayoutDocument>();
    // Only a document that parsed completely reaches the cache. A missing, unreadable or malformed
    // file is tried again on the next call.
    if (!parseLayout(text.data(), text.size(), name, *doc, error)) return nullptr;
    cache[full] = doc;
    return doc;
}

void LayoutReader::purgeDocumentCache() { documentCache().clear(); }

void LayoutReader::setParticleFactory(ParticleFactory factory)
{
    // Substituting the default here keeps the stored factory callable.
    particleFactory() = factory ? std::move(factory) : ParticleFactory(&makeParticleSystem);
}

bool LayoutReader::fail(const std::string& message)
{
    // The first message wins, since it comes from the innermost place that failed. The constant
    // false result lets callers write "return fail(...), nullptr", where the comma drops the bool.
    if (error_.empty()) error_ = message;
    return false;
}

std::string LayoutReader::resolve(const std::string& file) const
{
    // The root path is put in front as it stands, with no separator added: "ui/" and "a.png" give
    // "ui/a.png". Absolute paths and empty names skip this and come back unchanged.
    if (!rootPath_.empty() && !file.empty() && file[0] != '/') {
        // Found once for a set of search paths: finding costs a file system look-up for
        // each search path, and a section names a hundred pictures.
        static std::unordered_map<std::string, std::string> found;
        static uint64_t generation = 0;
        FileUtils& files = FileUtils::instance();
        // A changed generation means earlier answers may no longer hold, so all of them are
        // dropped. The map is shared by all readers; its keys include the root path, which keeps
        // readers with different roots apart.
        if (generation != files.lookupGeneration()) {
            found.clear();
            generation = files.lookupGeneration();
        }
        std::string name = rootPath_ + file;
        if (auto it = found.find(name); it != found.end()) return it->second;
        std::string full = files.fullPathForFilename(name);
        // Only hits are remembered. A miss falls through to the name as given and is looked up
        // again next time.
        if (!full.empty()) {
            found.emplace(std::move(name), full);
            return full;
        }
    }
    return file;
}

Node* LayoutReader::readNodeGraphFromFile(const std::string& file, Ref* owner)
{
    error_.clear();
    std::string error;
    auto doc = loadDocument(file, error);
    if (!doc) {
        fail(error);
        log("%s", error_.c_str());
        return nullptr;
    }
    return readNodeGraphFromDocument(std::move(doc), owner);
}

Node* LayoutReader::readNodeGraphFromDocument(std::shared_ptr<const LayoutDocument> document, Ref* owner)
{
    error_.clear();
    // Cleared up front and set again only after a successful build, so a failed build does not
    // leave the previous layout's manager on show.
    manager_.reset();
    if (!document) {
        fail("no layout document");
        return nullptr;
    }
    owner_ = owner;
    Context ctx;
    ctx.doc = document.get();
    RefPtr<AnimationManager> manager(AnimationManager::create(document));
    ctx.manager = manager.get();
    Node* root = build(document->root, nullptr, ctx);
    if (!root) {
        log("%s", error_.c_str());
        return nullptr;
    }
    // The order matters: build() has bound every id by now, and the manager gets its root before a
    // timeline starts to play.
    manager->attachToRoot(root);
    manager_ = manager;
    if (document->autoPlay >= 0) manager->runTimeline(document->timelines[size_t(document->autoPlay)].name);
    // A root that is itself the listener is skipped, because build() already tells a custom root
    // that it is loaded. This call passes no loader and comes after the automatic timeline has
    // started.
    if (listener_ && dynamic_cast<LayoutNodeLoadedListener*>(root) != listener_) listener_->onNodeLoaded(root, nullptr);
    return root;
}

Node* LayoutReader::createForKind(const LayoutNodeDesc& d, Node* parent, Context& ctx)
{
    if (!d.customClass.empty()) {
        NodeLoader* loader = library_->getNodeLoader(d.customClass);
        if (!loader) return fail(d.place + ": no loader is registered for class \"" + d.customClass + "\""), nullptr;
        Node* node = loader->createNode(parent, this);
        if (!node) return fail(d.place + ": the loader for \"" + d.customClass + "\" made nothing"), nullptr;
        // Checked before anything else uses the node, so a wrong class is reported with its place
        // in the layout.
        if (!fitsKind(node, d.kind))
            return fail(d.place + ": class \"" + d.customClass + "\" does not make a " + kindName(d.kind)), nullptr;
        // Kind-specific content still applies to a custom node of that kind.
        if (auto* s = dynamic_cast<Sprite*>(node); s && d.kind == LayoutKind::Sprite && !d.file.empty()) {
            if (!s->setTexture(resolve(d.file)))
                return fail(d.place + ": image " + d.file + " cannot be loaded"), nullptr;
        }
        return node;
    }
    (void)ctx;
    switch (d.kind) {
    case LayoutKind::Node: return Node::create();
    case LayoutKind::Layer: return Layer::create();
    case LayoutKind::ColorLayer: {
        Size s = d.size.value_or(Size());
        return LayerColor::create({d.color.r, d.color.g, d.color.b, d.opacity}, s.width, s.height);
    }
    case LayoutKind::Sprite: {
        Sprite* s = Sprite::create(resolve(d.file));
        if (!s) return fail(d.place + ": image " + d.file + " cannot be loaded"), nullptr;
        s->setFlippedX(d.flipX);
        s->setFlippedY(d.flipY);
        if (d.blend) s->setBlendFunc(*d.blend);
        return s;
    }
    case LayoutKind::Scale9Sprite: {
        Scale9Sprite* s = Scale9Sprite::create(resolve(d.file));
        if (!s) return fail(d.place + ": image " + d.file + " cannot be loaded"), nullptr;
        if (d.hasInsets) s->setCapInsets(d.insets[0], d.insets[1], d.insets[2], d.insets[3]);
        if (d.size) s->setPreferredSize(*d.size);
        return s;
    }
    case LayoutKind::Label:
        return Label::createWithSystemFont(d.text, d.font, d.fontSize, d.dimensions, d.hAlign, d.vAlign);
    case LayoutKind::BMFontLabel: {
        LabelBMFont* l = LabelBMFont::create(d.text, resolve(d.file), d.hAlign);
        if (!l) return fail(d.place + ": bitmap font " + d.file + " cannot be used"), nullptr;
        return l;
    }
    case LayoutKind::Button: {
        // Index i doubles as Control::State(i), so the order of the background array has to match
        // that enum. Index 0 goes to create() as the normal look, and the others are set only
        // where the layout names an image.
        Scale9Sprite* states[4] = {};
        for (int i = 0; i < 4; ++i) {
            if (d.background[i].empty()) continue;
            states[i] = Scale9Sprite::create(resolve(d.background[i]));
            if (!states[i]) return fail(d.place + ": image " + d.background[i] + " cannot be loaded"), nullptr;
            if (d.hasInsets) states[i]->setCapInsets(d.insets[0], d.insets[1], d.insets[2], d.insets[3]);
        }
        ControlButton* b = ControlButton::create(d.text, d.font, d.fontSize, states[0]);
        if (!b) return fail(d.place + ": the button cannot be made"), nullptr;
        for (int i = 1; i < 4; ++i)
            if (states[i]) b->setBackgroundSpriteForState(states[i], Control::State(i));
        b->setTitleColorForState(d.titleColor, Control::State::Normal);
        if (d.size) b->setPreferredSize(*d.size);
        b->setZoomOnTouchDown(d.zoomOnTouchDown);
        b->setEnabled(d.enabled);
        return b;
    }
    case LayoutKind::Particles: {
        if (!particleFactory()) return fail(d.place + ": particle systems are not available"), nullptr;
        // resolve() may hand back the bare name when the root path has no such file, so the full
        // path is still looked up here. That also separates "not found" from a file the factory
        // rejects.
        std::string full = FileUtils::instance().fullPathForFilename(resolve(d.file));
        if (full.empty()) return fail(d.place + ": particle file " + d.file + " not found"), nullptr;
        std::string why;
        Node* n = particleFactory()(full, why);
        if (!n) return fail(d.place + ": " + (why.empty() ? d.file + " cannot be used" : why)), nullptr;
        return n;
    }
    case LayoutKind::Layout: {
        if (depth_ >= kMaxLayoutNesting) return fail(d.place + ": layouts nested too deep (a cycle?)"), nullptr;
        // The inner reader shares library, assigner, resolver, root path and owner. It gets no
        // listener, so that one hears only of the outermost layout. Root bindings inside the
        // nested file go to the nested root, owner bindings to the outer owner.
        LayoutReader* sub = LayoutReader::create(library_.get(), assigner_, resolver_, nullptr);
        sub->depth_ = depth_ + 1;
        sub->setRootPath(rootPath_);
        Node* n = sub->readNodeGraphFromFile(resolve(layoutFileName(d.file)), owner_);
        // Prefixing the inner error gives a trail from the outer place to the inner one.
        if (!n) return fail(d.place + ": " + sub->getLastError()), nullptr;
        return n;
    }
    }
    return nullptr;
}

void LayoutReader::fillScreen(Node* node, const LayoutNodeDesc& d)
{
    // Layouts are drawn for one design size while screens come in other shapes; what
    // must reach every edge (backdrops, curtains) grows with the screen, about its
    // anchor, so that the layout centred on the screen leaves no bars.
    const Size screen = Director::getInstance()->getWinSize();
    const Size& own = node->getContentSize();
    // Without a positive size on both sides there is no ratio to take, and the authored scale set
    // by build() stays.
    if (own.width <= 0.f || own.height <= 0.f || screen.width <= 0.f || screen.height <= 0.f) return;
    // For a 320x480 node on a 768x1024 screen the ratios are 2.4 and about 2.13. Cover uses 2.4
    // for both, giving 768x1152 with 128 overhanging in height; Stretch uses each and gives
    // exactly 768x1024. The authored scale multiplies on top.
    float sx = screen.width / own.width, sy = screen.height / own.height;
    if (d.fill == LayoutFill::Cover) sx = sy = std::max(sx, sy);
    node->setScale(d.scaleX * sx, d.scaleY * sy);
}

Node* LayoutReader::build(const LayoutNodeDesc& d, Node* parent, Context& ctx)
{
    Node* node = createForKind(d, parent, ctx);
    if (!node) return nullptr;
    if (!ctx.root) ctx.root = node;

    // For a nested layout these setters act on the inner root, so the values of the including node
    // replace those the inner file gave it.
    node->setPosition(d.position);
    if (d.anchor) node->setAnchorPoint(*d.anchor);
    // Nine-slices and buttons took the size as their preferred size in createForKind(). It has to
    // be set before fillScreen(), which measures the content size.
    if (d.size && (d.kind == LayoutKind::Node || d.kind == LayoutKind::Layer || d.kind == LayoutKind::ColorLayer))
        node->setContentSize(*d.size);
    node->setScale(d.scaleX, d.scaleY);
    if (d.fill != LayoutFill::None) fillScreen(node, d);
    node->setRotation(d.rotation);
    node->setVisible(d.visible);
    node->setOpacity(d.opacity);
    // A button is left out here; its title colour was applied when it was made.
    if (d.kind != LayoutKind::Button) node->setColor(d.color);
    node->setTag(d.tag);
    node->setLocalZOrder(d.z);
    if (!d.id.empty()) {
        node->setName(d.id);
        ctx.manager->bindNode(d.id, node);
    }

    for (const auto& child : d.children) {
        // The child's whole subtree is finished before it is added, so a custom loader receives
        // its parent but the new node is not attached yet. One failing child abandons the entire
        // tree.
        Node* c = build(child, node, ctx);
        if (!c) return nullptr;
        node->addChild(c, child.z);
    }
    // Binding after the children means the root is told it is loaded only when the members below
    // it have been assigned.
    bind(d, node, ctx);

    if (!d.customClass.empty()) {
        if (auto* l = dynamic_cast<LayoutNodeLoadedListener*>(node))
            l->onNodeLoaded(node, library_->getNodeLoader(d.customClass));
    }
    return node;
}

void LayoutReader::bind(const LayoutNodeDesc& d, Node* node, Context& ctx)
{
    if (!d.member.empty()) {
        Ref* target = d.memberOf == LayoutBinding::Owner ? owner_ : ctx.root;
        bool taken = false;
        // The target is asked first, and the reader's assigner only if it declines. With no owner
        // the cast yields null, and the assigner is still called with a null target.
        if (auto* a = dynamic_cast<LayoutMemberAssigner*>(target)) taken = a->onAssignMember(target, d.member, node);
        if (!taken && assigner_) assigner_->onAssignMember(target, d.member, node);
    }
    if (d.selectors.empty()) return;
    auto* button = dynamic_cast<Control*>(node);
    if (!button) return;
    Ref* target = d.selectorsOf == LayoutBinding::Owner ? owner_ : ctx.root;
    for (const auto& [mask, name] : d.selectors) {
        ControlFn fn = nullptr;
        // Same order as for members. A selector that finds no handler, or has no target to call,
        // is logged and the build carries on.
        if (auto* r = dynamic_cast<LayoutSelectorResolver*>(target)) fn = r->onResolveControlSelector(target, name);
        if (!fn && resolver_) fn = resolver_->onResolveControlSelector(target, name);
        if (fn && target)
            button->addTargetWithActionForControlEvents(target, fn, mask);
        else
            assertLog("%s: nothing handles the selector \"%s\"", d.place.c_str(), name.c_str());
    }
}

} // namespace qe
