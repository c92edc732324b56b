#pragma once

#include "engine/scene/Node.h"

namespace qe {

// The root of what is on screen. It is as large as the design resolution.
class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
    const char* getTraceName() const override { return "Scene"; }
};

} // namespace qe
