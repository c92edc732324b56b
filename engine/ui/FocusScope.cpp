#include "engine/ui/FocusScope.h"

#include "engine/input/KeyBindings.h"
#include "engine/scene/Director.h"
#include "engine/scene/Event.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Scene.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/DrawNode.h"
#include "engine/ui/TableView.h"

#include <algorithm>
#include <cmath>

namespace qe {

namespace {

// Above anything a screen puts on its root.
constexpr int kScopeZ = 100000;
// How far the ring stands off the widget, and how thick it is.
constexpr float kRingGap = 4.f;
constexpr float kRingWidth = 3.f;
// Widgets whose centres are this close in height read as one line (for Tab).
constexpr float kLineHeight = 24.f;
// A move across the direction counts this much more than a move along it.
constexpr float kAcrossWeight = 3.f;
// The half-width of the cone of widgets that lie that way, as across / along.
constexpr float kCone = 1.5f;

struct Manager {
    std::vector<FocusScope*> scopes; // entered, oldest first
    bool keysInUse = false;
    std::function<void(Node*)> pressObserver;
};

Manager& manager()
{
    static Manager m;
    return m;
}

bool interceptKey(const std::string& key, bool down)
{
    // Releases always go on: a key held before a scope came up is let go below it.
    if (!down) return false;
    Manager& m = manager();
    m.keysInUse = true;
    FocusScope* scope = FocusScope::top();
    if (!scope) return false;
    RefPtr<FocusScope> keep(scope); // a press may close the screen it sits on
    const bool used = scope->handleKey(key);
    return used || scope->isModal();
}

// The scopes hear keys before anything in the scene graph, and see touches go by.
void listen()
{
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->setKeyInterceptor(interceptKey);
    dispatcher->setTouchObserver([] { manager().keysInUse = false; });
}

bool visibleChain(const Node* node)
{
    for (const Node* n = node; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

// The world-space box around a rectangle of a node's space.
Rect worldBox(const Node* node, const Rect& local)
{
    const Vec2 corners[4] = {node->convertToWorldSpace(local.origin),
                             node->convertToWorldSpace({local.maxX(), local.minY()}),
                             node->convertToWorldSpace({local.minX(), local.maxY()}),
                             node->convertToWorldSpace({local.maxX(), local.maxY()})};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Vec2& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// The gap between two intervals, 0 when they overlap.
float gap(float a0, float a1, float b0, float b1) { return std::max(0.f, std::max(a0, b0) - std::min(a1, b1)); }

} // namespace

void FocusScope::defineKeys()
{
    KeyBindings& keys = KeyBindings::instance();
    if (keys.hasAction("menu_press")) return;
    keys.defineAction("menu_up", {"Up"});
    keys.defineAction("menu_down", {"Down"});
    keys.defineAction("menu_left", {"Left"});
    keys.defineAction("menu_right", {"Right"});
    keys.defineAction("menu_next", {"Tab"});
    keys.defineAction("menu_press", {"Return", "Keypad Enter"});
    keys.defineAction("menu_back", {"Escape", "Backspace"});
}

FocusScope* FocusScope::attach(Node* root, bool modal)
{
    if (!root) return nullptr;
    FocusScope* scope = create(modal);
    if (!scope) return nullptr;
    scope->addControlsUnder(root);
    root->addChild(scope, kScopeZ);
    return scope;
}

FocusScope* FocusScope::attach(Node* root, bool modal, std::vector<ControlFn> main, std::vector<ControlFn> back)
{
    FocusScope* scope = attach(root, modal);
    if (!scope) return nullptr;
    scope->setMainActions(std::move(main));
    scope->setBackActions(std::move(back));
    return scope;
}

FocusScope* FocusScope::create(bool modal) { return makeAutoreleased<FocusScope>(modal); }

bool FocusScope::init(bool modal)
{
    if (!Node::init()) return false;
    defineKeys();
    modal_ = modal;
    ring_ = DrawNode::create();
    if (!ring_) return false;
    ring_->setVisible(false);
    addChild(ring_);
    items_.reserve(64);
    return true;
}

FocusScope::~FocusScope()
{
    std::vector<FocusScope*>& scopes = manager().scopes;
    scopes.erase(std::remove(scopes.begin(), scopes.end(), this), scopes.end());
}

void FocusScope::onEnter()
{
    Node::onEnter();
    listen();
    std::vector<FocusScope*>& scopes = manager().scopes;
    scopes.erase(std::remove(scopes.begin(), scopes.end(), this), scopes.end());
    scopes.push_back(this);
    scheduleUpdate();
}

void FocusScope::onExit()
{
    std::vector<FocusScope*>& scopes = manager().scopes;
    scopes.erase(std::remove(scopes.begin(), scopes.end(), this), scopes.end());
    unscheduleUpdate();
    Node::onExit();
}

FocusScope* FocusScope::top()
{
    Scene* running = Director::getInstance()->getRunningScene();
    const std::vector<FocusScope*>& scopes = manager().scopes;
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
        FocusScope* s = *it;
        if (s->active_ && s->isRunning() && running && s->getScene() == running && visibleChain(s)) return s;
    }
    return nullptr;
}

bool FocusScope::keysInUse() { return manager().keysInUse; }
void FocusScope::setPressObserver(std::function<void(Node*)> fn) { manager().pressObserver = std::move(fn); }
void FocusScope::setKeysInUse(bool on) { manager().keysInUse = on; }

void FocusScope::addControlsUnder(Node* root)
{
    if (root && std::find(roots_.begin(), roots_.end(), root) == roots_.end()) roots_.push_back(root);
}

void FocusScope::addList(TableView* list)
{
    if (list) lists_.emplace_back(list);
}

void FocusScope::addWidget(Node* node, std::function<void()> press)
{
    if (node) widgets_.push_back({RefPtr<Node>(node), std::move(press)});
}

bool FocusScope::onScreen(const Rect& r) const
{
    if (r.size.width <= 0.f || r.size.height <= 0.f) return false;
    Director* director = Director::getInstance();
    const Size size = director->getVisibleSize();
    if (size.width <= 0.f || size.height <= 0.f) return true; // no view: nothing to be off
    const Vec2 origin = director->getVisibleOrigin();
    return Rect(origin, size).containsPoint({r.midX(), r.midY()});
}

bool FocusScope::rectOf(Kind kind, Node* node, ssize_t row, Rect& out) const
{
    if (!node) return false;
    if (kind == Kind::Row) {
        auto* list = static_cast<TableView*>(node);
        const Rect r = list->rowRect(row);
        if (r.size.width <= 0.f || r.size.height <= 0.f) return false;
        out = worldBox(list, r);
        return true;
    }
    const Size& s = node->getContentSize();
    out = worldBox(node, Rect(0.f, 0.f, s.width, s.height));
    return true;
}

void FocusScope::collectControls(Node* node)
{
    if (!node->isVisible() || node == this) return;
    if (auto* control = dynamic_cast<Control*>(node)) {
        Item item;
        item.kind = Kind::Control;
        item.node = node;
        if (control->isEnabled() && control->isRunning() && !control->isPaused() &&
            rectOf(Kind::Control, node, -1, item.rect) && onScreen(item.rect))
            items_.push_back(item);
    }
    for (Node* child : node->getChildren()) collectControls(child);
}

void FocusScope::collect()
{
    items_.clear();
    for (Node* root : roots_)
        if (root->isRunning() && visibleChain(root)) collectControls(root);
    for (const RefPtr<TableView>& list : lists_) {
        if (!list->isRunning() || !list->isTouchEnabled() || !visibleChain(list.get())) continue;
        const Size view = list->getViewSize();
        for (TableViewCell* cell : list->getCellsInView()) {
            const ssize_t row = cell->getIdx();
            const Rect local = list->rowRect(row);
            // A row half scrolled away is still there to step to, not to be chosen by eye.
            if (!Rect(0.f, 0.f, view.width, view.height).containsPoint({local.midX(), local.midY()})) continue;
            Item item;
            item.kind = Kind::Row;
            item.node = list.get();
            item.row = row;
            if (rectOf(Kind::Row, list.get(), row, item.rect) && onScreen(item.rect)) items_.push_back(item);
        }
    }
    for (size_t i = 0; i < widgets_.size(); ++i) {
        Node* node = widgets_[i].node.get();
        Item item;
        item.kind = Kind::Widget;
        item.node = node;
        item.widget = int(i);
        if (node->isRunning() && visibleChain(node) && rectOf(Kind::Widget, node, -1, item.rect) && onScreen(item.rect))
            items_.push_back(item);
    }
    // Reading order: lines from the top, each from the left.
    const float height = std::max(1.f, Director::getInstance()->getWinSize().height);
    for (size_t i = 0; i < items_.size(); ++i) items_[i].order = int(i);
    std::sort(items_.begin(), items_.end(), [height](const Item& a, const Item& b) {
        const int la = int(std::floor((height - a.rect.midY()) / kLineHeight));
        const int lb = int(std::floor((height - b.rect.midY()) / kLineHeight));
        if (la != lb) return la < lb;
        if (a.rect.midX() != b.rect.midX()) return a.rect.midX() < b.rect.midX();
        return a.order < b.order;
    });
}

int FocusScope::findFocused() const
{
    if (!focused_) return -1;
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].node == focused_.get() && items_[i].row == focusedRow_) return int(i);
    return -1;
}

void FocusScope::focusItem(const Item& item, bool byDefault)
{
    focused_.reset(item.node);
    focusedRow_ = item.kind == Kind::Row ? item.row : -1;
    byDefault_ = byDefault;
}

bool FocusScope::focusDefault()
{
    // The main actions in their order of preference.
    for (ControlFn fn : mainActions_)
        for (const Item& item : items_)
            if (item.kind == Kind::Control && static_cast<Control*>(item.node)->hasAction(fn)) {
                focusItem(item, true);
                return true;
            }
    for (const Item& item : items_)
        if (item.kind == Kind::Row) {
            focusItem(item, true);
            return true;
        }
    if (items_.empty()) return false;
    focusItem(items_.front(), true);
    return true;
}

bool FocusScope::focus(Node* node, ssize_t row)
{
    collect();
    for (const Item& item : items_)
        if (item.node == node && (item.kind != Kind::Row || item.row == row)) {
            focusItem(item);
            return true;
        }
    return false;
}

bool FocusScope::move(Vec2 d)
{
    collect();
    // A focus the player has not chosen is the main widget now, seen or not yet.
    if (byDefault_ || !focused_) focusDefault();
    const int at = findFocused();
    Item current;
    if (at >= 0) {
        current = items_[size_t(at)];
    } else {
        // A focused control that cannot be pressed now (disabled by its own press) still
        // marks where the player is.
        current.rect = focusedRect();
        current.node = nullptr;
        if (!onScreen(current.rect)) return focusDefault();
    }
    if (at >= 0 && current.kind == Kind::Row) {
        // Along the list: the next row, scrolled into view, even if it is out of sight now.
        auto* list = static_cast<TableView*>(current.node);
        const bool vertical = list->getDirection() == TableView::Direction::Vertical;
        const float along = vertical ? d.y : d.x;
        if (along != 0.f) {
            ssize_t step = along > 0.f ? 1 : -1;
            if (vertical && list->getVerticalFillOrder() == TableView::FillOrder::TopDown) step = -step;
            const ssize_t row = current.row + step;
            if (row >= 0 && row < list->getRowCount()) {
                list->showRow(row);
                focused_.reset(list);
                focusedRow_ = row;
                byDefault_ = false;
                return true;
            }
        }
    }
    const Vec2 c(current.rect.midX(), current.rect.midY());
    // The nearest widget that way: side by side counts most, then within a cone of about
    // 55 degrees; one far off to the side only when nothing else lies that way.
    int best = -1;
    float bestScore = 0.f;
    bool bestInCone = false;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (int(i) == at) continue;
        const Item& item = items_[i];
        const Vec2 v(item.rect.midX() - c.x, item.rect.midY() - c.y);
        const float along = v.x * d.x + v.y * d.y;
        if (along <= 1.f) continue;
        // Across: how far the two lie apart beside the direction (0 when side by side).
        const float across = d.x != 0.f
                                 ? gap(current.rect.minY(), current.rect.maxY(), item.rect.minY(), item.rect.maxY())
                                 : gap(current.rect.minX(), current.rect.maxX(), item.rect.minX(), item.rect.maxX());
        const float centreOff = std::fabs(v.x * d.y - v.y * d.x);
        const bool inCone = across <= 0.f || centreOff <= kCone * along;
        const float score = along + kAcrossWeight * across + 0.5f * centreOff;
        if (best < 0 || (inCone && !bestInCone) || (inCone == bestInCone && score < bestScore)) {
            best = int(i);
            bestScore = score;
            bestInCone = inCone;
        }
    }
    if (best >= 0) focusItem(items_[size_t(best)]);
    return true;
}

