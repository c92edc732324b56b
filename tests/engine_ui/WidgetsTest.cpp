/*
 * Drives the progress timer, the draw node and the table view through their public calls and
 * checks the geometry, percentages and cells that result. Widgets adds a small bar image and a
 * running scene to the base fixture. The table tests supply data sources that count or record what
 * the table asks for, which is how cell reuse and single-row refreshes become visible. Animated
 * behaviour is checked by stepping 1/60 s frames.
 */
#include "UiFixture.h"

#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/DrawNode.h"
#include "engine/ui/ProgressTimer.h"
#include "engine/ui/TableView.h"

namespace {

class Widgets : public UiFixture {
protected:
    void SetUp() override
    {
        // Must come first: writeImage and runScene depend on the folder and the fresh director it
        // prepares.
        UiFixture::SetUp();
        writeImage("bar.png", 100, 20, {0, 200, 0, 255});
        scene_ = runScene();
    }
    qe::Scene* scene_ = nullptr;
};

TEST_F(Widgets, BarProgressShowsTheShareFromItsMidpoint)
{
    qe::ProgressTimer* bar = qe::ProgressTimer::create(qe::Sprite::create("bar.png"));
    ASSERT_NE(bar, nullptr);
    bar->setType(qe::ProgressTimer::Type::Bar);
    // The shape is in fractions of the sprite, with x0, y0 its low corner and x1, y1 the opposite
    // one. Along an axis with rate 1 the span is as long as the percentage and the midpoint sets
    // where it sits: midpoint 1 at 30 percent gives 0.7 to 1, midpoint 0.5 at 50 percent gives
    // 0.25 to 0.75. An axis with rate 0 keeps its full length.
    struct Case {
        qe::Vec2 mid, rate;
        float percent;
        float x0, x1, y0, y1;
    } cases[] = {
        {{0, 0}, {1, 0}, 30, 0.f, 0.3f, 0.f, 1.f}, // grows rightwards from the left
        {{1, 0}, {1, 0}, 30, 0.7f, 1.f, 0.f, 1.f}, // the health bar: anchored on the right
        {{0.5f, 0.5f}, {1, 1}, 50, 0.25f, 0.75f, 0.25f, 0.75f},
        {{0, 0}, {0, 1}, 100, 0.f, 1.f, 0.f, 1.f},
    };
    for (const auto& c : cases) {
        bar->setMidpoint(c.mid);
        bar->setBarChangeRate(c.rate);
        bar->setPercentage(c.percent);
        const auto& s = bar->getShape();
        ASSERT_EQ(s.size(), 4u);
        EXPECT_NEAR(s[0].x, c.x0, 1e-5f);
        EXPECT_NEAR(s[2].x, c.x1, 1e-5f);
        EXPECT_NEAR(s[0].y, c.y0, 1e-5f);
        EXPECT_NEAR(s[2].y, c.y1, 1e-5f);
    }
    // The ends of the range: nothing is drawn at 0, and 140 is held to 100.
    bar->setPercentage(0);
    EXPECT_TRUE(bar->getShape().empty());
    bar->setPercentage(140);
    EXPECT_FLOAT_EQ(bar->getPercentage(), 100.f);
}

TEST_F(Widgets, RadialProgressSweepsClockwiseOrBack)
{
    qe::ProgressTimer* dial = qe::ProgressTimer::create(qe::Sprite::create("bar.png"));
    dial->setPercentage(25);
    // No type is set, so this also pins the radial kind as the default. A quarter turn goes from
    // the centre to the top middle, round the top right corner and ends at the right middle.
    std::vector<qe::Vec2> expected = {{0.5f, 0.5f}, {0.5f, 1.f}, {1.f, 1.f}, {1.f, 0.5f}};
    auto same = [](const std::vector<qe::Vec2>& a, const std::vector<qe::Vec2>& b) {
        // Unequal lengths are settled first, which keeps b[i] in range in the loop.
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].distance(b[i]) > 1e-4f) return false;
        return true;
    };
    EXPECT_TRUE(same(dial->getShape(), expected));
    dial->setReverseDirection(true);
    // The same quarter mirrored to the left side.
    EXPECT_TRUE(same(dial->getShape(), {{0.5f, 0.5f}, {0.5f, 1.f}, {0.f, 1.f}, {0.f, 0.5f}}));
    dial->setReverseDirection(false);
    dial->setPercentage(100);
    EXPECT_EQ(dial->getShape().size(), 7u); // centre, start, four corners, end
}

