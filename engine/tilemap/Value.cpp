/*
 * Converts loosely typed values between kinds, parses number text and writes compact JSON. The
 * value's type tag decides which member is read, and Bool shares the integer member with Int.
 * Reading the wrong kind, a missing key or an index past the end gives a default instead of an
 * error, so lookups can be chained without checks. Writing JSON recurses through nested vectors
 * and maps and appends to a single string.
 */
#include "engine/tilemap/Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qe {

namespace {

// Shared results for failed lookups: the accessors return references, so they need an object that
// outlives the call.
const Value kNull;
const ValueVector kEmptyVector;
const ValueMap kEmptyMap;

// An optional sign and at least one digit, nothing else: "-12" passes, while "", "-" and "1.0" do
// not.
bool isIntegerText(const std::string& s)
{
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

void appendDouble(std::string& out, double d)
{
    if (!std::isfinite(d)) { // JSON has no inf/nan
        out += "null";
        return;
    }
    char buf[64];
    // Writes the shortest text that reads back as the same double. It adds no terminating zero, so
    // the length comes from r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    std::string text(buf, r.ptr);
    // Keep a float a float when printed.
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    // By now 3.0, written as "3", has become "3.0", and would be read back as a Float and not an
    // Int.
    out += text;
}

} // namespace

Value Value::fromNumberText(const std::string& text)
{
    if (isIntegerText(text)) {
        int64_t v = 0;
        const char* b = text.c_str();
        // from_chars accepts a minus sign but no plus.
        if (*b == '+') ++b;
        auto r = std::from_chars(b, text.c_str() + text.size(), v);
        if (r.ec == std::errc() && r.ptr == text.c_str() + text.size()) return Value(v);
        // Integer text beyond 64 bits becomes a Float: "9223372036854775808" loses precision but
        // keeps its size.
        return Value(std::strtod(text.c_str(), nullptr));
    }
    if (!text.empty()) {
        char* end = nullptr;
        double d = std::strtod(text.c_str(), &end);
        // The whole text must be used up, so "12px" stays a String, and so do "inf", "nan" and
        // "1e999".
        if (end == text.c_str() + text.size() && std::isfinite(d)) return Value(d);
    }
    return Value(text);
}

bool Value::asBool() const
{
    switch (type_) {
    case Type::Bool:
    case Type::Int: return int_ != 0;
    case Type::Float: return float_ != 0.0;
    // Only these three texts are false; "False" and "0.0" count as true.
    case Type::String: return !(string_.empty() || string_ == "0" || string_ == "false");
    default: return false;
    }
}

int64_t Value::asInt64() const
{
    switch (type_) {
    case Type::Bool:
    case Type::Int: return int_;
    case Type::Float:
        // Converting a double outside the int64_t range is undefined. The limit lies just under
        // 2^63, about 9.223e18; within it the fraction is dropped, so -2.9 gives -2.
        if (!std::isfinite(float_) || std::fabs(float_) > 9.2e18) return 0;
        return static_cast<int64_t>(float_);
    case Type::String: {
        // Leading number, like atoi: "3001" -> 3001, "2.5" -> 2.
        const char* s = string_.c_str();
        while (*s == ' ' || *s == '\t') ++s;
        char* end = nullptr;
        long long v = std::strtoll(s, &end, 10);
        // No digits at all gives 0. Parsing stops at the first other character, so "1e3" is 1 here
        // but 1000 through asDouble.
        return end == s ? 0 : v;
    }
    default: return 0;
    }
}

int Value::asInt() const
{
    int64_t v = asInt64();
    // Clamps instead of wrapping: 3000000000 gives 2147483647.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int>(v);
}

double Value::asDouble() const
{
    switch (type_) {
    case Type::Bool:
    case Type::Int: return static_cast<double>(int_);
    case Type::Float: return float_;
    case Type::String: return std::strtod(string_.c_str(), nullptr);
    default: return 0.0;
    }
}

float Value::asFloat() const { return static_cast<float>(asDouble()); }

std::string Value::asString() const
{
    switch (type_) {
    case Type::Bool: return int_ ? "true" : "false";
    case Type::Int: return std::to_string(int_);
    case Type::Float: {
        std::string out;
        // Uses the JSON form, so an infinite or NaN value reads as "null".
        appendDouble(out, float_);
        return out;
    }
    case Type::String: return string_;
    default: return std::string();
    }
}

const ValueVector& Value::asValueVector() const { return type_ == Type::Vector ? vector_ : kEmptyVector; }
const ValueMap& Value::asValueMap() const { return type_ == Type::Map ? map_ : kEmptyMap; }

const Value& Value::operator[](const std::string& key) const
{
    if (type_ != Type::Map) return kNull;
    auto it = map_.find(key);
    return it == map_.end() ? kNull : it->second;
}

const Value& Value::operator[](size_t index) const
{
    if (type_ != Type::Vector || index >= vector_.size()) return kNull;
    return vector_[index];
}

// Tells a member stored as Null from one that is absent, which operator[] cannot.
bool Value::hasKey(const std::string& key) const { return type_ == Type::Map && map_.count(key) != 0; }

bool Value::operator==(const Value& o) const
{
    // Kinds are not converted for comparison: Int 1 differs from Float 1.0.
    if (type_ != o.type_) return false;
    switch (type_) {
    case Type::Null: return true;
    case Type::Bool:
    case Type::Int: return int_ == o.int_;
    case Type::Float: return float_ == o.float_;
    case Type::String: return string_ == o.string_;
    case Type::Vector: return vector_ == o.vector_;
    case Type::Map: return map_ == o.map_;
    }
    return false;
}

void appendJsonString(std::string& out, const std::string& s)
{
    out += '"';
    // Unsigned, so that bytes of UTF-8 text from 0x80 up are not taken for negative numbers, and
    // thus for control characters, where char is signed.
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

// Adds to what out already holds, which lets nested values write into the same string.
void Value::appendJson(std::string& out) const
{
    switch (type_) {
    case Type::Null: out += "null"; break;
    case Type::Bool: out += int_ ? "true" : "false"; break;
    case Type::Int: out += std::to_string(int_); break;
    case Type::Float: appendDouble(out, float_); break;
    case Type::String: appendJsonString(out, string_); break;
    case Type::Vector: {
        out += '[';
        for (size_t i = 0; i < vector_.size(); ++i) {
            if (i) out += ',';
            vector_[i].appendJson(out);
        }
        out += ']';
        break;
    }
    case Type::Map: {
        out += '{';
        bool first = true;
        // The map is sorted by key, so equal maps give the same text.
        for (const auto& [k, v] : map_) {
            if (!first) out += ',';
            first = false;
            appendJsonString(out, k);
            out += ':';
            v.appendJson(out);
        }
        out += '}';
        break;
    }
    }
}

std::string Value::toJson() const
{
    std::string out;
    appendJson(out);
    return out;
}

} // namespace qe
