#pragma once

#include <box2d/b2_math.h>
#include <box2d/b2_world_callbacks.h>

// Finds the nearest static body along a ray; other bodies are looked through.
class CRayCastStaticCallback : public b2RayCastCallback {
public:
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override;

    bool mbHit = false;
    b2Vec2 mHitPoint{0.f, 0.f};
    b2Vec2 mHitNormal{0.f, 0.f};
    b2Body* mpHitBody = nullptr;
};
