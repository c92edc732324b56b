/*
 * Maps a design area, in which the scene is laid out, onto a frame measured in pixels. Each setter
 * rejects non-positive sizes, stores its inputs and calls updateScale, which derives the scales,
 * effective design size and viewport origin that the queries and point conversions read. init must
 * succeed first, since updateScale divides by the design size.
 */
#include "engine/platform/View.h"

#include <algorithm>

namespace qe {

View* View::createWithRect(const std::string& title, const Rect& rect)
{
    return makeAutoreleased<View>(title, rect.size);
}

bool View::init(const std::string& title, const Size& frameSize)
{
    if (frameSize.width <= 0.f || frameSize.height <= 0.f) return false;
    title_ = title;
    frameSize_ = frameSize;
    requestedDesign_ = designSize_ = frameSize;
    updateScale();
    return true;
}

void View::setFrameSize(float width, float height)
{
    if (width <= 0.f || height <= 0.f) return;
    frameSize_ = {width, height};
    updateScale();
}

void View::resizeFrame(float width, float height)
{
    if (width <= 0.f || height <= 0.f) return;
    // Freezes the effective size, including an axis widened by FixedHeight or FixedWidth, before
    // ShowAll replaces that policy.
    requestedDesign_ = designSize_;
    policy_ = ResolutionPolicy::ShowAll;
    frameSize_ = {width, height};
    updateScale();
}

void View::setDesignResolutionSize(float width, float height, ResolutionPolicy policy)
{
    if (width <= 0.f || height <= 0.f) return;
    requestedDesign_ = {width, height};
    policy_ = policy;
    updateScale();
}

void View::updateScale()
{
    // Restarts from the request, so an axis adjusted for an earlier frame does not carry over.
    designSize_ = requestedDesign_;
    const float sx = frameSize_.width / designSize_.width;
    const float sy = frameSize_.height / designSize_.height;
    switch (policy_) {
    case ResolutionPolicy::ExactFit:
        scaleX_ = sx;
        scaleY_ = sy;
        break;
    case ResolutionPolicy::NoBorder: scaleX_ = scaleY_ = std::max(sx, sy); break;
    case ResolutionPolicy::ShowAll: scaleX_ = scaleY_ = std::min(sx, sy); break;
    case ResolutionPolicy::FixedHeight:
        scaleX_ = scaleY_ = sy;
        designSize_.width = frameSize_.width / sy;
        break;
    case ResolutionPolicy::FixedWidth:
        scaleX_ = scaleY_ = sx;
        designSize_.height = frameSize_.height / sx;
        break;
    }
    // Negative when the scaled design overflows: 800x600 under NoBorder in a 1600x900 frame scales
    // by 2, giving (0, -150).
    viewportOrigin_ = {(frameSize_.width - designSize_.width * scaleX_) * 0.5f,
                       (frameSize_.height - designSize_.height * scaleY_) * 0.5f};
}

Size View::getVisibleSize() const
{
    // In that NoBorder case this gives 800x450, and the visible origin is (0, 75).
    return {std::min(designSize_.width, frameSize_.width / scaleX_),
            std::min(designSize_.height, frameSize_.height / scaleY_)};
}

Vec2 View::getVisibleOrigin() const
{
    const Size v = getVisibleSize();
    return {(designSize_.width - v.width) * 0.5f, (designSize_.height - v.height) * 0.5f};
}

Vec2 View::frameToDesign(Vec2 p) const
{
    // The y flip comes before removing the viewport origin, which is measured from the lower-left.
    return {(p.x - viewportOrigin_.x) / scaleX_, (frameSize_.height - p.y - viewportOrigin_.y) / scaleY_};
}

Vec2 View::designToFrame(Vec2 d) const
{
    return {viewportOrigin_.x + d.x * scaleX_, frameSize_.height - (viewportOrigin_.y + d.y * scaleY_)};
}

} // namespace qe
