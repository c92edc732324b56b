#pragma once

#include <string>

struct SpawnInfo;

// The monster actors. For now only the preparation of a spawn from the monster tables;
// the actor itself comes with the monsters.
class CMonster {
public:
    // Fills `info` for monster `id`: its rows in data/monster.csv and
    // data/monster_property.csv, its scale and its skeleton (loaded once per model and
    // scale). False, with the reason in `error`, when a table lacks the monster or its
    // skeleton cannot be read.
    static bool Preprocess(int id, SpawnInfo* info, std::string* error = nullptr);
};
