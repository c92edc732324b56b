#pragma once

#include <string>

// Presses and releases a key through the director's dispatcher as the host does. (A file of
// its own: the scene's event types and the skeleton's share a name, and the level tests see
// the latter.)
void PressKey(const std::string& key);
