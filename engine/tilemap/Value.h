#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qe {

class Value;
using ValueVector = std::vector<Value>;
using ValueMap = std::map<std::string, Value>;

// A loosely typed value as read from a data file: numbers keep the kind they were
// written with ("12" is an Int, "12.5" a Float), and the as*() readers convert between
// kinds the way a level designer expects ("3001" reads as the integer 3001).
class Value {
public:
    enum class Type { Null, Bool, Int, Float, String, Vector, Map };

    Value() = default;
    Value(bool b) : type_(Type::Bool), int_(b ? 1 : 0) {}
    Value(int i) : type_(Type::Int), int_(i) {}
    Value(int64_t i) : type_(Type::Int), int_(i) {}
    Value(double d) : type_(Type::Float), float_(d) {}
    Value(float f) : type_(Type::Float), float_(f) {}
    Value(const char* s) : type_(Type::String), string_(s) {}
    Value(std::string s) : type_(Type::String), string_(std::move(s)) {}
    Value(ValueVector v) : type_(Type::Vector), vector_(std::move(v)) {}
    Value(ValueMap m) : type_(Type::Map), map_(std::move(m)) {}

    // Int for integer syntax ("-12"), Float for any other number ("12.5", "1e3"), else
    // the text as a String.
    static Value fromNumberText(const std::string& text);

    Type getType() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    bool isNumber() const { return type_ == Type::Int || type_ == Type::Float; }

    bool asBool() const;
    int asInt() const;
    int64_t asInt64() const;
    float asFloat() const;
    double asDouble() const;
    std::string asString() const;
    // Empty for other kinds.
    const ValueVector& asValueVector() const;
    const ValueMap& asValueMap() const;

    // Map member or Null; vector element or Null.
    const Value& operator[](const std::string& key) const;
    const Value& operator[](size_t index) const;
    bool hasKey(const std::string& key) const;

    bool operator==(const Value& o) const;

    // Compact JSON text (maps in key order).
    std::string toJson() const;
    void appendJson(std::string& out) const;

private:
    Type type_ = Type::Null;
    int64_t int_ = 0;
    double float_ = 0.0;
    std::string string_;
    ValueVector vector_;
    ValueMap map_;
};

// JSON string literal with escapes.
void appendJsonString(std::string& out, const std::string& s);

} // namespace qe
