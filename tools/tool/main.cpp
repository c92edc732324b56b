/*
 * Runs the command named by the first argument and returns its exit code. The commands come from a
 * shared list that ToolRegistrar objects fill before main starts, so a new command needs no change
 * here. An unknown name prints the usage and returns 2.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ToolCommand.h"

// The list is built on the first call, so registrars in other files can use it whatever order
// their static objects are set up in.
std::vector<ToolCommand>& ToolCommands()
{
    static std::vector<ToolCommand> commands;
    return commands;
}

static void PrintUsage(FILE* out)
{
    std::fprintf(out, "usage: quorel-tool COMMAND [ARGS]\n\ncommands:\n");
    // Sorts a copy, leaving the shared list in registration order.
    auto commands = ToolCommands();
    std::sort(commands.begin(), commands.end(),
              [](const ToolCommand& a, const ToolCommand& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const auto& c : commands) std::fprintf(out, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
}

int main(int argc, char** argv)
{
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "help")) {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const auto& c : ToolCommands()) {
        // The command gets only what follows its name.
        if (!std::strcmp(c.name, argv[1])) return c.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "quorel-tool: unknown command '%s'\n", argv[1]);
    PrintUsage(stderr);
    return 2;
}
