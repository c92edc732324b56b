#pragma once

#include <string>

// Hands a key to the director's dispatcher as the host does. (A file of its own: the
// scene's event types and the skeleton's share a name, and the level tests see the latter.)
void FeedKey(const std::string& name, bool down);
// Down, then up.
void TapKey(const std::string& name);
