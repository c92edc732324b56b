// scramble IN OUT / unscramble IN OUT: the data key's XOR over a whole file (the two
// are the same operation; both names exist so build rules and people read clearly).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "CSVTable.h"
#include "ToolCommand.h"
#include "engine/base/FileUtils.h"

static int Transform(const char* command, const std::vector<std::string>& args)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: quorel-tool %s IN OUT\n", command);
        return 2;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(args[0], ec)) {
        std::fprintf(stderr, "%s: cannot read %s: it is a folder\n", command, args[0].c_str());
        return 1;
    }
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", command, args[0].c_str(), std::strerror(errno));
        return 1;
    }
    std::vector<unsigned char> bytes;
    // The stream buffer reports a failing read by throwing, not through the stream state.
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: error while reading %s: %s\n", command, args[0].c_str(), e.what());
        return 1;
    }
    if (in.bad()) {
        std::fprintf(stderr, "%s: error while reading %s\n", command, args[0].c_str());
        return 1;
    }
    Unscramble(bytes.data(), bytes.size());
    std::string error;
    if (!qe::FileUtils::writeFileAtomically(args[1], bytes.data(), bytes.size(), error)) {
        std::fprintf(stderr, "%s: %s\n", command, error.c_str());
        return 1;
    }
    return 0;
}

static int RunScramble(const std::vector<std::string>& args) { return Transform("scramble", args); }
static int RunUnscramble(const std::vector<std::string>& args) { return Transform("unscramble", args); }

static ToolRegistrar regScramble{"scramble", "IN OUT", "scramble a file with the data key", &RunScramble};
static ToolRegistrar regUnscramble{"unscramble", "IN OUT", "unscramble a file scrambled with the data key",
                                   &RunUnscramble};
