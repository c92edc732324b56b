#pragma once

#include <string>

#include "TriggerObject.h"

// Where a tutorial step begins. Built with its step here; the step's behaviour comes
// with the tutorial.
class CGuidTriggerObject : public CTriggerObject {
public:
    std::string mstrGuideId;
};