TEST_F(Widgets, ProgressToRunsFromTheCurrentPercentage)
{
    qe::ProgressTimer* bar = qe::ProgressTimer::create(qe::Sprite::create("bar.png"));
    scene_->addChild(bar);
    bar->setPercentage(20);
    bar->runAction(qe::ProgressTo::create(1.f, 80));
    // From 20 to 80 in one second is one percent per frame, so 30 frames give 50, and the
    // tolerance of 0.5 would catch an action running a whole frame early or late.
    step(30);
    EXPECT_NEAR(bar->getPercentage(), 50.f, 0.5f);
    // One frame more than the remaining 30, so that rounding in the summed frame times cannot
    // leave the action just short of its end.
    step(31);
    EXPECT_FLOAT_EQ(bar->getPercentage(), 80.f);
    bar->runAction(qe::ProgressFromTo::create(0.5f, 100, 0));
    step(31);
    EXPECT_FLOAT_EQ(bar->getPercentage(), 0.f);
}

TEST_F(Widgets, DrawNodeKeepsFilledShapes)
{
    qe::DrawNode* d = qe::DrawNode::create();
    d->drawSolidRect({0, 0}, {10, 10}, {1, 0, 0, 1});
    const qe::Vec2 tri[3] = {{20, 0}, {30, 0}, {25, 10}};
    d->drawPolygon(tri, 3, {0, 1, 0, 1}, 1.f, {0, 0, 0, 1});
    d->drawSolidCircle({50, 50}, 5, 16, {0, 0, 1, 1});
    // Two for the rectangle, one for the triangle's fill, six for its border at two per edge, and
    // one per segment of the circle.
    EXPECT_EQ(d->getTriangleCount(), 2u + 1u + 6u + 16u);
    EXPECT_TRUE(d->containsPoint({5, 5}));
    EXPECT_TRUE(d->containsPoint({25, 5}));
    EXPECT_TRUE(d->containsPoint({25, -0.5f})); // in the border, outside the edge
    EXPECT_TRUE(d->containsPoint({52, 52}));
    EXPECT_FALSE(d->containsPoint({15, 5}));
    // About 5.7 from the centre of a circle of radius 5, yet inside its bounding box, so a mere
    // box test would fail here.
    EXPECT_FALSE(d->containsPoint({54, 54}));
    d->clear();
    EXPECT_EQ(d->getTriangleCount(), 0u);
}

// Ten rows of 50 in a view of 120: rows 0..2 show at the top.
struct Rows : qe::TableViewDataSource, qe::TableViewDelegate {
    ssize_t numberOfCellsInTableView(qe::TableView*) override { return count; }
    qe::Size cellSizeForTable(qe::TableView*) override { return {200, 50}; }
    qe::TableViewCell* tableCellAtIndex(qe::TableView* table, ssize_t) override
    {
        // dequeueCell gives null when no cell is free, and then a new one is made. The two
        // counters together tell how many times the table asked for a cell.
        qe::TableViewCell* c = table->dequeueCell();
        if (c)
            ++reused;
        else
            ++made, c = qe::TableViewCell::create();
        return c;
    }
    void tableCellTouched(qe::TableView*, qe::TableViewCell* cell) override { touched.push_back(cell->getIdx()); }
    void scrollViewDidScroll(qe::TableView*) override { ++scrolls; }
    ssize_t count = 10;
    int made = 0, reused = 0, scrolls = 0;
    std::vector<ssize_t> touched;
};

