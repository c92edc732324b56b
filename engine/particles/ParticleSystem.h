#pragma once

#include "engine/particles/ParticleConfig.h"
#include "engine/scene/Node.h"
#include "engine/render/Texture2D.h"

#include <string>
#include <vector>

namespace qe {

// A particle emitter node. Its pool holds maxParticles particles from the start, so a
// running system allocates nothing. Randomness comes from qe::Random: a run is the same
// for the same seed.
class ParticleSystem : public Node {
public:
    enum class PositionType {
        Free,     // particles stay where they were born in the scene
        Relative, // particles live in the parent's space: they follow the parent, not the emitter
        Grouped,  // particles move with the emitter
    };

    struct Particle {
        Vec2 pos;      // from the emitter origin at birth (startPos)
        Vec2 startPos; // emitter origin at birth, in the position type's space
        Color4F color, deltaColor;
        float size = 0.f, deltaSize = 0.f;
        float rotation = 0.f, deltaRotation = 0.f;
        float timeToLive = 0.f;
        Vec2 dir; // gravity mode: velocity
        float radialAccel = 0.f, tangentialAccel = 0.f;
        float angle = 0.f, degreesPerSecond = 0.f, radius = 0.f, deltaRadius = 0.f; // radius mode
    };

    // nullptr and a log line naming the file when it cannot be read.
    static ParticleSystem* create(const std::string& plistFile);
    static ParticleSystem* createWithConfig(const ParticleConfig& config);
    ~ParticleSystem() override;

    bool initWithFile(const std::string& plistFile, std::string& error);
    bool initWithConfig(const ParticleConfig& config, std::string& error);
    const char* getTraceName() const override { return "ParticleSystem"; }

    // Starts emitting again from nothing (all particles gone, clock at 0).
    void resetSystem();
    // Stops emitting; living particles play out.
    void stopSystem();
    bool isActive() const { return active_; }
    bool isFull() const { return count_ == config_.maxParticles; }
    int getParticleCount() const { return count_; }
    int getTotalParticles() const { return config_.maxParticles; }
    const Particle* getParticles() const { return particles_.data(); }

    PositionType getPositionType() const { return positionType_; }
    void setPositionType(PositionType t) { positionType_ = t; }
    // Off by default: a finished system stays in the tree until its owner removes it.
    bool isAutoRemoveOnFinish() const { return autoRemove_; }
    void setAutoRemoveOnFinish(bool on) { autoRemove_ = on; }

    float getDuration() const { return config_.duration; }
    void setDuration(float d) { config_.duration = d; }
    float getEmissionRate() const { return config_.emissionRate; }
    void setEmissionRate(float r) { config_.emissionRate = r; }
    const ParticleConfig& getConfig() const { return config_; }
    Texture2D* getTexture() const { return texture_; }
    void setTexture(Texture2D* texture);
    const BlendFunc& getBlendFunc() const { return config_.blend; }
    void setBlendFunc(const BlendFunc& b) { config_.blend = b; }

    void update(float dt) override;
    void draw(Renderer* renderer, const AffineTransform& worldTransform) override;

private:
    void emitOne(Vec2 origin);
    Vec2 originInSpace() const;

    ParticleConfig config_;
    PositionType positionType_ = PositionType::Free;
    bool active_ = true;
    bool autoRemove_ = false;
    double elapsed_ = 0.0;
    double emitCounter_ = 0.0;
    int count_ = 0;
    std::vector<Particle> particles_;
    Texture2D* texture_ = nullptr; // retained
    std::vector<Vertex> vertices_;
    std::vector<int> indices_;
};

} // namespace qe
