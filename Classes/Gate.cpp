#include "Gate.h"

#include <box2d/box2d.h>

void CGate::OnThrough(b2Contact* contact, CCollObject* other)
{
    // A gate gives no grip: an actor jumping along it slides.
    if (other && other->IsActor()) contact->SetFriction(0.f);
}

bool CGate::Open()
{
    if (mbOpen) return false;
    mbOpen = true;
    if (mpBody) mpBody->SetEnabled(false);
    return true;
}
