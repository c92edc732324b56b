#pragma once

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

#include <string>

namespace qe {

enum class ResolutionPolicy {
    ExactFit,    // stretch each axis on its own
    NoBorder,    // cover the frame: scale = max of the two ratios, centred, may crop
    ShowAll,     // fit inside the frame: scale = min, centred, may leave borders
    FixedHeight, // keep the design height, widen the design to the frame's aspect
    FixedWidth,  // keep the design width, heighten the design to the frame's aspect
};

// The view the engine draws into: its frame size (pixels) and title, and the mapping
// from the design resolution to the frame.
class View : public Ref {
public:
    static View* createWithRect(const std::string& title, const Rect& rect);
    bool init(const std::string& title, const Size& frameSize);

    const std::string& getTitle() const { return title_; }
    void setTitle(const std::string& title) { title_ = title; }
    const Size& getFrameSize() const { return frameSize_; }
    void setFrameSize(float width, float height);
    // The window changed size after launch: the design area keeps its size and aspect and
    // is scaled to fit the new frame, centred, with bars where the aspects differ.
    void resizeFrame(float width, float height);

    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    const Size& getDesignResolutionSize() const { return designSize_; }
    ResolutionPolicy getResolutionPolicy() const { return policy_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    // Where the design area's lower-left lands in the frame, in pixels from the lower-left.
    Vec2 getViewportOrigin() const { return viewportOrigin_; }
    // The part of the design area that is on screen.
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;

    // A frame pixel (y down from the top-left, as windows report) in design units (y up).
    Vec2 frameToDesign(Vec2 framePixel) const;
    Vec2 designToFrame(Vec2 design) const;

private:
    void updateScale();
    std::string title_;
    // All set by init: the engine has no size of its own.
    Size frameSize_;
    Size designSize_;
    Size requestedDesign_;
    ResolutionPolicy policy_ = ResolutionPolicy::ShowAll;
    float scaleX_ = 1.f, scaleY_ = 1.f;
    Vec2 viewportOrigin_;
};

} // namespace qe
