#pragma once

#include <json/value.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace qe {

// The opt-in event trace (--trace FILE): one compact JSON object a line, each starting
// with the frame number, flushed line by line so a crash loses nothing written.
class Trace {
public:
    static bool open(const std::string& path, std::string& error);
    static void close();
    static bool isOpen();
    // Writes {"frame": N, ...event's members}. Does nothing while closed.
    static void write(const Json::Value& event);
    // Where the frame number comes from (the host points it at the director).
    static void setFrameSource(std::function<uint64_t()> source);
};

} // namespace qe
