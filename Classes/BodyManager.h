#pragma once

#include <map>
#include <vector>

class b2Body;
class b2World;
struct b2BodyDef;

// The pool of reusable bodies of the current level's world. A pooled body keeps its
// fixtures and is disabled until taken again.
class CBodyManager {
public:
    static b2World* mpWorld;
    static std::multimap<int, b2Body*> mmBodys;

    // nullptr when no world is set or the world is in the middle of a step.
    static b2Body* CreateBody(const b2BodyDef* def);
    // Takes a pooled body with exactly this key and enables it; nullptr when none waits.
    static b2Body* GetABody(int key);
    static b2Body* GetABody(int w, int h) { return GetABody(SizeKey(w, h)); }
    // Disables the body, clears its object and velocity and pools it. Refused (false)
    // inside a physics step, where Box2D may not change a body's state.
    static bool DeABody(b2Body* body, int key);
    static bool DeABody(b2Body* body, int w, int h) { return DeABody(body, SizeKey(w, h)); }
    // Forgets every pooled body; the world that owned them is gone or going.
    static void Clear();

    static int SizeKey(int w, int h) { return w * 1000 + h + 1000000; }

private:
    // Emptied map nodes kept for reuse, so pooling a body in play allocates nothing.
    static std::vector<std::multimap<int, b2Body*>::node_type> mvSpareNodes;
};
