#pragma once

#include <string>

// Where an installed game finds its resources: `relative` (bin/../share/quorel/resources as
// installed) from the folder of its own executable, so that a prefix can be moved whole.
std::string InstalledResources(const std::string& executable, const std::string& relative);
// The installed resources when they are there, else `built` (the build tree's).
std::string DefaultResources(const std::string& built);
