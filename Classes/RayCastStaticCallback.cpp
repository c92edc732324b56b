#include "RayCastStaticCallback.h"

#include <box2d/box2d.h>

float CRayCastStaticCallback::ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                                            float fraction)
{
    b2Body* body = fixture->GetBody();
    if (body->GetType() != b2_staticBody) return -1.f;
    mbHit = true;
    mHitPoint = point;
    mHitNormal = normal;
    mpHitBody = body;
    // Clip the ray here, so what stays recorded is the nearest static hit.
    return fraction;
}
