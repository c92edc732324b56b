// The hub's map side: which page opens, which levels are open, stars, the marker, the
// lock and the arrows; and that nothing is taken while a timeline runs.
#include "HubFixture.h"

#include "engine/render/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/AnimationManager.h"

namespace {

// Tests set the account first, then open the hub, because the opening page, the open levels and
// the stars are checked against it straight after opening. Presses are made by calling the hub's
// handlers directly, so a disabled button does not stop a call, and a refusal has to come from the
// handler itself.
class HubMap : public HubFixture {
protected:
    // The game-wide account alone decides the map; no store needed.
    void Account(int furthest, std::map<int, int> stars)
    {
        // This is the account's furthest level, not g_pGameinfo->mnSceneId, which holds the level
        // being started. The two are set and checked separately in this file.
        g_pGameinfo->mUserInfo.mnSceneId = furthest;
        g_pGameinfo->mUserInfo.mmStars = std::move(stars);
    }
    // The hundreds of a scene number give the page and the whole number is the button's tag: 203 /
    // 100 - 1 = 1, so the button is looked up under m_node_map[1]. The result is null when the
    // page is missing or no button carries the tag. The index itself is not checked, so scene must
    // belong to a page that m_node_map has.
    qe::ControlButton* Level(int scene)
    {
        qe::Node* page = hub->m_node_map[scene / 100 - 1];
        return page ? dynamic_cast<qe::ControlButton*>(page->getChildByTag(scene)) : nullptr;
    }
    // Star sprites on a level button, as "+" (earned) and "-" (not).
    std::string Stars(int scene)
    {
        // Earned stars are told apart by texture pointer, so this relies on the cache giving the
        // same object for the same path.
        qe::Texture2D* on = qe::TextureCache::getInstance().addImage("ress/ui/ccbResources/xingxing_1.png");
        std::string out;
        // The button is used without a null check, so callers must pass an existing level. The
        // string follows the order of the children, which is why "+--" also proves that earned
        // stars come first.
        for (qe::Node* child : Level(scene)->getChildren()) {
            auto* sprite = dynamic_cast<qe::Sprite*>(child);
            // The scale of 0.5 separates the stars from other sprites on the button. If the hub
            // drew stars at another scale, the result would be an empty string.
            if (sprite && child->getScale() == 0.5f) out += sprite->getTexture() == on ? "+" : "-";
        }
        return out;
    }
    void PageRight()
    {
        // Settle must follow the press: until the slide has ended mbReady is false and the next
        // press would be refused, so a chain of PageLeft and PageRight calls would lose moves.
        hub->doMapRight(hub->m_doRightmap, qe::ControlEvent::TouchUpInside);
        Settle();
    }
    void PageLeft()
    {
        hub->doMapLeft(hub->m_doLeftmap, qe::ControlEvent::TouchUpInside);
        Settle();
    }
};

TEST_F(HubMap, FurthestScene203OpensPageTwoWithStarsMarkerAndLocks)
{
    // Levels 201 and 202 lie below 203 and count as cleared, 203 is the one to play next, and 204
    // is still ahead. That gives all three states on one page.
    Account(203, {{201, 3}, {202, 1}});
    ASSERT_NE(OpenHub(), nullptr);
    EXPECT_EQ(hub->mnMapPage, 2);
    EXPECT_TRUE(hub->m_node_map[1]->isVisible());
    EXPECT_FALSE(hub->m_node_map[0]->isVisible());
    struct Case {
        int scene;
        bool enabled;
        const char* stars;
    };
    // An empty string means that no star sprites are drawn, which differs from "---", three
    // unearned ones. One star of three reads "+--".
    for (const Case& c : {Case{201, true, "+++"}, Case{202, true, "+--"}, Case{203, true, ""}, Case{204, false, ""},
                          Case{205, false, ""}}) {
        SCOPED_TRACE(c.scene);
        // This has to be an ASSERT, since the lines after it dereference the button.
        ASSERT_NE(Level(c.scene), nullptr);
        EXPECT_EQ(Level(c.scene)->isEnabled(), c.enabled);
        EXPECT_EQ(Stars(c.scene), c.stars);
    }
    ASSERT_NE(hub->mpSceneMarker, nullptr);
    // Positions are relative to the parent, so the comparison with the button's position means
    // something only when the marker hangs on the same page node.
    EXPECT_EQ(hub->mpSceneMarker->getParent(), hub->m_node_map[1]);
    EXPECT_EQ(hub->mpSceneMarker->getPosition(), Level(203)->getPosition());
    ASSERT_NE(hub->mpLockSprite, nullptr);
    EXPECT_FALSE(hub->mpLockSprite->isVisible());

    PageRight();
    EXPECT_EQ(hub->mnMapPage, 3);
    EXPECT_TRUE(hub->m_node_map[2]->isVisible());
    EXPECT_FALSE(hub->m_node_map[1]->isVisible());
    // The lock is one sprite that moves to the page being shown. It was hidden on page 2, which
    // has open levels, and shows on page 3, where 301 to 305 are all beyond 203.
    EXPECT_EQ(hub->mpLockSprite->getParent(), hub->m_node_map[2]);
    EXPECT_TRUE(hub->mpLockSprite->isVisible());
    for (int s = 301; s <= 305; ++s) EXPECT_FALSE(Level(s)->isEnabled()) << s;
}

TEST_F(HubMap, FirstTimePlayerSeesOnlyTheFirstLevelOpen)
{
    Account(101, {});
    ASSERT_NE(OpenHub(), nullptr);
    EXPECT_EQ(hub->mnMapPage, 1);
    EXPECT_TRUE(Level(101)->isEnabled());
    for (int s = 102; s <= 105; ++s) EXPECT_FALSE(Level(s)->isEnabled()) << s;
    // Level 101 is open but not yet cleared, so it has no star sprites either, not three empty
    // ones.
    for (int s = 101; s <= 105; ++s) EXPECT_EQ(Stars(s), "") << s;
    ASSERT_NE(hub->mpSceneMarker, nullptr);
    EXPECT_EQ(hub->mpSceneMarker->getPosition(), Level(101)->getPosition());
    EXPECT_FALSE(hub->m_doLeftmap->isEnabled());
    EXPECT_TRUE(hub->m_doRightmap->isEnabled());
    EXPECT_FALSE(hub->mpLockSprite->isVisible());
}

TEST_F(HubMap, ArrowsStopAtTheFirstAndTheLastPage)
{
    // 601 is on page 6, the last one, so the hub opens with nothing to its right.
    Account(601, {});
    ASSERT_NE(OpenHub(), nullptr);
    EXPECT_EQ(hub->mnMapPage, 6);
    EXPECT_FALSE(hub->m_doRightmap->isEnabled());
    EXPECT_TRUE(hub->m_doLeftmap->isEnabled());
    PageRight(); // refused: there is no page 7
    EXPECT_EQ(hub->mnMapPage, 6);
    // Five moves lead from page 6 to page 1. The further press after the checks must then leave
    // the page at 1.
    for (int i = 0; i < 5; ++i) PageLeft();
    EXPECT_EQ(hub->mnMapPage, 1);
    EXPECT_FALSE(hub->m_doLeftmap->isEnabled());
    EXPECT_TRUE(hub->m_doRightmap->isEnabled());
    PageLeft();
    EXPECT_EQ(hub->mnMapPage, 1);
}

TEST_F(HubMap, StarsAreDrawnOnceAndAClearedLevelWithoutARecordShowsThreeEmpty)
{
    // Level 202 is below 203 and so cleared, but has no entry in the star map. It must read as
    // zero stars, not as a level still to be played.
    Account(203, {{201, 2}});
    ASSERT_NE(OpenHub(), nullptr);
    EXPECT_EQ(Stars(201), "++-");
    EXPECT_EQ(Stars(202), "---");
    // The route is 2, 3, 2, 1, 2, so page 2 is left and shown again twice. If stars were added at
    // each visit, level 201 would read "++-++-" or longer.
    PageRight();
    PageLeft();
    PageLeft();
    PageRight();
    EXPECT_EQ(hub->mnMapPage, 2);
    EXPECT_EQ(Stars(201), "++-");
    EXPECT_EQ(Stars(202), "---");
}

// While a timeline runs the hub takes no tab, arrow, level, return or shop press.
TEST_F(HubMap, NothingIsTakenWhileATimelineRuns)
{
    Account(203, {});
    // With false the hub is handed over while its opening timeline still runs, as the mbReady
    // check confirms.
    ASSERT_NE(OpenHub(false), nullptr);
    qe::Scene* scene = director->getRunningScene();
    EXPECT_FALSE(hub->mbReady) << "ready before the opening has played";
    hub->doMapRight(hub->m_doRightmap, qe::ControlEvent::TouchUpInside);
    // Level 201 is open for this account, so a refusal here comes from the running timeline and
    // not from a locked level.
    hub->doMapByTag(Level(201), qe::ControlEvent::TouchUpInside);
    hub->doReturn(nullptr, qe::ControlEvent::TouchUpInside);
    hub->doShop(nullptr, qe::ControlEvent::TouchUpInside);
    hub->doWeapon(nullptr, qe::ControlEvent::TouchUpInside);
    EXPECT_EQ(hub->mnMapPage, 2);
    EXPECT_EQ(hub->mstrPanel, "map");
    // The hub is the scene's one child; an open dialog would add a second.
    EXPECT_EQ(scene->getChildrenCount(), 1u) << "a dialog opened";
    Settle();
    ASSERT_TRUE(hub->mbReady);

    // One arrow press moves one page, however often it is pressed while the page slides.
    hub->doMapRight(hub->m_doRightmap, qe::ControlEvent::TouchUpInside);
    EXPECT_FALSE(hub->mbReady);
    EXPECT_EQ(hub->mpAnimationManager->getRunningTimeline(), "map_s_out");
    hub->doMapRight(hub->m_doRightmap, qe::ControlEvent::TouchUpInside);
    hub->doMapByTag(Level(201), qe::ControlEvent::TouchUpInside);
    // The slide has two halves, out and in. Presses are tried in both, because the hub must stay
    // closed to input across the change from one timeline to the next.
    Frames(20); // into "map_s_in"
    EXPECT_EQ(hub->mpAnimationManager->getRunningTimeline(), "map_s_in");
    hub->doMapLeft(hub->m_doLeftmap, qe::ControlEvent::TouchUpInside);
    Settle();
    // From page 2 a single move gives 3. A second right press taken would give 4, and the left
    // press taken would lead back to 2.
    EXPECT_EQ(hub->mnMapPage, 3);
    EXPECT_EQ(director->getRunningScene(), scene);

    // The weapons tab: a second press, or another tab, while the map leaves does nothing.
    hub->doWeapon(nullptr, qe::ControlEvent::TouchUpInside);
    EXPECT_FALSE(hub->mbReady);
    hub->doWeapon(nullptr, qe::ControlEvent::TouchUpInside);
    hub->doChallenge(nullptr, qe::ControlEvent::TouchUpInside);
    // The panel name changes with the press, before the map has left the screen, so a challenge
    // press that got through would show here at once.
    EXPECT_EQ(hub->mstrPanel, "wuqi");
    Settle();
    EXPECT_EQ(hub->mstrInTimeline, "wuqi_in");
    EXPECT_EQ(hub->mpAnimationManager->getLastCompletedTimeline(), "wuqi_in");
    hub->doReturnWeapon(nullptr, qe::ControlEvent::TouchUpInside);
    Settle();
    EXPECT_EQ(hub->mstrPanel, "map");
    EXPECT_EQ(hub->mpAnimationManager->getLastCompletedTimeline(), "map_in");
}

// A level button selects its level and opens the loading scene; the return leads to the title.
class HubLeaving : public HubMap, public ::testing::WithParamInterface<bool> {};

TEST_P(HubLeaving, LevelButtonStartsItsLevelAndReturnLeadsToTheTitle)
{
    // True presses a level button and false presses return; both end by replacing the running
    // scene.
    const bool level = GetParam();
    Account(203, {});
    ASSERT_NE(OpenHub(), nullptr);
    if (level)
        hub->doMapByTag(Level(202), qe::ControlEvent::TouchUpInside);
    else
        hub->doReturn(nullptr, qe::ControlEvent::TouchUpInside);
    if (level) {
        EXPECT_EQ(hub->mnSelectedScene, 202);
    }
    // The new scene is not up within the handler call, so frames have to run before the director
    // is asked for it.
    Frames(2);
    EXPECT_EQ(g_pGameinfo->mnSceneId, level ? 202 : 1);
    if (level) {
        EXPECT_FALSE(g_pGameinfo->mvSceneInfo.empty()) << "level 202 has its sections";
    }
    qe::Scene* running = director->getRunningScene();
    std::string name = running->getTraceName();
    // A layer may be wrapped in a plain scene whose trace name is just "Scene"; the first child
    // then tells which screen it is.
    if (name == "Scene" && !running->getChildren().empty()) name = running->getChildren().front()->getTraceName();
    EXPECT_EQ(name, level ? "CLoadRessLayer" : "CUIStartgameScene");
}

INSTANTIATE_TEST_SUITE_P(Hub, HubLeaving, ::testing::Bool());

} // namespace

