/*
 * Writes small layout files and pictures, has the reader build node trees from them, and checks
 * the result against a screen class like those a game would define. The reader asks the screen or
 * a separate owner to take named members, asks the screen to resolve the names of button handlers,
 * and tells it when loading is done. The fixture registers the screen's loader in a library that
 * the tests pass to their readers. Failures show up in three ways: a null tree with an error, a
 * log line, or a recorded assert for faults that leave the tree usable.
 */
#include "UiFixture.h"

#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/AnimationManager.h"
#include "engine/ui/ControlButton.h"

namespace {

// A layout-backed screen as the game writes them: members, selectors, loaded hook.
class Screen : public qe::Layer,
               public qe::LayoutMemberAssigner,
               public qe::LayoutSelectorResolver,
               public qe::LayoutNodeLoadedListener {
public:
    QE_CREATE_FUNC(Screen)
    bool onAssignMember(qe::Ref*, const std::string& name, qe::Node* node) override
    {
        // The calls below are tried in turn, and || stops at the first that returns true. The name
        // "m_wrong" is bound as a Label although the layout gives it a sprite, which is how the
        // tests provoke the report of a wrong kind.
        assigned.push_back(name);
        return qe::bindLayoutMember(name, "m_title", node, title, "Label") ||
               qe::bindLayoutMember(name, "m_btn_go", node, go, "ControlButton") ||
               qe::bindLayoutMember(name, "m_wrong", node, wrong, "Label");
    }
    qe::ControlFn onResolveControlSelector(qe::Ref*, const std::string& name) override
    {
        // A null result means the name is unknown here. The layout asks for "doMissing", so that
        // path is taken as well.
        if (name == "doGo") return qe::controlFn(&Screen::doGo);
        return nullptr;
    }
    void onNodeLoaded(qe::Node*, qe::NodeLoader*) override
    {
        // Members are in place by now.
        loadedWithMembers = title != nullptr && go != nullptr;
        // Counted rather than flagged, so that a second call for the same screen would be noticed.
        ++loaded;
    }
    void doGo(qe::Ref* sender, qe::ControlEvent event)
    {
        // The event is kept along with the sender because the layout ties two events to this one
        // handler.
        events.push_back(event);
        lastSender = sender;
    }

    qe::Label* title = nullptr;
    qe::ControlButton* go = nullptr;
    qe::Label* wrong = nullptr;
    std::vector<std::string> assigned;
    std::vector<qe::ControlEvent> events;
    qe::Ref* lastSender = nullptr;
    int loaded = 0;
    bool loadedWithMembers = false;
};

// An owner that is not part of the tree.
struct Owner : qe::Ref, qe::LayoutMemberAssigner {
    // Reached for nodes marked "memberOf": "owner". The owner is handed to the read call as a
    // pointer, and in the tests it lives on the stack for the whole test.
    bool onAssignMember(qe::Ref*, const std::string& name, qe::Node* node) override
    {
        return qe::bindLayoutMember(name, "m_badge", node, badge, "Sprite");
    }
    qe::Sprite* badge = nullptr;
};

// Five children, with the button last at index 4, the place the test expects in the selector
// report. Two entries are wrong on purpose: "m_wrong" sits on a sprite, and "doMissing" has no
// handler.
const char* kScreen = R"({
  "root": {"kind": "layer", "class": "Screen", "size": [960, 640], "children": [
    {"kind": "sprite", "id": "bg", "file": "bg.png", "position": [480, 320], "z": -1},
    {"kind": "label", "id": "title", "member": "m_title", "text": "Quorel", "fontSize": 20, "position": [480, 600]},
    {"kind": "sprite", "member": "m_wrong", "file": "bg.png", "tag": 55},
    {"kind": "sprite", "member": "m_badge", "memberOf": "owner", "file": "sub/badge.png"},
    {"kind": "button", "id": "go", "member": "m_btn_go", "normal": "btn.png", "title": "Go", "size": [200, 60],
     "position": [480, 100], "selectors": {"touchDown": "doGo", "touchUpInside": "doGo", "dragExit": "doMissing"}}
  ]},
  "timelines": [
    {"name": "Default Timeline", "length": 1, "tracks": [
      {"node": "title", "property": "opacity", "keys": [{"time": 0, "value": 0}, {"time": 1, "value": 255}]}]}
  ]
})";

