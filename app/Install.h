#pragma once

#include <string>

// Where an installed game finds its resources: PREFIX/share/quorel/resources for the game
// in PREFIX/bin, found from its own executable, so that a prefix can be moved as a whole.
std::string InstalledResources(const std::string& executable);
// The installed resources when they are there, else `built` (the build tree's).
std::string DefaultResources(const std::string& built);
