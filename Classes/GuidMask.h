#pragma once

#include <string>

#include "engine/base/Math.h"
#include "engine/scene/Layer.h"

namespace qe {
class Event;
class Touch;
} // namespace qe

// One tutorial step on screen: everything darkened but a hole around the step's widget,
// a caption bubble beside it, and every touch taken until the hole is touched.
class CGuidMask : public qe::Layer {
public:
    // `row` is the step's row of the guide table, `event` the name that announced it.
    // Null when the step has no entered widget or its bubble layout cannot be shown.
    static CGuidMask* create(int row, const std::string& event);
    using qe::Layer::init;
    bool init(int row, const std::string& event);
    const char* getTraceName() const override { return "CGuidMask"; }

    // Takes every touch; one inside the hole completes the step.
    virtual bool onTouchBegan(qe::Touch* touch, qe::Event* event);
    // What a touch in the hole does: drops the step, resumes the level, shows the next one.
    void CompleteStep();
    // Writes the step's appearance to the trace, once it is on screen.
    void TraceShown();

    // The hole's place and size in world space, from a widget and the row's numbers.
    static qe::Rect HoleOf(qe::Node* widget, float scale, qe::Vec2 offset);

    qe::Rect mHitRect;
    int mnRow = 0;
    std::string mstrEvent;
    std::string mstrCaption;    // what the bubble says
    bool mbPausedLevel = false; // the level was running and this mask paused it
    bool mbDone = false;
};
