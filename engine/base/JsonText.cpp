#include "engine/base/JsonText.h"

#include <cstring>
#include <memory>
#include <sstream>
#include <unordered_map>

#include <json/reader.h>
#include <json/writer.h>

namespace qe {

namespace {

// Walks the text as a JSON tokenizer would, outside strings only: the nesting depth, and
// comments where none are allowed (the library skips comments between object members
// whatever it is told). Empty when the text may go to the parser.
std::string scan(const char* begin, const char* end, const JsonReadOptions& options)
{
    // The library takes a NUL for the end of the text and would read what comes before it
    // as the whole: text with a NUL anywhere is refused whole.
    if (const void* nul = std::memchr(begin, '\0', static_cast<size_t>(end - begin)))
        return "a NUL byte at byte " + std::to_string(static_cast<const char*>(nul) - begin);
    int depth = 0;
    for (const char* p = begin; p < end; ++p) {
        const char c = *p;
        if (c == '"') {
            for (++p; p < end && *p != '"'; ++p)
                if (*p == '\\' && p + 1 < end) ++p;
            if (p >= end) return {}; // the parser names the unterminated string
        } else if (c == '[' || c == '{') {
            if (++depth > options.maxDepth)
                return "nested deeper than " + std::to_string(options.maxDepth) + " levels (at byte " +
                       std::to_string(p - begin) + ")";
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == '/' && !options.allowComments) {
            return "a comment at byte " + std::to_string(p - begin) + " (comments are not allowed)";
        }
    }
    return {};
}

std::unique_ptr<Json::CharReader> makeReader(const JsonReadOptions& options)
{
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder["collectComments"] = false;
    builder["allowComments"] = options.allowComments;
    // A margin over the scan's own limit: the scan refuses first, with a clearer message.
    builder["stackLimit"] = options.maxDepth * 2 + 16;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

void trimEnd(std::string& s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
}

} // namespace

bool parseJson(const char* begin, const char* end, Json::Value& out, std::string& error, const JsonReadOptions& options)
{
    if (!begin) {
        error = "no text";
        return false;
    }
    error = scan(begin, end, options);
    if (!error.empty()) return false;
    std::unique_ptr<Json::CharReader> reader = makeReader(options);
    Json::Value value;
    bool ok = false;
    try {
        ok = reader->parse(begin, end, &value, &error);
    } catch (const std::exception& e) {
        // Only reached if the scan and the library disagree on depth; still a refusal.
        error = e.what();
        ok = false;
    }
    if (!ok) {
        trimEnd(error);
        if (error.empty()) error = "not JSON";
        return false;
    }
    error.clear();
    out = std::move(value);
    return true;
}

bool parseJson(const std::string& text, Json::Value& out, std::string& error, const JsonReadOptions& options)
{
    return parseJson(text.data(), text.data() + text.size(), out, error, options);
}

std::string writeJsonCompact(const Json::Value& value)
{
    // The writer keeps state while it writes: one per thread.
    thread_local const std::unique_ptr<Json::StreamWriter> writer = [] {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        builder["emitUTF8"] = true;
        return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
    }();
    std::ostringstream out;
    writer->write(value, &out);
    return out.str();
}

std::string writeJsonIndented(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value) + "\n";
}

namespace {

struct KeptTexts {
    int depth = 0;
    std::unordered_map<std::string, std::shared_ptr<const Json::Value>> values;
};

KeptTexts& keptTexts()
{
    static KeptTexts kept;
    return kept;
}

} // namespace

JsonParseKeeper::JsonParseKeeper() { ++keptTexts().depth; }

JsonParseKeeper::~JsonParseKeeper()
{
    KeptTexts& kept = keptTexts();
    if (--kept.depth == 0) kept.values.clear();
}

size_t JsonParseKeeper::keptCount() { return keptTexts().values.size(); }

std::shared_ptr<const Json::Value> parseJsonKept(const std::string& text, std::string& error,
                                                 const JsonReadOptions& options)
{
    KeptTexts& kept = keptTexts();
    if (kept.depth > 0) {
        if (auto it = kept.values.find(text); it != kept.values.end()) {
            // Parsed before, perhaps with comments allowed: this reader's own rules decide.
            error = scan(text.data(), text.data() + text.size(), options);
            if (!error.empty()) return nullptr;
            return it->second;
        }
    }
    auto value = std::make_shared<Json::Value>();
    if (!parseJson(text, *value, error, options)) return nullptr;
    if (kept.depth > 0) kept.values.emplace(text, value);
    return value;
}

} // namespace qe