class LayoutReaderTest : public UiFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since the lines after it already use its helpers for
        // writing files.
        UiFixture::SetUp();
        writeImage("ress/ui/bg.png", 96, 64, {20, 40, 80, 255});
        writeImage("ress/ui/btn.png", 30, 30, {200, 80, 20, 255});
        writeImage("ress/ui/sub/badge.png", 8, 8, {255, 255, 0, 255});
        writeFile("ress/ui/screen.ccbi", kScreen);
        // Held by the fixture because a test may create several readers from the same library.
        library_ = qe::NodeLoaderLibrary::create();
        // The name has to match "class" in the layout text, as the loader is looked up by it.
        library_->registerNodeLoader("Screen", qe::NodeLoaderFor<Screen>::loader());
    }
    qe::RefPtr<qe::NodeLoaderLibrary> library_;
};

// A member of the wrong kind and a selector without a handler do not fail the read: the tree is
// still returned and both are recorded as asserts. Unreadable or unbuildable layouts, tested
// further down, return null instead.
TEST_F(LayoutReaderTest, BuildsTheTreeBindsMembersAndSelectorsAndReportsAWrongKind)
{
    Owner owner;
    qe::LayoutReader* reader = qe::LayoutReader::create(library_.get());
    reader->setRootPath("ress/ui/");
    qe::Node* root = reader->readNodeGraphFromFile("ress/ui/screen", &owner); // ".ccbi" is appended
    ASSERT_NE(root, nullptr) << reader->getLastError();
    auto* screen = dynamic_cast<Screen*>(root);
    ASSERT_NE(screen, nullptr);
    // All five count, the sprite behind "m_wrong" included: a binding that fails leaves its node
    // in the tree.
    EXPECT_EQ(root->getChildrenCount(), 5u);
    EXPECT_EQ(root->getContentSize(), qe::Size(960, 640));

    // Members: typed bindings on the root, the owner gets its own.
    ASSERT_NE(screen->title, nullptr);
    EXPECT_EQ(screen->title->getString(), "Quorel");
    ASSERT_NE(screen->go, nullptr);
    EXPECT_EQ(screen->go->getPreferredSize(), qe::Size(200, 60));
    EXPECT_NE(owner.badge, nullptr);
    EXPECT_EQ(screen->wrong, nullptr);
    // The order is checked too: the member report comes first, then the one for the selector.
    ASSERT_EQ(asserts_.size(), 2u);
    EXPECT_NE(asserts_[0].find("\"m_wrong\" is a Sprite, not a Label"), std::string::npos) << asserts_[0];
    // A selector nothing handles is reported with its place.
    EXPECT_NE(asserts_[1].find("ress/ui/screen.ccbi:/root/children/4"), std::string::npos) << asserts_[1];
    EXPECT_NE(asserts_[1].find("doMissing"), std::string::npos);
    EXPECT_EQ(screen->loaded, 1);
    EXPECT_TRUE(screen->loadedWithMembers);

    // Common properties.
    qe::Node* bg = root->getChildByName("bg");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->getLocalZOrder(), -1);
    EXPECT_EQ(bg->getPosition(), qe::Vec2(480, 320));
    EXPECT_NE(root->getChildByTag(55), nullptr);

    // The default timeline plays on load.
    qe::AnimationManager* manager = reader->getAnimationManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->getRunningTimeline(), "Default Timeline");
    // No frame has been stepped yet, so the value of the first key is applied during loading.
    // Otherwise the title would show at its full opacity until the first update.
    EXPECT_EQ(screen->title->getOpacity(), 0);
    EXPECT_EQ(root->getUserObject() != nullptr, true);

    // The button reaches the handler through the resolved selector.
    screen->go->sendActionsForControlEvents(qe::ControlEvent::TouchDown);
    // The layout gives this event no selector, so sending it must leave the list at the one entry
    // from the touch.
    screen->go->sendActionsForControlEvents(qe::ControlEvent::DragInside);
    ASSERT_EQ(screen->events.size(), 1u);
    EXPECT_EQ(screen->events[0], qe::ControlEvent::TouchDown);
    EXPECT_EQ(screen->lastSender, screen->go);
}

TEST_F(LayoutReaderTest, CachesParsedFilesAndBuildsIndependentTrees)
{
    qe::LayoutReader* reader = qe::LayoutReader::create(library_.get());
    reader->setRootPath("ress/ui/");
    qe::Node* a = reader->readNodeGraphFromFile("ress/ui/screen.ccbi");
    // Changing the file does not change what later reads build: it was parsed once.
    writeFile("ress/ui/screen.ccbi", "{ broken");
    // The same reader is used again, and the file on disk is broken by now, so a tree can only
    // come from the parsed document it kept. What is kept is the description, not the nodes, which
    // is why the two trees share none.
    qe::Node* b = reader->readNodeGraphFromFile("ress/ui/screen.ccbi");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a->getChildByName("bg"), b->getChildByName("bg"));
}

