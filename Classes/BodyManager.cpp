/*
 * Keeps unused Box2D bodies, disabled, under an integer key so that actors and shots can reuse
 * them. A locked world is refused throughout, since Box2D forbids such changes during a step.
 */
#include "BodyManager.h"

#include <box2d/box2d.h>

#include "CollObject.h"

b2World* CBodyManager::mpWorld = nullptr;
std::multimap<int, b2Body*> CBodyManager::mmBodys;
std::vector<std::multimap<int, b2Body*>::node_type> CBodyManager::mvSpareNodes;

b2Body* CBodyManager::CreateBody(const b2BodyDef* def)
{
    if (!mpWorld || !def || mpWorld->IsLocked()) return nullptr;
    return mpWorld->CreateBody(def);
}

b2Body* CBodyManager::GetABody(int key)
{
    if (mpWorld && mpWorld->IsLocked()) return nullptr;
    auto it = mmBodys.find(key);
    if (it == mmBodys.end()) return nullptr;
    b2Body* body = it->second;
    // Room is made before the entry is extracted: 0 grows to 16, then 48.
    if (mvSpareNodes.capacity() == mvSpareNodes.size()) mvSpareNodes.reserve(mvSpareNodes.size() * 2 + 16);
    mvSpareNodes.push_back(mmBodys.extract(it));
    body->SetEnabled(true);
    return body;
}

bool CBodyManager::DeABody(b2Body* body, int key)
{
    if (!body || body->GetWorld()->IsLocked()) return false;
    // Disabling destroys the contacts while the body still names its object, so their end can
    // reach it.
    body->SetEnabled(false);
    CCollObject::SetBodyObject(body, nullptr);
    body->SetLinearVelocity(b2Vec2(0.f, 0.f));
    if (mvSpareNodes.empty()) {
        mmBodys.emplace(key, body);
    } else {
        // Reusing an emptied map node saves an allocation.
        auto node = std::move(mvSpareNodes.back());
        mvSpareNodes.pop_back();
        node.key() = key;
        node.mapped() = body;
        mmBodys.insert(std::move(node));
    }
    return true;
}

void CBodyManager::Clear()
{
    // Forgets the pointers; the bodies themselves belong to the world.
    mmBodys.clear();
    mvSpareNodes.clear();
}
