// Where the game cannot go on it says so on screen and leaves a way out; and each scene
// states the name it is traced by.
#include "ScreensFixture.h"

#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transition.h"
#include "engine/ui/ClippingNode.h"

#include "AppDelegate.h"
#include "LoadRessLayer.h"
#include "UIProblemLayer.h"
#include "UIQuorelLogoScene.h"
#include "UIStartgameScene.h"

namespace {

// Drives the real scenes headless and checks both what they report and how they end. One test
// compares trace names, including through an added sibling and a transition. The other two put a
// problem layer on screen, one by damaging a copied layout file and one by creating the layer
// directly, then send a touch or a key and watch the director end. Input goes straight to the
// event dispatcher, and frames run only when a test asks for them.
class DeadEnds : public ScreensFixture {
protected:
    // Searches depth first: the root itself, then each child's whole subtree in list order,
    // stopping at the first match. The root must not be null; a tree without a problem layer gives
    // null.
    CUIProblemLayer* problemIn(qe::Node* root)
    {
        if (auto* p = dynamic_cast<CUIProblemLayer*>(root)) return p;
        for (qe::Node* child : root->getChildren())
            if (CUIProblemLayer* p = problemIn(child)) return p;
        return nullptr;
    }
};

TEST_F(DeadEnds, EachSceneStatesItsTraceNameWhateverItsFirstChild)
{
    struct Case {
        const char* want;
        qe::Scene* scene;
    } cases[] = {
        {"CUIQuorelLogoScene", CUIQuorelLogoScene::scene()},
        {"CLoadRessLayer", CLoadRessLayer::scene()},
        {"CUIStartgameScene", CUIStartgameScene::create()},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.scene, nullptr) << c.want;
        EXPECT_EQ(SceneTraceName(c.scene), c.want);
        // Engine nodes in front of the screen's own layer change nothing.
        c.scene->addChild(qe::ClippingNode::create(), -5);
        EXPECT_EQ(SceneTraceName(c.scene), c.want);
        // The transition is a scene of its own wrapped around the target, so the name has to be
        // taken from the scene it leads to.
        EXPECT_EQ(SceneTraceName(qe::TransitionFade::create(0.5f, c.scene)), c.want) << "through a transition";
    }
    // A scene that states nothing is not named after a child.
    qe::Scene* plain = qe::Scene::create();
    plain->addChild(CUIProblemLayer::create("x"));
    EXPECT_EQ(SceneTraceName(plain), "Scene");
}

TEST_F(DeadEnds, ABrokenTitleLayoutShowsWhyAndQuitsOnATap)
{
    const std::filesystem::path root = dir_ / "res";
    std::filesystem::copy(resources_, root, std::filesystem::copy_options::recursive);
    // Opening with trunc replaces the layout inside the temporary copy, so the shared resource
    // folder stays intact for other tests.
    std::ofstream(root / "ress/ui/startgame.ccbi", std::ios::binary | std::ios::trunc) << "not a layout";
    useResources(root.string());
    CUIStartgameScene* scene = CUIStartgameScene::create();
    director_->runWithScene(scene);
    frames(2);
    EXPECT_EQ(scene->mpStartgame, nullptr);
    CUIProblemLayer* problem = problemIn(scene);
    ASSERT_NE(problem, nullptr) << "a black screen without buttons";
    EXPECT_NE(problem->mstrProblem.find("title screen cannot be shown"), std::string::npos) << problem->mstrProblem;
    EXPECT_NE(problem->mstrProblem.find("startgame"), std::string::npos) << problem->mstrProblem;
    ASSERT_NE(problem->mpText, nullptr);
    EXPECT_EQ(problem->mpText->getString(), problem->mstrProblem);
    auto shown = traced("problem");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["text"].asString(), problem->mstrProblem);

    EXPECT_EQ(director_->getExitStatus(), 1) << "a dead end is no clean run";
    // At a sixtieth of a second per frame this is two seconds without input.
    frames(120);
    EXPECT_FALSE(director_->isEnded()) << "the screen waits for the player";
    director_->getEventDispatcher()->handleTouchBegan(0, {100.f, 100.f});
    director_->getEventDispatcher()->handleTouchEnded(0, {100.f, 100.f});
    EXPECT_TRUE(director_->isEnded());
}

TEST_F(DeadEnds, AKeyAlsoQuits)
{
    qe::Scene* scene = qe::Scene::create();
    scene->addChild(CUIProblemLayer::create("The saved game could not be opened: test"));
    director_->runWithScene(scene);
    frames(1);
    // The flag is true for a press and false for a release, so the two calls together make one
    // full keystroke.
    director_->getEventDispatcher()->handleKey("Escape", true);
    EXPECT_FALSE(director_->isEnded()) << "quits when the key is let go";
    director_->getEventDispatcher()->handleKey("Escape", false);
    EXPECT_TRUE(director_->isEnded());
}

} // namespace