bool FocusScope::next()
{
    collect();
    if (items_.empty()) return true;
    const int at = findFocused();
    focusItem(items_[at < 0 ? 0 : (size_t(at) + 1) % items_.size()]);
    return true;
}

bool FocusScope::press(const Item& item)
{
    if (manager().pressObserver) manager().pressObserver(item.node);
    switch (item.kind) {
    case Kind::Control: return static_cast<Control*>(item.node)->tap();
    case Kind::Row: return static_cast<TableView*>(item.node)->tapRow(item.row);
    case Kind::Widget: {
        // Copied: the press may end the scope and its widgets with it.
        std::function<void()> fn = widgets_[size_t(item.widget)].press;
        if (fn) fn();
        return true;
    }
    }
    return false;
}

bool FocusScope::pressFocused()
{
    collect();
    if (byDefault_) focusDefault();
    int at = findFocused();
    if (at < 0) {
        // Still there but not to be pressed now (disabled, say): refused, as a tap on it is.
        if (focused_ && onScreen(focusedRect())) return true;
        if (!focusDefault()) return false;
        at = findFocused();
    }
    if (at < 0) return false;
    const Item item = items_[size_t(at)];
    press(item);
    return true;
}

bool FocusScope::pressBack()
{
    if (backActions_.empty()) return false;
    collect();
    for (ControlFn fn : backActions_)
        for (const Item& item : items_)
            if (item.kind == Kind::Control && static_cast<Control*>(item.node)->hasAction(fn)) {
                const Item chosen = item;
                press(chosen);
                return true;
            }
    return false;
}