std::vector<ssize_t> shown(qe::TableView* t)
{
    std::vector<ssize_t> v;
    for (auto* c : t->getCellsInView()) v.push_back(c->getIdx());
    // Sorted so that the checks do not depend on the order in which the table keeps its cells.
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(Widgets, TableViewFillsTopDownAndReusesCellsAsItScrolls)
{
    Rows rows;
    qe::TableView* table = qe::TableView::create(&rows, {200, 120});
    table->setDelegate(&rows);
    table->setVerticalFillOrder(qe::TableView::FillOrder::TopDown);
    table->setPosition(100, 100);
    scene_->addChild(table);
    table->reloadData();
    EXPECT_EQ(table->getScrollContentSize(), qe::Size(200, 500));
    // The offset is the content's bottom edge relative to the view's: 120 - 500 = -380 lines up
    // both tops.
    EXPECT_EQ(table->getContentOffset(), qe::Vec2(0, -380)); // the top of the list
    EXPECT_EQ(shown(table), (std::vector<ssize_t>{0, 1, 2}));
    // Row 0 sits at the top of the content.
    EXPECT_EQ(table->cellAtIndex(0)->getPosition(), qe::Vec2(0, 450));
    EXPECT_EQ(rows.made, 3);

    table->setContentOffset({0, -280}); // 100 further down the list
    // The view now covers content heights 280 to 400. Row 2 spans 350 to 400 and row 4 spans 250
    // to 300, while row 1 starts at 400 and merely touches the edge.
    EXPECT_EQ(shown(table), (std::vector<ssize_t>{2, 3, 4}));
    // Three cells for the first fill and two for rows 3 and 4; row 2 stayed in view and was not
    // asked for again.
    EXPECT_EQ(rows.made + rows.reused, 5);
    EXPECT_EQ(rows.made, 3) << "rows 3 and 4 reuse the cells of rows 0 and 1";

    table->setContentOffset({0, 999}); // clamped to the bottom
    EXPECT_EQ(table->getContentOffset(), qe::Vec2(0, 0));
    EXPECT_EQ(shown(table), (std::vector<ssize_t>{7, 8, 9}));
    EXPECT_EQ(rows.made, 3);

    table->setContentOffset({0, -380}, true);
    EXPECT_EQ(table->getContentOffset(), qe::Vec2(0, 0)); // animated: not yet
    step(4);
    // After four frames the offset must be well on its way but not there yet; ten more must bring
    // it exactly to the target.
    EXPECT_LT(table->getContentOffset().y, -100.f);
    EXPECT_GT(table->getContentOffset().y, -380.f);
    step(10);
    EXPECT_EQ(table->getContentOffset(), qe::Vec2(0, -380));
    EXPECT_EQ(shown(table), (std::vector<ssize_t>{0, 1, 2}));
    EXPECT_GT(rows.scrolls, 3);
    // A view of 120 can cut across four rows of 50 while moving, for example two whole ones and
    // parts of two more, so one extra cell is allowed.
    EXPECT_LE(rows.made, 4) << "never more cells than can show at once";

    const int made = rows.made;
    rows.count = 2; // fewer rows than fit: both show, row 0 at the top of the view
    table->reloadData();
    EXPECT_EQ(shown(table), (std::vector<ssize_t>{0, 1}));
    EXPECT_EQ(table->getContentOffset(), qe::Vec2(0, 0));
    // Two rows fill 100 of the 120, and row 0 still hangs from the top: 120 - 50 = 70.
    EXPECT_EQ(table->cellAtIndex(0)->getPosition(), qe::Vec2(0, 70));
    EXPECT_EQ(rows.made, made);
}

TEST_F(Widgets, TableViewTapsTouchCellsAndDragsScroll)
{
    Rows rows;
    qe::TableView* table = qe::TableView::create(&rows, {200, 120});
    table->setDelegate(&rows);
    table->setVerticalFillOrder(qe::TableView::FillOrder::TopDown);
    table->setPosition(100, 100);
    scene_->addChild(table);
    table->reloadData();
    step(1);
    auto* events = qe::Director::getInstance()->getEventDispatcher();
    // World y 160 is 60 above the view's bottom, 60 below its top: the second row.
    events->handleTouchBegan(1, {150, 160});
    events->handleTouchMoved(1, {152, 162}); // within the tap slop
    events->handleTouchEnded(1, {152, 162});
    EXPECT_EQ(rows.touched, (std::vector<ssize_t>{1}));
    events->handleTouchBegan(2, {150, 110});
    events->handleTouchMoved(2, {150, 140});
    events->handleTouchMoved(2, {150, 210});
    events->handleTouchEnded(2, {150, 210});
    EXPECT_EQ(rows.touched.size(), 1u) << "a drag is not a tap";
    // The finger went up by 100 in all, from 110 to 210, and the list follows the full distance,
    // including the part that first told the drag from a tap: -380 + 100 = -280.
    EXPECT_EQ(table->getContentOffset(), qe::Vec2(0, -280));
    events->handleTouchBegan(3, {50, 50}); // outside the view: not ours
    events->handleTouchEnded(3, {50, 50});
    EXPECT_EQ(rows.touched.size(), 1u);
}

// Rows whose cells show a version: a cell made for row i in version v carries the tag
// v * 100 + i, so a refreshed row can be told from a stale one.
struct VersionedRows : qe::TableViewDataSource {
    ssize_t numberOfCellsInTableView(qe::TableView*) override { return 10; }
    qe::Size cellSizeForTable(qe::TableView*) override { return {200, 50}; }
    qe::TableViewCell* tableCellAtIndex(qe::TableView* table, ssize_t idx) override
    {
        asked.push_back(idx);
        qe::TableViewCell* c = table->dequeueCell();
        if (!c) c = qe::TableViewCell::create();
        // Set on reused cells too, since a dequeued cell still carries the tag of the row it
        // showed before.
        c->setTag(int(version * 100 + idx));
        return c;
    }
    int version = 1;
    std::vector<ssize_t> asked;
};

TEST_F(Widgets, TableViewRefreshesOneCellInPlace)
{
    VersionedRows rows;
    qe::TableView* table = qe::TableView::create(&rows, {200, 120});
    table->setVerticalFillOrder(qe::TableView::FillOrder::TopDown);
    scene_->addChild(table);
    table->reloadData();
    table->setContentOffset({0, -280}); // rows 2 to 4 show
    ASSERT_EQ(shown(table), (std::vector<ssize_t>{2, 3, 4}));
    const qe::Vec2 at = table->cellAtIndex(3)->getPosition();
    // Both counts are taken before the refresh; if they hold afterwards, the refresh neither left
    // an extra cell in the container nor used up or added a free one.
    const size_t cells = table->getContainer()->getChildren().size(), free = table->getFreeCellCount();
    // Drops the requests made by the reload and the scroll, so that what follows is due to the
    // refresh alone.
    rows.asked.clear();

    rows.version = 2;
    table->updateCellAtIndex(3);
    EXPECT_EQ(rows.asked, (std::vector<ssize_t>{3}));
    EXPECT_EQ(table->getContentOffset(), qe::Vec2(0, -280)) << "the offset stays";
    EXPECT_EQ(shown(table), (std::vector<ssize_t>{2, 3, 4}));
    ASSERT_NE(table->cellAtIndex(3), nullptr);
    // Version 2, row 3: 2 * 100 + 3. Row 2 keeps 102 from version 1.
    EXPECT_EQ(table->cellAtIndex(3)->getTag(), 203);
    EXPECT_EQ(table->cellAtIndex(3)->getPosition(), at);
    EXPECT_EQ(table->cellAtIndex(2)->getTag(), 102) << "the other rows are not asked again";
    EXPECT_EQ(table->getContainer()->getChildren().size(), cells);
    EXPECT_EQ(table->getFreeCellCount(), free) << "the refreshed row reused its own cell";

    // Rows out of view, or past the end, are left for later.
    for (ssize_t idx : {0, 9, 10, -1}) table->updateCellAtIndex(idx);
    // Still the single earlier request: none of those four indices made the table ask for a cell.
    EXPECT_EQ(rows.asked, (std::vector<ssize_t>{3}));
    table->setContentOffset({0, 0});
    // Row 9 is asked for once it scrolls into view, and so it gets the current version: 209.
    EXPECT_EQ(table->cellAtIndex(9)->getTag(), 209);
}

} // namespace
