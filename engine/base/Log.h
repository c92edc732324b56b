#pragma once

#include <functional>
#include <string>

namespace qe {

// The engine log and the assertion log. Both go to stderr unless a sink is set
// (tests set one to look at what was reported).
using LogSink = std::function<void(const std::string& message)>;

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void assertLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void setLogSink(LogSink sink);
void setAssertSink(LogSink sink);

} // namespace qe