TEST_F(LayoutReaderTest, RefusesWhatCannotBeBuiltNamingFileAndPlace)
{
    writeFile("ress/ui/noloader.ccbi", R"({"root": {"kind": "node", "class": "Unknown"}})");
    writeFile("ress/ui/badkind.ccbi", R"({"root": {"kind": "sprite", "class": "Screen", "file": "bg.png"}})");
    writeFile("ress/ui/noimage.ccbi",
              R"({"root": {"kind": "node", "children": [{"kind": "sprite", "file": "ghost.png"}]}})");
    // The layout includes itself. The reader gives up at a nesting limit, so the message speaks of
    // depth rather than of a cycle.
    writeFile("ress/ui/cycle.ccbi", R"({"root": {"kind": "layout", "file": "cycle"}})");
    writeFile("ress/ui/broken.ccbi", R"({"root": {"kind": "node", "opacity": "x"}})");
    struct Case {
        const char* file;
        const char* expect;
    } cases[] = {
        {"ress/ui/missing", "ress/ui/missing.ccbi: layout file not found"},
        {"ress/ui/noloader", "noloader.ccbi:/root: no loader is registered for class \"Unknown\""},
        {"ress/ui/badkind", "badkind.ccbi:/root: class \"Screen\" does not make a sprite"},
        {"ress/ui/noimage", "noimage.ccbi:/root/children/0: image ghost.png cannot be loaded"},
        {"ress/ui/cycle", "layouts nested too deep"},
        {"ress/ui/broken", "broken.ccbi:/root/opacity: expected an integer"},
    };
    for (const auto& c : cases) {
        // With a new reader and a cleared log, the error and the last log line can only come from
        // this case.
        qe::LayoutReader* reader = qe::LayoutReader::create(library_.get());
        reader->setRootPath("ress/ui/");
        logs_.clear();
        EXPECT_EQ(reader->readNodeGraphFromFile(c.file), nullptr) << c.file;
        EXPECT_NE(reader->getLastError().find(c.expect), std::string::npos) << c.file << ": " << reader->getLastError();
        // back() on an empty vector is undefined, so the test has to stop here if nothing was
        // logged.
        ASSERT_FALSE(logs_.empty()) << c.file;
        EXPECT_EQ(logs_.back(), reader->getLastError());
    }
}

// The nested file brings a timeline of its own that starts by itself although the outer file has
// none, and its member goes to the owner given for the outer read.
TEST_F(LayoutReaderTest, NestedLayoutGetsItsOwnTimelinesAndSharesTheOwner)
{
    writeFile("ress/ui/badge.ccbi", R"({"root": {"kind": "node", "id": "spin", "children": [
        {"kind": "sprite", "member": "m_badge", "memberOf": "owner", "file": "sub/badge.png"}]},
      "timelines": [{"name": "turn", "length": 1, "autoPlay": true, "tracks": [
        {"node": "spin", "property": "rotation", "keys": [{"time": 0, "value": 0}, {"time": 1, "value": 90}]}]}]})");
    writeFile("ress/ui/outer.ccbi",
              R"({"root": {"kind": "node", "children": [{"kind": "layout", "file": "badge", "position": [5, 6]}]}})");
    Owner owner;
    qe::Scene* scene = runScene();
    qe::LayoutReader* reader = qe::LayoutReader::create(library_.get());
    reader->setRootPath("ress/ui/");
    qe::Node* root = reader->readNodeGraphFromFile("ress/ui/outer", &owner);
    ASSERT_NE(root, nullptr) << reader->getLastError();
    scene->addChild(root);
    // The nested layout's root stands directly in the outer tree and takes its position from the
    // "layout" node that includes it.
    qe::Node* inner = root->getChildren().at(0);
    EXPECT_EQ(inner->getPosition(), qe::Vec2(5, 6));
    EXPECT_NE(owner.badge, nullptr);
    step(30);
    // 30 frames are half of the one-second timeline, so 0 to 90 degrees has come to 45. One frame
    // is worth 1.5 degrees, and the tolerance of 2 allows for being one frame off.
    EXPECT_NEAR(inner->getRotation(), 45.f, 2.f);
}

} // namespace
