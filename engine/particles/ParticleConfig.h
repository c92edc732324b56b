#pragma once

#include "engine/base/Math.h"
#include "engine/render/Types.h"

#include <string>
#include <vector>

namespace qe {

// A particle effect as the common particle designers save it: an XML property list
// with one dictionary of emitter settings (see docs/formats.md).
struct ParticleConfig {
    enum class EmitterType { Gravity = 0, Radius = 1 };

    std::string path; // the .plist it came from
    EmitterType emitterType = EmitterType::Gravity;
    int maxParticles = 0;
    float duration = -1.f;    // seconds; -1 emits until stopped
    float emissionRate = 0.f; // particles per second
    float life = 0.f, lifeVar = 0.f;
    float angle = 0.f, angleVar = 0.f; // degrees, counter-clockwise from +x
    float startSize = 0.f, startSizeVar = 0.f;
    float endSize = -1.f, endSizeVar = 0.f; // -1: keep the start size
    Color4F startColor, startColorVar{0, 0, 0, 0};
    Color4F endColor, endColorVar{0, 0, 0, 0};
    float startSpin = 0.f, startSpinVar = 0.f; // degrees, clockwise
    float endSpin = 0.f, endSpinVar = 0.f;
    Vec2 sourcePosition;
    Vec2 sourcePositionVar;
    BlendFunc blend = BlendFunc::alphaNonPremultiplied();
    // Gravity mode
    Vec2 gravity;
    float speed = 0.f, speedVar = 0.f;
    float radialAccel = 0.f, radialAccelVar = 0.f;
    float tangentialAccel = 0.f, tangentialAccelVar = 0.f;
    // Radius mode
    float startRadius = 0.f, startRadiusVar = 0.f;
    float endRadius = 0.f, endRadiusVar = 0.f;
    float rotatePerSecond = 0.f, rotatePerSecondVar = 0.f;
    // Texture: a file (resolved beside the .plist first) and/or embedded image bytes
    // (base64 of a PNG, gzipped or not, already decoded here).
    std::string textureFileName;
    std::string texturePath; // resolved; "" when not found
    std::vector<unsigned char> textureImageData;

    // Reads a file through FileUtils. On failure `error` names the file and the key.
    bool loadFile(const std::string& file, std::string& error);
    bool parse(const char* data, size_t size, const std::string& file, std::string& error);
};

} // namespace qe
