// map FILE: prints a tile map as the game sees it, as one JSON object.
#include <cstdio>

#include "ToolCommand.h"
#include "engine/tilemap/TMXMapInfo.h"

static int RunMap(const std::vector<std::string>& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: quorel-tool map FILE.tmx\n");
        return 2;
    }
    qe::TMXMapInfo info;
    std::string error;
    if (!info.parseFile(args[0], error)) {
        std::fprintf(stderr, "map: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", info.toJson().c_str());
    return 0;
}

static ToolRegistrar reg{"map", "FILE.tmx",
                         "print a tile map's size, tile size and object groups (as property maps) as JSON", &RunMap};
