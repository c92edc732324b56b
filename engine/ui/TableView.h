#pragma once

#include "engine/scene/Node.h"

#include <vector>

namespace qe {

class EventListenerTouchOneByOne;
class TableView;
class Touch;

class TableViewCell : public Node {
public:
    static TableViewCell* create();
    const char* getTraceName() const override { return "TableViewCell"; }
    ssize_t getIdx() const { return idx_; }
    void setIdx(ssize_t idx) { idx_ = idx; }
    // Back to unused, before it is handed out again.
    void reset() { idx_ = -1; }

private:
    ssize_t idx_ = -1;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual ssize_t numberOfCellsInTableView(TableView* table) = 0;
    virtual Size tableCellSizeForIndex(TableView* table, ssize_t) { return cellSizeForTable(table); }
    virtual Size cellSizeForTable(TableView*) { return {}; }
    // A cell for the row: dequeueCell() first, else a new one.
    virtual TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) = 0;
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual void tableCellTouched(TableView* table, TableViewCell* cell) = 0;
    virtual void scrollViewDidScroll(TableView*) {}
};

// A clipped, scrolling list of cells built on demand from a data source. Only the cells
// in view exist; cells that scroll out wait to be handed out again by dequeueCell().
// Vertical lists fill from the top (row 0 at the top) or from the bottom.
//
// The content offset is the container's position: (0, 0) shows the bottom of the
// content, (0, viewHeight - contentHeight) its top. A touch that does not move more
// than a few units is a tap on the cell under it; a longer one drags the list.
class TableView : public Node {
public:
    enum class Direction { Horizontal, Vertical };
    enum class FillOrder { TopDown, BottomUp };

    static TableView* create(TableViewDataSource* source, const Size& viewSize);
    using Node::init;
    bool init(TableViewDataSource* source, const Size& viewSize);
    ~TableView() override;
    const char* getTraceName() const override { return "TableView"; }

    void setDelegate(TableViewDelegate* d) { delegate_ = d; }
    void setDataSource(TableViewDataSource* s) { source_ = s; }
    void setDirection(Direction d) { direction_ = d; }
    Direction getDirection() const { return direction_; }
    void setVerticalFillOrder(FillOrder order);
    FillOrder getVerticalFillOrder() const { return fillOrder_; }
    const Size& getViewSize() const { return viewSize_; }
    void setViewSize(const Size& size);

    // Asks the data source again; the offset goes to the start of the list.
    void reloadData();
    // Asks the data source again for one row, in place: the offset and the other cells stay.
    // A row out of view is built when it scrolls in, as always. The row keeps its size
    // (reloadData() when sizes change).
    void updateCellAtIndex(ssize_t idx);
    // A cell to reuse, or nullptr.
    TableViewCell* dequeueCell();
    // The cell showing the row, or nullptr when it is not in view.
    TableViewCell* cellAtIndex(ssize_t idx) const;
    const std::vector<TableViewCell*>& getCellsInView() const { return used_; }
    // The rows the data source gave at the last reload.
    ssize_t getRowCount() const { return offsets_.size() < 2 ? 0 : ssize_t(offsets_.size()) - 1; }
    // Where a row lies in the list's own space at the current offset (partly or wholly
    // outside the view when scrolled away).
    Rect rowRect(ssize_t idx) const;
    // Scrolls, at once, the least that shows the whole row.
    void showRow(ssize_t idx);
    // What a tap on the row does, without a finger: the row is scrolled into view and the
    // delegate hears of its cell. False when a touch could not reach the list (hidden,
    // touch off) or there is no such row.
    bool tapRow(ssize_t idx);
    size_t getFreeCellCount() const { return freed_.size(); }

    Vec2 getContentOffset() const;
    // Clamped to the content; animated moves take `duration` seconds (ease out).
    void setContentOffset(Vec2 offset, bool animated = false, float duration = 0.15f);
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const;
    // The size of everything in the list (the container's size).
    Size getScrollContentSize() const { return scrollSize_; }
    Node* getContainer() const { return container_; }
    bool isTouchEnabled() const { return touchEnabled_; }
    void setTouchEnabled(bool on) { touchEnabled_ = on; }

    void update(float dt) override;
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const AffineTransform& parentTransform, uint8_t parentOpacity,
               Color3B parentColor) override;

private:
    void computeOffsets();
    ssize_t indexAt(float along) const;
    Vec2 cellPosition(ssize_t idx) const;
    void refreshCells();
    void useCell(TableViewCell* cell, ssize_t idx);
    void freeCell(size_t usedIndex);
    void applyOffset(Vec2 offset);
    bool touchBegan(Touch* t);
    void touchMoved(Touch* t);
    void touchEnded(Touch* t);

    TableViewDataSource* source_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    Node* container_ = nullptr;
    Size viewSize_;
    Size scrollSize_;
    Direction direction_ = Direction::Vertical;
    FillOrder fillOrder_ = FillOrder::BottomUp;
    std::vector<float> offsets_; // start of each cell along the axis, plus the end
    std::vector<TableViewCell*> used_;
    std::vector<TableViewCell*> freed_;
    EventListenerTouchOneByOne* listener_ = nullptr;
    bool touchEnabled_ = true;
    bool dragging_ = false;
    int touchId_ = -1;
    bool animating_ = false;
    Vec2 animFrom_, animTo_;
    float animTime_ = 0.f, animDuration_ = 0.f;
};

} // namespace qe
