#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The command line of the desktop host.
struct HostOptions {
    bool headless = false;
    bool help = false;
    bool version = false;
    int64_t frames = -1; // -1: until the game ends (or the window closes)
    bool seedGiven = false;
    uint32_t seed = 0;
    int width = 1136;
    int height = 640;
    bool windowGiven = false;
    std::string dataDir;
    std::string resources;
    struct Shot {
        uint64_t frame;
        std::string path;
    };
    std::vector<Shot> screenshots;
    std::string script;
    std::string trace;
    int level = 0;      // 0: the game's own choice after the login
    std::string record; // where the run's input is written as a script
    bool autoplay = false;
    std::string strategy = "play"; // how the bot plays a level (bot/BotPilot.h)
    bool watch = false;            // rebuild the section in play when its files are saved
    std::string content;           // the content folder the resources were built from
    uint64_t statsEvery = 0;       // 0: no samples of the process's memory and frame time
};

// False with a message naming the flag and what is wrong.
bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& out, std::string& error);
// The folders and files the options name, as far as they can be judged before the run:
// false with a message naming the flag.
bool CheckHostPaths(const HostOptions& options, std::string& error);
const char* HostUsage();
// `path` against the working folder; absolute paths and "" stand as they are.
std::string AbsoluteFromHere(const std::string& path);
// $XDG_DATA_HOME/quorel, else ~/.local/share/quorel.
std::string DefaultDataDir();
