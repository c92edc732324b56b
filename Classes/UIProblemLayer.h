#pragma once

#include "engine/scene/Layer.h"

#include <string>

namespace qe {
class Label;
}

// Where the game cannot go on (a store that cannot be used, a title layout that does not
// load): says on screen what is wrong, and a tap or any key quits.
class CUIProblemLayer : public qe::Layer {
public:
    static CUIProblemLayer* create(const std::string& strProblem);
    using qe::Layer::init;
    bool init(const std::string& strProblem);
    const char* getTraceName() const override { return "CUIProblemLayer"; }

    std::string mstrProblem;
    qe::Label* mpText = nullptr;
};
