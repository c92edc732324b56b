/*
 * Finds the game objects behind the two fixtures of a Box2D contact through their bodies' user
 * data, picks one by kind and calls its method for the contact phase.
 */
#include "CollObject.h"

#include <box2d/box2d.h>

CCollObject* CCollObject::FromBody(b2Body* body)
{
    if (!body) return nullptr;
    return reinterpret_cast<CCollObject*>(body->GetUserData().pointer);
}

CCollObject* CCollObject::FromFixture(b2Fixture* fixture) { return fixture ? FromBody(fixture->GetBody()) : nullptr; }

void CCollObject::SetBodyObject(b2Body* body, CCollObject* object)
{
    if (body) body->GetUserData().pointer = reinterpret_cast<uintptr_t>(object);
}

bool CCollObject::PickHandler(CCollObject* a, CCollObject* b, CCollObject*& handler, CCollObject*& other)
{
    handler = nullptr;
    other = nullptr;
    if (!b) {
        if (!a) return false;
        handler = a;
        return true;
    }
    // On equal kinds a handles. A hero (2) as a against a shot (5) as b fails this test, so the
    // shot handles.
    if (a && a->mnCobyType >= b->mnCobyType) {
        handler = a;
        other = b;
    } else {
        handler = b;
        other = a;
    }
    return true;
}

void CCollObject::RouteContact(b2Contact* contact, E_CONTACT_EVENT event)
{
    CCollObject* handler;
    CCollObject* other;
    // Past this line handler is never null, but other is null when only one body carries an
    // object.
    if (!PickHandler(FromFixture(contact->GetFixtureA()), FromFixture(contact->GetFixtureB()), handler, other)) return;
    switch (event) {
    case CONTACT_BEGIN: handler->OnHit(contact, other); break;
    case CONTACT_END: handler->OnUnHit(contact, other); break;
    case CONTACT_PRESOLVE: handler->OnThrough(contact, other); break;
    }
}
