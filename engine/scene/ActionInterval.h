#pragma once

#include "engine/base/Math.h"
#include "engine/scene/Action.h"

#include <initializer_list>
#include <vector>

namespace qe {

// An action that runs for a duration. Elapsed time accumulates in double precision and
// an action ends on the first frame where elapsed >= duration; time left over inside a
// Sequence goes on to the next action.
class ActionInterval : public FiniteTimeAction {
public:
    bool initWithDuration(float duration);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    double getElapsed() const { return elapsed_; }
    ActionInterval* clone() const override = 0;
    ActionInterval* reverse() const override = 0;

    // The tolerance (seconds) on elapsed >= duration.
    static constexpr double kEpsilon = 1e-6;

protected:
    double elapsed_ = 0.0;
};

class Sequence : public ActionInterval {
public:
    // Null entries end the list (as with a trailing nullptr).
    template <class... A>
    static Sequence* create(A*... actions)
    {
        return createWithList({static_cast<FiniteTimeAction*>(actions)...});
    }
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    static Sequence* createWithList(std::initializer_list<FiniteTimeAction*> actions);
    bool init(const std::vector<FiniteTimeAction*>& actions);
    ~Sequence() override;

    Sequence* clone() const override;
    Sequence* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    void step(float dt) override;

private:
    void advanceTo(double time);
    std::vector<FiniteTimeAction*> actions_;
    std::vector<double> starts_;
    size_t current_ = 0;
    bool currentStarted_ = false;
};

// Runs actions side by side; lasts as long as the longest.
class Spawn : public ActionInterval {
public:
    template <class... A>
    static Spawn* create(A*... actions)
    {
        return createWithList({static_cast<FiniteTimeAction*>(actions)...});
    }
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    static Spawn* createWithList(std::initializer_list<FiniteTimeAction*> actions);
    bool init(const std::vector<FiniteTimeAction*>& actions);
    ~Spawn() override;

    Spawn* clone() const override;
    Spawn* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    std::vector<FiniteTimeAction*> actions_;
    std::vector<bool> finished_;
};

class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    bool init(FiniteTimeAction* action, unsigned times);
    ~Repeat() override;

    Repeat* clone() const override;
    Repeat* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    bool isDone() const override;
    FiniteTimeAction* getInnerAction() const { return inner_; }

private:
    FiniteTimeAction* inner_ = nullptr;
    unsigned times_ = 1;
    unsigned done_ = 0;
    bool innerRunning_ = false;
};

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    DelayTime* clone() const override;
    DelayTime* reverse() const override;
    void update(float) override {}
};

class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    bool init(float duration, const Vec2& delta);
    MoveBy* clone() const override;
    MoveBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 delta_;
    Vec2 start_;
};

class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float duration, const Vec2& position);
    bool init(float duration, const Vec2& position);
    MoveTo* clone() const override;
    MoveTo* reverse() const override; // nullptr: a MoveTo has no reverse
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    Vec2 end_;
    Vec2 start_;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float sx, float sy);
    bool init(float duration, float sx, float sy);
    ScaleTo* clone() const override;
    ScaleTo* reverse() const override; // nullptr
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float endX_ = 1.f, endY_ = 1.f;
    float startX_ = 1.f, startY_ = 1.f;
};

class ScaleBy : public ActionInterval {
public:
    static ScaleBy* create(float duration, float scale);
    static ScaleBy* create(float duration, float sx, float sy);
    bool init(float duration, float sx, float sy);
    ScaleBy* clone() const override;
    ScaleBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float byX_ = 1.f, byY_ = 1.f;
    float startX_ = 1.f, startY_ = 1.f;
};

class RotateTo : public ActionInterval {
public:
    // Turns the short way round to the given angle (degrees, clockwise).
    static RotateTo* create(float duration, float degrees);
    bool init(float duration, float degrees);
    RotateTo* clone() const override;
    RotateTo* reverse() const override; // nullptr
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float end_ = 0.f;
    float start_ = 0.f;
    float diff_ = 0.f;
};

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float degrees);
    bool init(float duration, float degrees);
    RotateBy* clone() const override;
    RotateBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float by_ = 0.f;
    float start_ = 0.f;
};

// Fades from the opacity the node has when the action starts to a target opacity.
class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    bool init(float duration, uint8_t opacity);
    FadeTo* clone() const override;
    // A fade back to the opacity this one started from (255 before it has run).
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;
    uint8_t getToOpacity() const { return to_; }

protected:
    uint8_t to_ = 255;
    uint8_t from_ = 255;
    bool started_ = false;
};

// To 255. Its reverse is a FadeOut of the same duration.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    FadeIn* clone() const override;
    FadeTo* reverse() const override;
};

// To 0. Its reverse is a FadeIn of the same duration.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    FadeOut* clone() const override;
    FadeTo* reverse() const override;
};

class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, uint8_t r, uint8_t g, uint8_t b);
    bool init(float duration, uint8_t r, uint8_t g, uint8_t b);
    TintTo* clone() const override;
    TintTo* reverse() const override; // nullptr
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    Color3B to_;
    Color3B from_;
};

// Toggles visibility `blinks` times over the duration.
class Blink : public ActionInterval {
public:
    static Blink* create(float duration, int blinks);
    bool init(float duration, int blinks);
    Blink* clone() const override;
    Blink* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    int blinks_ = 1;
    bool originalVisible_ = true;
};

} // namespace qe
