/*
 * Shows one tutorial step as a layer over the screen and takes it off again once it is done. The
 * mask is built whole in init: a dark layer with a hole cut around the step's widget, a caption
 * bubble and a listener that takes touches. A touch in the hole, or outside a level a key press on
 * the widget, leads to CompleteStep, which drops the step from the shared maps in
 * g_pGameinfo->mSsidInfo, resumes the level if this mask paused it and announces the next step.
 * Those maps must hold the step's widget before a mask can be created.
 */
#include "GuidMask.h"

#include <algorithm>
#include <cmath>

#include <json/value.h>

#include "engine/base/Log.h"
#include "engine/base/Trace.h"
#include "engine/scene/Event.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Label.h"
#include "engine/scene/Touch.h"
#include "engine/ui/ClippingNode.h"
#include "engine/ui/DrawNode.h"
#include "engine/ui/FocusScope.h"
#include "engine/ui/LabelBMFont.h"
#include "engine/ui/LayoutReader.h"

#include "AppDelegate.h"
#include "GameInfo.h"
#include "GameLayer.h"

namespace {

constexpr int kCirclePoints = 100;

// These helpers read the table's current row, so mnCurRow has to be set before they are called. A
// missing column gives an empty text here and 0 in the two below.
const char* Text(CTable* table, const char* column)
{
    CField* field = table->FieldByName(column);
    return field ? field->AsString() : "";
}
int Int(CTable* table, const char* column)
{
    CField* field = table->FieldByName(column);
    return field ? field->AsInt() : 0;
}
// A guide row without ui_scale gets 0 here, which makes the hole zero wide, and init then refuses
// the step.
float Float(CTable* table, const char* column)
{
    CField* field = table->FieldByName(column);
    return field ? field->AsFloat() : 0.f;
}

// The point is the hole's middle in whole numbers: an origin x of 100 and a width of 51 give
// 125.5, written as 126. An empty caption leaves the field out, as for a finished step.
void TraceStep(const std::string& event, int row, const char* phase, const qe::Rect& hole, const std::string& caption)
{
    Json::Value line(Json::objectValue);
    line["event"] = "guide";
    line["step"] = event;
    line["row"] = row;
    line["phase"] = phase;
    // Where to touch, so a scripted run can follow the tutorial.
    line["x"] = static_cast<int>(std::lround(hole.origin.x + hole.size.width / 2));
    line["y"] = static_cast<int>(std::lround(hole.origin.y + hole.size.height / 2));
    if (!caption.empty()) line["caption"] = caption;
    qe::Trace::write(line);
}

} // namespace

// A mask that init refuses was never autoreleased, so it is deleted directly. One that succeeds is
// autoreleased and needs a parent to keep it.
CGuidMask* CGuidMask::create(int row, const std::string& event)
{
    auto* mask = new CGuidMask();
    if (mask->init(row, event)) return static_cast<CGuidMask*>(mask->autorelease());
    delete mask;
    return nullptr;
}

qe::Rect CGuidMask::HoleOf(qe::Node* widget, float scale, qe::Vec2 offset)
{
    qe::Vec2 p = widget->getPosition();
    if (qe::Node* parent = widget->getParent()) p = parent->convertToWorldSpace(p);
    const qe::Size& content = widget->getContentSize();
    const qe::Size s(content.width * scale, content.height * scale);
    const qe::Vec2& a = widget->getAnchorPoint();
    // p is the widget's anchor point, so the hole grows from there. A 100 x 40 widget anchored at
    // its lower left corner at (10, 20) with scale 1.5 becomes 150 x 60 around the middle (85,
    // 50), which puts the origin back at (10, 20).
    const qe::Vec2 c(p.x + (0.5f - a.x) * s.width + offset.x, p.y + (0.5f - a.y) * s.height + offset.y);
    return qe::Rect(c.x - s.width / 2, c.y - s.height / 2, s.width, s.height);
}

