#pragma once

#include "engine/base/Math.h"

// Hands a touch to the director's dispatcher as the host does. (A file of its own: the
// scene's event types and the skeleton's share a name, and the actor tests see the latter.)
enum class ETouchPhase { Down, Move, Up };
void FeedTouch(int id, ETouchPhase phase, qe::Vec2 at);
