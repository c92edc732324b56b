/*
 * Appends events to one process-wide file as lines of JSON, asking a callback for the frame number
 * at the moment of each write. Opening closes the previous trace first and replaces what the named
 * file held, so a failed open leaves tracing off. The callback is kept apart from the file: it may
 * be set before or after opening and outlives a close.
 */
#include "engine/base/Trace.h"

#include <json/writer.h>

#include <cerrno>
#include <cstring>

namespace qe {
namespace {

struct TraceState {
    FILE* file = nullptr;
    std::function<uint64_t()> frame;
    std::string line;
};

TraceState& state()
{
    static TraceState s;
    return s;
}

} // namespace

bool Trace::open(const std::string& path, std::string& error)
{
    close();
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        error = path + ": cannot open for writing: " + std::strerror(errno);
        return false;
    }
    state().file = f;
    return true;
}

void Trace::close()
{
    if (state().file) std::fclose(state().file);
    state().file = nullptr;
}

bool Trace::isOpen() { return state().file != nullptr; }

void Trace::setFrameSource(std::function<uint64_t()> source) { state().frame = std::move(source); }

void Trace::write(const Json::Value& event)
{
    TraceState& s = state();
    if (!s.file) return;
    // Members are written by hand so that "frame" comes first; the writer sorts keys.
    Json::StreamWriterBuilder b;
    // Nested objects and arrays must stay on the event's own line, so the writer may add no line
    // breaks.
    b["indentation"] = "";
    s.line = "{\"frame\":";
    s.line += std::to_string(s.frame ? s.frame() : 0);
    if (event.isObject()) {
        for (const std::string& name : event.getMemberNames()) {
            // The callback's number wins; a second "frame" would repeat the key.
            if (name == "frame") continue;
            s.line += ',';
            s.line += Json::writeString(b, Json::Value(name));
            s.line += ':';
            s.line += Json::writeString(b, event[name]);
        }
    }
    s.line += "}\n";
    std::fwrite(s.line.data(), 1, s.line.size(), s.file);
    std::fflush(s.file);
}

} // namespace qe
