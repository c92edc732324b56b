#pragma once

#include <vector>

#include "engine/input/InputScript.h"

// Delivers the bot's touches to the running director as the host does; true when a finger
// went down. (Its own file: the dispatcher's Event and the skeleton's do not meet.)
bool FeedTouches(const std::vector<qe::InputEvent>& in);
