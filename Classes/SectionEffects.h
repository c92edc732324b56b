#pragma once

#include <string>
#include <vector>

class CGameLayer;

// The effect files a section can play: those the game names, the hero's weapons', the
// weapons lying in it and those of every monster placed in it or sent in its waves, each once. A section builds
// copies of these as it loads, so that its fights take copies instead of building them.
std::vector<std::string> SectionEffectFiles(const CGameLayer& layer);
