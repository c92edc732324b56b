#include "engine/base/JsonText.h"

#include <charconv>
#include <cmath>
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

// A reader of the common case, much faster than the library's (whose numbers go through a
// string stream): plain JSON with comments (where allowed) only between values and members,
// escapes only of one character, integers of up to 18 digits and finite doubles. It builds what the library builds for
// the same text; on anything else it gives up and the library reads the text, errors and all.
class QuickReader {
public:
    // What it reads the scan below would pass: no NUL, no comment where none is allowed, no
    // deeper nesting than allowed.
    QuickReader(const char* begin, const char* end, const JsonReadOptions& options)
        : p_(begin), end_(end), comments_(options.allowComments), maxDepth_(options.maxDepth)
    {
    }

    bool readRoot(Json::Value& out)
    {
        if (!gap() || p_ >= end_ || (*p_ != '{' && *p_ != '[')) return false;
        if (!readValue(out)) return false;
        return gap() && p_ == end_;
    }

private:
    void skipSpaces()
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    // Spaces and, where allowed, whole comments; false on a comment it leaves to the library.
    bool gap()
    {
        for (;;) {
            skipSpaces();
            if (p_ >= end_ || *p_ != '/') return true;
            if (!comments_ || end_ - p_ < 2) return false;
            if (p_[1] == '*') {
                const char* close = nullptr;
                for (const char* q = p_ + 2; q + 1 < end_; ++q)
                    if (q[0] == '*' && q[1] == '/') {
                        close = q;
                        break;
                    }
                if (!close) return false;
                p_ = close + 2;
            } else if (p_[1] == '/') {
                const char* q = p_ + 2;
                while (q < end_ && *q != '\n' && *q != '\r') ++q;
                if (q >= end_) return false;
                p_ = q;
            } else {
                return false;
            }
        }
    }

    bool literal(const char* word, size_t n)
    {
        if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
        p_ += n;
        return true;
    }

    bool readValue(Json::Value& out)
    {
        if (p_ >= end_) return false;
        switch (*p_) {
        case '{':
        case '[': {
            if (++depth_ > maxDepth_) return false;
            const bool ok = *p_ == '{' ? readObject(out) : readArray(out);
            --depth_;
            return ok;
        }
        case '"': {
            if (!readString(text_)) return false;
            out = Json::Value(text_.data(), text_.data() + text_.size());
            return true;
        }
        case 't': out = true; return literal("true", 4);
        case 'f': out = false; return literal("false", 5);
        case 'n': out = Json::Value(); return literal("null", 4);
        default: return readNumber(out);
        }
    }

    bool readObject(Json::Value& out)
    {
        out = Json::Value(Json::objectValue);
        ++p_;
        skipSpaces();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            if (!gap() || p_ >= end_ || *p_ != '"' || !readString(key_)) return false;
            skipSpaces();
            if (p_ >= end_ || *p_ != ':') return false;
            ++p_;
            if (!gap()) return false;
            const Json::ArrayIndex before = out.size();
            Json::Value& member = *out.demand(key_.data(), key_.data() + key_.size());
            if (out.size() == before) return false; // a duplicate key: the library names it
            if (!readValue(member) || !gap()) return false;
            if (p_ >= end_) return false;
            if (*p_ == '}') {
                ++p_;
                return true;
            }
            if (*p_ != ',') return false;
            ++p_;
        }
    }

    bool readArray(Json::Value& out)
    {
        out = Json::Value(Json::arrayValue);
        ++p_;
        skipSpaces();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            if (!gap() || !readValue(out.append(Json::Value())) || !gap()) return false;
            if (p_ >= end_) return false;
            if (*p_ == ']') {
                ++p_;
                return true;
            }
            if (*p_ != ',') return false;
            ++p_;
        }
    }

    bool readString(std::string& out)
    {
        out.clear();
        ++p_;
        for (;;) {
            const char* start = p_;
            while (p_ < end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) ++p_;
            out.append(start, p_);
            if (p_ >= end_ || static_cast<unsigned char>(*p_) < 0x20) return false;
            if (*p_ == '"') {
                ++p_;
                return true;
            }
            if (++p_ >= end_) return false;
            switch (*p_++) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            default: return false; // \u and anything else: the library's
            }
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    bool readNumber(Json::Value& out)
    {
        const char* start = p_;
        if (p_ < end_ && *p_ == '-') ++p_;
        const char* digits = p_;
        if (p_ >= end_ || !digit(*p_)) return false;
        if (*p_ == '0')
            ++p_;
        else
            while (p_ < end_ && digit(*p_)) ++p_;
        const size_t whole = static_cast<size_t>(p_ - digits);
        bool integer = true;
        if (p_ < end_ && *p_ == '.') {
            integer = false;
            if (++p_ >= end_ || !digit(*p_)) return false;
            while (p_ < end_ && digit(*p_)) ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            integer = false;
            if (++p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ >= end_ || !digit(*p_)) return false;
            while (p_ < end_ && digit(*p_)) ++p_;
        }
        // What follows a number must end it, or the library reads the token otherwise.
        if (p_ < end_ && *p_ != ',' && *p_ != ']' && *p_ != '}' && *p_ != ' ' && *p_ != '\n' && *p_ != '\r' &&
            *p_ != '\t' && !(comments_ && *p_ == '/'))
            return false;
        if (integer) {
            if (whole > 18) return false;
            Json::Int64 value = 0;
            for (const char* d = digits; d < p_; ++d) value = value * 10 + (*d - '0');
            out = Json::Value(static_cast<Json::Int64>(*start == '-' ? -value : value));
            return true;
        }
        double value = 0;
        const std::from_chars_result r = std::from_chars(start, p_, value);
        if (r.ec != std::errc() || r.ptr != p_ || !std::isfinite(value)) return false;
        if (value == 0 && !zeroDigits(start, p_)) return false; // too small: the library's
        out = Json::Value(value);
        return true;
    }

    // True when every digit of the mantissa is 0.
    static bool zeroDigits(const char* begin, const char* end)
    {
        for (const char* d = begin; d < end && *d != 'e' && *d != 'E'; ++d)
            if (digit(*d) && *d != '0') return false;
        return true;
    }

    const char* p_;
    const char* end_;
    const bool comments_;
    const int maxDepth_;
    int depth_ = 0;
    std::string text_, key_;
};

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
    {
        Json::Value quick;
        if (QuickReader(begin, end, options).readRoot(quick)) {
            error.clear();
            out = std::move(quick);
            return true;
        }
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