bool FocusScope::handleKey(const std::string& key)
{
    const KeyBindings& keys = KeyBindings::instance();
    for (const std::string& action : pressActions_)
        if (keys.is(action, key)) return pressFocused();
    if (keys.is("menu_back", key)) return pressBack();
    if (keys.is("menu_up", key)) return move({0.f, 1.f});
    if (keys.is("menu_down", key)) return move({0.f, -1.f});
    if (keys.is("menu_left", key)) return move({-1.f, 0.f});
    if (keys.is("menu_right", key)) return move({1.f, 0.f});
    if (keys.is("menu_next", key)) return next();
    return false;
}

Rect FocusScope::focusedRect() const
{
    Rect r;
    if (!focused_ || !focused_->isRunning() || !visibleChain(focused_.get())) return Rect();
    if (!rectOf(focusedRow_ >= 0 ? Kind::Row : Kind::Control, focused_.get(), focusedRow_, r)) return Rect();
    return r;
}

bool FocusScope::isRingShown() const { return ring_ && ring_->isVisible(); }

void FocusScope::drawRing(const Rect& world)
{
    // In the scope's own space: its parent may be placed and scaled anywhere.
    const Vec2 a = convertToNodeSpace({world.minX() - kRingGap, world.minY() - kRingGap});
    const Vec2 b = convertToNodeSpace({world.maxX() + kRingGap, world.maxY() + kRingGap});
    const Rect r(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    if (r == ringRect_ && ring_->getTriangleCount() > 0) return;
    ringRect_ = r;
    ring_->clear();
    const Color4F ink{0.133f, 0.102f, 0.149f, 0.9f};
    const Color4F gold{1.f, 0.824f, 0.227f, 1.f};
    const float w = kRingWidth;
    auto frame = [this, &r](float out, float width, const Color4F& colour) {
        const float x0 = r.minX() - out, y0 = r.minY() - out, x1 = r.maxX() + out, y1 = r.maxY() + out;
        ring_->drawSolidRect({x0, y0}, {x1, y0 + width}, colour);
        ring_->drawSolidRect({x0, y1 - width}, {x1, y1}, colour);
        ring_->drawSolidRect({x0, y0 + width}, {x0 + width, y1 - width}, colour);
        ring_->drawSolidRect({x1 - width, y0 + width}, {x1, y1 - width}, colour);
    };
    // Gold on an ink edge, so that it reads on light and dark art alike.
    frame(1.f, w + 2.f, ink);
    frame(0.f, w, gold);
}

void FocusScope::update(float)
{
    const bool onTop = top() == this && keysInUse();
    if (!onTop) {
        ring_->setVisible(false);
        return;
    }
    Rect r = focusedRect();
    // A focus the player did not choose follows the screen as it settles (the main button
    // sliding in with its panel); one that went away (a panel slid off, a dialog closed)
    // goes to the main one.
    if (byDefault_ || r.size.width <= 0.f || !onScreen(r)) {
        collect();
        focused_.reset();
        focusedRow_ = -1;
        if (focusDefault()) r = focusedRect();
    }
    if (r.size.width <= 0.f) {
        ring_->setVisible(false);
        return;
    }
    drawRing(r);
    ring_->setVisible(true);
}

} // namespace qe