namespace {

// PLAY starts the level pressed last on the map, else the next level to play; past the
// last level it replays the last one the tables hold.
TEST_F(HubMap, PlayStartsTheSelectedOrTheNextLevel)
{
    struct Case {
        int furthest;
        int selected;
        int started;
    };
    // A selection of 0 means that no level was pressed. The third case shows that a selection goes
    // before the furthest level, and the last that 206, which the tables lack, falls back to 205.
    for (const Case& c : {Case{102, 0, 102}, Case{203, 0, 203}, Case{203, 101, 101}, Case{206, 0, 205}}) {
        SCOPED_TRACE(::testing::Message() << c.furthest << " " << c.selected);
        // Puts the current level back to 1, so a level left by the previous case cannot satisfy
        // the check below.
        g_pGameinfo->InitSceneInfo(1);
        Account(c.furthest, {});
        ASSERT_NE(OpenHub(), nullptr);
        qe::Scene* hubScene = director->getRunningScene();
        // The selection is written directly because pressing the level button would already start
        // the level and leave the hub.
        hub->mnSelectedScene = c.selected;
        hub->doGame2(nullptr, qe::ControlEvent::TouchUpInside);
        EXPECT_FALSE(hub->mbReady) << "a second press must not start it again";
        Frames(2);
        EXPECT_EQ(g_pGameinfo->mnSceneId, c.started);
        EXPECT_FALSE(g_pGameinfo->mvSceneInfo.empty());
        qe::Scene* running = director->getRunningScene();
        ASSERT_NE(running, hubScene) << "the hub is still up";
        std::string name = running->getTraceName();
        if (name == "Scene" && !running->getChildren().empty()) name = running->getChildren().front()->getTraceName();
        EXPECT_EQ(name, "CLoadRessLayer");
        director->reset();
    }
}

TEST_F(HubMap, PlayIsNotTakenWhileATimelineRuns)
{
    // Gives a known starting level: it must still be 1 at the end, where a press that was taken
    // would have made it 102.
    g_pGameinfo->InitSceneInfo(1);
    Account(102, {});
    ASSERT_NE(OpenHub(false), nullptr);
    qe::Scene* scene = director->getRunningScene();
    ASSERT_FALSE(hub->mbReady);
    hub->doGame2(nullptr, qe::ControlEvent::TouchUpInside);
    Frames(2);
    EXPECT_EQ(g_pGameinfo->mnSceneId, 1);
    EXPECT_EQ(director->getRunningScene(), scene);
}

} // namespace
