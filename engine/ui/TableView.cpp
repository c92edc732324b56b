/*
 * Shows a long list through a small window by building cells only for the rows in view and sliding
 * their shared container. reloadData measures the rows into running offsets and must run before
 * rows can appear; after that, drags, animation steps and jumps all end in applyOffset, which
 * moves the container, refreshes the cells and tells the delegate. A refresh works out the visible
 * rows from the container's position, moves cells outside that range to a free list and asks the
 * data source for the missing ones. Each cell held in the used or free list carries one reference
 * of the list's own.
 */
#include "engine/ui/TableView.h"

#include "engine/scene/Event.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Touch.h"

#include <algorithm>
#include <cmath>

namespace qe {

namespace {
constexpr float kTapSlop = 8.f; // design units a touch may move and still be a tap
}

TableViewCell* TableViewCell::create() { return makeAutoreleased<TableViewCell>(); }

TableView* TableView::create(TableViewDataSource* source, const Size& viewSize)
{
    return makeAutoreleased<TableView>(source, viewSize);
}

bool TableView::init(TableViewDataSource* source, const Size& viewSize)
{
    if (!Node::init()) return false;
    source_ = source;
    viewSize_ = viewSize;
    setContentSize(viewSize);
    container_ = Node::create();
    addChild(container_);
    listener_ = EventListenerTouchOneByOne::create();
    // Held for the list's whole life, because onExit unregisters the listener and a later onEnter
    // registers the same one again.
    listener_->retain();
    listener_->setSwallowTouches(true);
    listener_->onTouchBegan = [this](Touch* t, Event*) { return touchBegan(t); };
    listener_->onTouchMoved = [this](Touch* t, Event*) { touchMoved(t); };
    listener_->onTouchEnded = [this](Touch* t, Event*) { touchEnded(t); };
    // A cancelled touch ends the drag without a tap; the list stays where it was dragged to.
    listener_->onTouchCancelled = [this](Touch*, Event*) { dragging_ = false, touchId_ = -1; };
    return true;
}

// Gives back the one reference held per cell, free or in use. The listener's callbacks capture
// this, so it must leave the dispatcher before the list is gone; it is null if init stopped early.
TableView::~TableView()
{
    for (auto* c : freed_) c->release();
    for (auto* c : used_) c->release();
    if (listener_) {
        if (listener_->isRegistered()) eventDispatcher_->removeEventListener(listener_);
        listener_->release();
    }
}

void TableView::onEnter()
{
    Node::onEnter();
    if (!listener_->isRegistered()) eventDispatcher_->addEventListenerWithSceneGraphPriority(listener_, this);
    scheduleUpdate();
}

void TableView::onExit()
{
    if (listener_->isRegistered()) eventDispatcher_->removeEventListener(listener_);
    unscheduleUpdate();
    Node::onExit();
}

void TableView::setVerticalFillOrder(FillOrder order)
{
    if (order == fillOrder_) return;
    fillOrder_ = order;
    // Cell positions depend on the fill order, so cells already placed have to be laid out again,
    // which also returns to the start of the list.
    if (!used_.empty()) reloadData();
}

void TableView::setViewSize(const Size& size)
{
    viewSize_ = size;
    setContentSize(size);
    refreshCells();
}

// Three rows of 50 give offsets {0, 50, 100, 150}: one entry more than there are rows, so a row's
// end can be read as the next entry. A negative count from the source is taken as zero.
void TableView::computeOffsets()
{
    const ssize_t n = source_ ? std::max<ssize_t>(0, source_->numberOfCellsInTableView(this)) : 0;
    offsets_.assign(size_t(n) + 1, 0.f);
    float at = 0.f;
    float across = 0.f;
    for (ssize_t i = 0; i < n; ++i) {
        offsets_[size_t(i)] = at;
        Size s = source_->tableCellSizeForIndex(this, i);
        at += direction_ == Direction::Vertical ? s.height : s.width;
        across = std::max(across, direction_ == Direction::Vertical ? s.width : s.height);
    }
    offsets_[size_t(n)] = at;
    // A short top-down list still starts at the top of the view.
    const float height = fillOrder_ == FillOrder::TopDown ? std::max(at, viewSize_.height) : at;
    scrollSize_ = direction_ == Direction::Vertical ? Size(std::max(across, viewSize_.width), height)
                                                    : Size(at, std::max(across, viewSize_.height));
    container_->setContentSize(scrollSize_);
}

Vec2 TableView::cellPosition(ssize_t idx) const
{
    const float start = offsets_[size_t(idx)];
    if (direction_ == Direction::Horizontal) return {start, 0.f};
    // Row 0 has the highest y, and a cell is placed by its lower edge, hence the offset of the
    // row's end. With three rows of 50 in a view 200 high, row 0 lies at 200 - 50 = 150 and row 2
    // at 50.
    if (fillOrder_ == FillOrder::TopDown) return {0.f, scrollSize_.height - offsets_[size_t(idx) + 1]};
    return {0.f, start};
}

// The row covering a distance along the list, counted from the start of row 0.
ssize_t TableView::indexAt(float along) const
{
    const ssize_t n = ssize_t(offsets_.size()) - 1;
    if (n <= 0) return -1;
    // Finds the first start beyond the distance; the row before it covers the point. With offsets
    // {0, 50, 100, 150}, 50 gives row 1. The final end entry is left out of the search, and
    // distances outside the list clamp to the first or last row.
    auto it = std::upper_bound(offsets_.begin(), offsets_.end() - 1, along);
    ssize_t idx = ssize_t(it - offsets_.begin()) - 1;
    return std::clamp<ssize_t>(idx, 0, n - 1);
}

// Content 500 high in a view of 200 may move down to -300. Content smaller than the view gives 0,
// the same as the maximum, so it cannot scroll.
Vec2 TableView::minContainerOffset() const
{
    return {std::min(0.f, viewSize_.width - scrollSize_.width), std::min(0.f, viewSize_.height - scrollSize_.height)};
}

Vec2 TableView::maxContainerOffset() const { return {0.f, 0.f}; }

Vec2 TableView::getContentOffset() const { return container_->getPosition(); }

void TableView::reloadData()
{
    for (auto* c : used_) {
        c->reset();
        container_->removeChild(c, true);
        freed_.push_back(c);
    }
    used_.clear();
    // Comes before the start offset is taken, since minContainerOffset reads the scroll size
    // computed here.
    computeOffsets();
    animating_ = false;
    // Start of the list: the top for top-down vertical lists, else the origin.
    Vec2 start =
        direction_ == Direction::Vertical && fillOrder_ == FillOrder::TopDown ? minContainerOffset() : Vec2{0.f, 0.f};
    applyOffset(start);
}

TableViewCell* TableView::dequeueCell()
{
    if (freed_.empty()) return nullptr;
    TableViewCell* c = freed_.back();
    freed_.pop_back();
    // The free list's reference passes to the autorelease pool, so a cell the caller doesn't use
    // is let go.
    c->autorelease(); // the caller's, as from create(); we retain again when it is used
    return c;
}

TableViewCell* TableView::cellAtIndex(ssize_t idx) const
{
    for (auto* c : used_)
        if (c->getIdx() == idx) return c;
    return nullptr;
}

void TableView::setContentOffset(Vec2 offset, bool animated, float duration)
{
    Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
    offset = {clampf(offset.x, lo.x, hi.x), clampf(offset.y, lo.y, hi.y)};
    if (direction_ == Direction::Vertical)
        offset.x = 0.f;
    else
        offset.y = 0.f;
    // Only records the move; update carries it out. The target is already clamped here, and the
    // clamped start and end keep the steps between them in range.
    if (animated && duration > 0.f) {
        animating_ = true;
        animFrom_ = getContentOffset();
        animTo_ = offset;
        animTime_ = 0.f;
        animDuration_ = duration;
        return;
    }
    animating_ = false;
    applyOffset(offset);
}

void TableView::update(float dt)
{
    if (!animating_) return;
    animTime_ += dt;
    float t = std::min(1.f, animTime_ / animDuration_);
    // Fast first, then slowing: halfway through the time, t = 0.5 gives e = 0.75, three quarters
    // of the way.
    float e = 1.f - (1.f - t) * (1.f - t); // ease out
    applyOffset(animFrom_ + (animTo_ - animFrom_) * e);
    if (t >= 1.f) animating_ = false;
}

void TableView::applyOffset(Vec2 offset)
{
    container_->setPosition(offset);
    refreshCells();
    if (delegate_) delegate_->scrollViewDidScroll(this);
}

void TableView::refreshCells()
{
    // Offsets are empty before the first reload and hold a single entry for a list without rows;
    // neither has anything to show.
    if (!source_ || offsets_.size() < 2) return;
    // The visible span along the list, in content coordinates from row 0.
    const Vec2 off = container_->getPosition();
    float from;
    if (direction_ == Direction::Horizontal)
        from = -off.x;
    else if (fillOrder_ == FillOrder::BottomUp)
        from = -off.y;
    else
        from = scrollSize_.height - (viewSize_.height - off.y); // counted down from the top
    const float to = from + (direction_ == Direction::Horizontal ? viewSize_.width : viewSize_.height);
    const ssize_t first = indexAt(std::max(0.f, from));
    // The small step back keeps out a row that only touches the far edge: with rows of 50 and a
    // span of 0 to 200, the last row is 3, not 4.
    const ssize_t last = indexAt(std::max(0.f, to - 0.001f));
    // Cells that left the view go to the free list.
    for (size_t i = 0; i < used_.size();) {
        // freeCell erases the entry and the next one slides into its place, so the index advances
        // only when a cell is kept.
        const ssize_t idx = used_[i]->getIdx();
        if (idx < first || idx > last)
            freeCell(i);
        else
            ++i;
    }
    for (ssize_t idx = first; idx >= 0 && idx <= last; ++idx) {
        if (cellAtIndex(idx)) continue;
        // The source may return null; the row then stays blank and is asked for again at the next
        // refresh.
        if (TableViewCell* c = source_->tableCellAtIndex(this, idx)) useCell(c, idx);
    }
}

void TableView::freeCell(size_t usedIndex)
{
    // The used list's reference moves to the free list unchanged, which keeps the cell alive once
    // the container drops it.
    TableViewCell* c = used_[usedIndex];
    c->reset();
    container_->removeChild(c, true);
    freed_.push_back(c);
    used_.erase(used_.begin() + ptrdiff_t(usedIndex));
}

void TableView::useCell(TableViewCell* c, ssize_t idx)
{
    c->retain();
    c->setIdx(idx);
    // With the anchor at the lower-left corner, the cell's position and its row size form the
    // rectangle that touchEnded tests.
    c->setAnchorPoint({0.f, 0.f});
    c->setPosition(cellPosition(idx));
    if (c->getParent() != container_) container_->addChild(c);
    used_.push_back(c);
}

void TableView::updateCellAtIndex(ssize_t idx)
{
    if (!source_ || idx < 0 || idx >= ssize_t(offsets_.size()) - 1) return;
    for (size_t i = 0; i < used_.size(); ++i) {
        if (used_[i]->getIdx() != idx) continue;
        // Freed first, so that the data source may hand the same cell out again.
        freeCell(i);
        if (TableViewCell* c = source_->tableCellAtIndex(this, idx)) useCell(c, idx);
        return;
    }
}

Rect TableView::rowRect(ssize_t idx) const
{
    if (idx < 0 || idx >= getRowCount() || !source_) return Rect();
    const Size s = source_->tableCellSizeForIndex(const_cast<TableView*>(this), idx);
    // Adding the container's position turns content coordinates into the list's own.
    return Rect(cellPosition(idx) + container_->getPosition(), s);
}

void TableView::showRow(ssize_t idx)
{
    if (idx < 0 || idx >= getRowCount()) return;
    const Rect r = rowRect(idx);
    Vec2 offset = getContentOffset();
    if (direction_ == Direction::Vertical) {
        // Moves by just the overhang: a row whose top is at 230 in a view of 200 shifts the offset
        // by -30, and one starting at -30 shifts it by +30.
        if (r.maxY() > viewSize_.height) offset.y -= r.maxY() - viewSize_.height;
        if (r.origin.y < 0.f) offset.y -= r.origin.y;
    } else {
        if (r.maxX() > viewSize_.width) offset.x -= r.maxX() - viewSize_.width;
        if (r.origin.x < 0.f) offset.x -= r.origin.x;
    }
    if (offset.x != getContentOffset().x || offset.y != getContentOffset().y) setContentOffset(offset);
}

bool TableView::tapRow(ssize_t idx)
{
    if (!touchEnabled_ || !delegate_ || idx < 0 || idx >= getRowCount()) return false;
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    // Rows out of view have no cell. This scroll isn't animated, so the cell is built before the
    // lookup below.
    showRow(idx);
    TableViewCell* c = cellAtIndex(idx);
    if (!c) return false;
    // Keeps the cell alive through the callback, whatever the delegate does to the list.
    RefPtr<TableViewCell> keep(c);
    delegate_->tableCellTouched(this, c);
    return true;
}

bool TableView::touchBegan(Touch* t)
{
    // One finger at a time: while a touch is being followed, others are refused.
    if (!touchEnabled_ || touchId_ >= 0) return false;
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    Vec2 p = convertToNodeSpace(t->getLocation());
    if (!Rect(0, 0, viewSize_.width, viewSize_.height).containsPoint(p)) return false;
    touchId_ = t->getId();
    dragging_ = false;
    // Touching a list that is still gliding stops it where it is.
    animating_ = false;
    return true;
}

void TableView::touchMoved(Touch* t)
{
    if (t->getId() != touchId_) return;
    // Once set, this holds until the touch ends, so a finger that returns to its starting point
    // does not become a tap.
    if (!dragging_ && t->getLocation().distance(t->getStartLocation()) > kTapSlop) dragging_ = true;
    if (!dragging_) return;
    Vec2 d = t->getDelta();
    AffineTransform inv = getWorldToNodeTransform();
    // A movement has no position, so only the linear part of the inverse applies. In a list scaled
    // by 2, a finger movement of 10 scrolls the content by 5.
    Vec2 local{inv.a * d.x + inv.c * d.y, inv.b * d.x + inv.d * d.y};
    setContentOffset(getContentOffset() + local);
}

void TableView::touchEnded(Touch* t)
{
    if (t->getId() != touchId_) return;
    touchId_ = -1;
    if (dragging_ || !delegate_) {
        dragging_ = false;
        return;
    }
    // Cell positions are in the container's space, so the touch is taken there too, which accounts
    // for the scroll offset.
    Vec2 p = container_->convertToNodeSpace(t->getLocation());
    for (TableViewCell* c : used_) {
        const Size s = source_->tableCellSizeForIndex(this, c->getIdx());
        if (Rect(c->getPosition(), s).containsPoint(p)) {
            RefPtr<TableViewCell> keep(c);
            delegate_->tableCellTouched(this, c);
            // Leaves at once, as the delegate may have reloaded the list and changed the cells
            // being looped over.
            return;
        }
    }
}

void TableView::visit(Renderer* renderer, const AffineTransform& parentTransform, uint8_t parentOpacity,
                      Color3B parentColor)
{
    if (!visible_) return;
    if (!renderer) {
        Node::visit(renderer, parentTransform, parentOpacity, parentColor);
        return;
    }
    const AffineTransform world = parentTransform * getNodeToParentTransform();
    // The clip is given in world coordinates and surrounds the whole visit, so that cells partly
    // scrolled out are cut at the view's edge. The hidden case returns earlier, which keeps each
    // push matched by its pop.
    renderer->pushClip(world.applyToRect(Rect(0, 0, viewSize_.width, viewSize_.height)));
    Node::visit(renderer, parentTransform, parentOpacity, parentColor);
    renderer->popClip();
}

} // namespace qe