bool CGuidMask::init(int row, const std::string& event)
{
    if (!qe::Layer::init() || !g_pGameinfo) return false;
    auto step = g_pGameinfo->mSsidInfo.mmGuides.find(row);
    if (step == g_pGameinfo->mSsidInfo.mmGuides.end() || !step->second.mpNode) return false;
    CTable* guide = g_pGameinfo->GetTable(CSV_GUIDE);
    if (!guide || row < 1 || row > guide->mnRowCount) return false;
    mnRow = row;
    mstrEvent = event;

    auto* clip = qe::ClippingNode::create();
    auto* dark = qe::LayerColor::create(qe::Color4B{0, 0, 0, 170});
    if (!clip || !dark) return false;
    clip->addChild(dark, 100);
    addChild(clip);

    // From here on the column helpers read this step's row.
    guide->mnCurRow = row;
    const std::string layout = std::string("ress/ui/") + Text(guide, "ccbi");
    qe::LayoutReader* reader = qe::LayoutReader::create();
    reader->setRootPath("ress/ui/");
    qe::Node* bubble = reader->readNodeGraphFromFile(layout);
    if (!bubble) {
        qe::log("guide row %d: bubble layout %s: %s", row, layout.c_str(), reader->getLastError().c_str());
        return false;
    }
    // The caption may be either label class; with neither, the step is refused rather than shown
    // without words.
    qe::Node* caption = CGameInfo::GetNeedNode(bubble, Int(guide, "ccbi_tag"));
    auto* label = dynamic_cast<qe::Label*>(caption);
    auto* fontLabel = dynamic_cast<qe::LabelBMFont*>(caption);
    if (!label && !fontLabel) {
        qe::log("guide row %d: bubble layout %s has no caption label under tag %d", row, layout.c_str(),
                Int(guide, "ccbi_tag"));
        return false;
    }
    // Played with keys, a step may say so in words of its own: the language text under its
    // event name and "_keys".
    std::string text = Text(guide, "caption");
    if (g_pGameinfo->mbKeysInUse) {
        const std::string keys = std::string(Text(guide, "ID")) + "_keys";
        // A lookup that returns the key itself counts as no text, and the table's caption stays.
        const char* said = CGameInfo::GetChinese(keys.c_str());
        if (keys != said) text = said;
    }
    mstrCaption = text;
    if (label) label->setString(text);
    if (fontLabel) fontLabel->setString(text);
    addChild(bubble, 200);

    const qe::Rect hole = HoleOf(step->second.mpNode, Float(guide, "ui_scale"),
                                 qe::Vec2(Int(guide, "ui_offsetx"), Int(guide, "ui_offsety")));
    // Every touch is taken until the hole is touched: a hole nobody can touch would hold
    // the game for good.
    const qe::Vec2 middle(hole.origin.x + hole.size.width / 2, hole.origin.y + hole.size.height / 2);
    // Only the middle has to be on the screen, edges included, so a hole partly outside still
    // passes.
    if (hole.size.width < 1.f || hole.size.height < 1.f || middle.x < 0.f || middle.y < 0.f ||
        middle.x > g_Winsize.width || middle.y > g_Winsize.height) {
        qe::log("guide row %d: the hole around \"%s\" (%.0f x %.0f at %.0f, %.0f) cannot be touched on the screen", row,
                Text(guide, "com_flag"), hole.size.width, hole.size.height, middle.x, middle.y);
        return false;
    }
    const qe::Vec2 c(hole.origin.x + hole.size.width / 2, hole.origin.y + hole.size.height / 2);
    // The bubble's offsets count from the hole's middle, so it moves along with the widget.
    bubble->setPosition(c + qe::Vec2(Int(guide, "offsetx"), Int(guide, "offsety")));

    auto* stencil = qe::DrawNode::create();
    if (!stencil) return false;
    const qe::Color4F white{1.f, 1.f, 1.f, 1.f};
    if (Int(guide, "shape") == 1) {
        stencil->drawSolidRect(hole.origin, qe::Vec2(hole.maxX(), hole.maxY()), white);
    } else {
        // The circle takes the longer side: a hole of 120 x 60 gets a radius of 60. Touches are
        // tested against the rectangle for either shape.
        const float radius = std::max(hole.size.width, hole.size.height) / 2;
        qe::Vec2 points[kCirclePoints];
        for (int i = 0; i < kCirclePoints; ++i) {
            const float angle = 2.f * static_cast<float>(M_PI) * i / kCirclePoints;
            points[i] = qe::Vec2(c.x + radius * std::cos(angle), c.y + radius * std::sin(angle));
        }
        stencil->drawPolygon(points, kCirclePoints, white, 0.f, white);
    }
    clip->setStencil(stencil);
    // Inverted, the stencil marks where the dark layer is left out instead of where it is drawn.
    clip->setInverted(true);

    mHitRect = hole;

    // Outside a level the keys follow the step as touches do: the step's widget is the only
    // one, and pressing it completes the step. (In a level each control has its own key.)
    if (!g_pGameinfo->mpGameLayer) {
        if (qe::FocusScope* keys = qe::FocusScope::create(true)) {
            // The callback holds a bare `this`; the scope hangs below the bubble, which is a child
            // of this mask.
            keys->addWidget(step->second.mpNode, [this] { CompleteStep(); });
            bubble->addChild(keys);
        }
    }

    auto* listener = qe::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](qe::Touch* touch, qe::Event* e) { return onTouchBegan(touch, e); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

bool CGuidMask::onTouchBegan(qe::Touch* touch, qe::Event*)
{
    // Touching anywhere ends key mode, so the next mask built shows the plain caption.
    if (g_pGameinfo) g_pGameinfo->mbKeysInUse = false;
    if (!mbDone && touch && mHitRect.containsPoint(touch->getLocation())) CompleteStep();
    return true;
}

void CGuidMask::CompleteStep()
{
    // Both touch and key can lead here; mbDone lets the step finish once.
    if (mbDone || !g_pGameinfo) return;
    mbDone = true;
    SSsidInfo& info = g_pGameinfo->mSsidInfo;
    std::string next;
    auto step = info.mmGuides.find(mnRow);
    if (step != info.mmGuides.end()) {
        // The next step's name is copied before the erase destroys the entry that holds it.
        next = step->second.mstrNextId;
        info.mmGuides.erase(step);
    }
    auto ids = info.mmGuideIds.equal_range(mstrEvent);
    for (auto it = ids.first; it != ids.second; ++it) {
        // Several rows may wait under one event, so just this row's entry goes. The loop must stop
        // there, since the erase invalidates the iterator.
        if (it->second == mnRow) {
            info.mmGuideIds.erase(it);
            break;
        }
    }
    g_pGameinfo->ForgetGuideNode(mnRow);
    // CGuidTriggerObject::Tick watches this count and restarts its quiet time when it changes.
    ++g_pGameinfo->mnGuideStepsDone;
    TraceStep(mstrEvent, mnRow, "done", mHitRect, "");
    // A step that names a successor does not save; the last one of a chain does.
    if (next.empty()) g_pGameinfo->SaveGuideInfo();

    // Lives until the frame ends: the touch that completed the step is still being handled.
    retain();
    autorelease();
    removeFromParent();
    // Resume comes before the next step is announced, or it would undo a pause made for that step.
    if (mbPausedLevel && g_pGameinfo->mpGameLayer) g_pGameinfo->mpGameLayer->ResumeGame();
    if (!next.empty()) g_pGameinfo->ShowGuide(next.c_str());
}

void CGuidMask::TraceShown() { TraceStep(mstrEvent, mnRow, "shown", mHitRect, mstrCaption); }
