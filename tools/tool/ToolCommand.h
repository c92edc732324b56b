#pragma once

#include <string>
#include <vector>

// Each quorel-tool command lives in its own file and registers itself:
//   static ToolRegistrar reg{"scramble", "IN OUT", "scramble a file with the data key", &RunScramble};
// run() gets the arguments after the command name and returns the exit code.
struct ToolCommand {
    const char* name;
    const char* usage;
    const char* summary;
    int (*run)(const std::vector<std::string>& args);
};

std::vector<ToolCommand>& ToolCommands();

struct ToolRegistrar {
    ToolRegistrar(const char* name, const char* usage, const char* summary, int (*run)(const std::vector<std::string>&))
    {
        ToolCommands().push_back({name, usage, summary, run});
    }
};
