#include "LockPlayerObject.h"

#include <algorithm>

#include "SpawnInfo.h"

CLockPlayerObject::~CLockPlayerObject()
{
    for (SpawnInfo* wave : mvWaves) delete wave;
}

void CLockPlayerObject::SortVec() { std::stable_sort(mvWaves.begin(), mvWaves.end(), SpawnInfo::CompareDelaytime); }
