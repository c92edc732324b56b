/*
 * Formats printf-style messages and hands each to the sink set for its log, or to stderr with a
 * newline when that sink is empty; the two sinks are independent.
 */
#include "engine/base/Log.h"

#include <cstdarg>
#include <cstdio>

namespace qe {

namespace {
LogSink g_logSink;
LogSink g_assertSink;

std::string vformat(const char* format, va_list args)
{
    // Longer messages are cut to 1023 bytes, since vsnprintf keeps room for the terminator.
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, format, args);
    return buf;
}
} // namespace

void log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string msg = vformat(format, args);
    va_end(args);
    if (g_logSink)
        g_logSink(msg);
    else
        std::fprintf(stderr, "%s\n", msg.c_str());
}

void assertLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string msg = vformat(format, args);
    va_end(args);
    if (g_assertSink)
        g_assertSink(msg);
    else
        std::fprintf(stderr, "assertion: %s\n", msg.c_str());
}

void setLogSink(LogSink sink) { g_logSink = std::move(sink); }
void setAssertSink(LogSink sink) { g_assertSink = std::move(sink); }

} // namespace qe
