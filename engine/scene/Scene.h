#pragma once

#include "engine/scene/Node.h"

namespace qe {

// The root of what is on screen. It is as large as the design resolution.
class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
    const char* getTraceName() const override { return "Scene"; }
    // The name traces give the scene: stated by whoever builds it, else its class's.
    void setSceneName(const std::string& name) { sceneName_ = name; }
    std::string getSceneName() const { return sceneName_.empty() ? getTraceName() : sceneName_; }

private:
    std::string sceneName_;
};

} // namespace qe
