#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qe {

// One value of an XML property list. Dates keep their ISO 8601 text; data is decoded.
class PlistValue {
public:
    enum class Type { None, Dict, Array, String, Integer, Real, Boolean, Date, Data };
    using Dict = std::map<std::string, PlistValue>;
    using Array = std::vector<PlistValue>;

    PlistValue() = default;
    static PlistValue makeDict() { return PlistValue(Type::Dict); }
    static PlistValue makeArray() { return PlistValue(Type::Array); }
    static PlistValue makeString(std::string s);
    static PlistValue makeInteger(int64_t v);
    static PlistValue makeReal(double v);
    static PlistValue makeBoolean(bool v);
    static PlistValue makeDate(std::string iso);
    static PlistValue makeData(std::vector<uint8_t> bytes);

    Type type() const { return type_; }
    bool isNone() const { return type_ == Type::None; }
    bool isDict() const { return type_ == Type::Dict; }
    bool isArray() const { return type_ == Type::Array; }
    bool isString() const { return type_ == Type::String; }

    // Lookups never fail: a missing key, a wrong kind or an index out of range gives a
    // None value, so chains like v["a"]["b"][0] are safe.
    const PlistValue& operator[](const std::string& key) const;
    const PlistValue& operator[](size_t index) const;
    size_t size() const; // entries of a dict or array, else 0

    const Dict& asDict() const { return dict_; }
    const Array& asArray() const { return array_; }
    Dict& asDict() { return dict_; }
    Array& asArray() { return array_; }
    // Text of a string or date; "" for anything else.
    const std::string& asString() const { return string_; }
    // Numbers convert between integer and real; booleans give 0 or 1.
    int64_t asInteger() const;
    double asReal() const;
    bool asBoolean() const;
    const std::vector<uint8_t>& asData() const { return data_; }

private:
    explicit PlistValue(Type t) : type_(t) {}
    Type type_ = Type::None;
    Dict dict_;
    Array array_;
    std::string string_;
    int64_t integer_ = 0;
    double real_ = 0.0;
    bool boolean_ = false;
    std::vector<uint8_t> data_;
};

// Parses an XML property list. On failure returns false and sets `error` to a message
// that names `fileName` and the line and column of what is wrong.
bool parsePropertyList(const char* text, size_t size, const std::string& fileName, PlistValue& out, std::string& error);
// Reads a file through FileUtils and parses it.
bool readPropertyListFile(const std::string& file, PlistValue& out, std::string& error);

} // namespace qe
