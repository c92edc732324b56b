/*
 * Turns XML property list text into a tree of PlistValue and implements the lookups and
 * conversions on that tree. A file is read whole, pugixml builds a document from it, and
 * parseValue walks the document, calling itself for the contents of dictionaries and arrays. The
 * first problem ends the parse with a message that starts with the file name and adds line and
 * column where they are known. The caller's value is assigned only after the whole tree has been
 * built.
 */
#include "engine/base/PropertyList.h"

#include "engine/base/Base64.h"
#include "engine/base/FileUtils.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qe {

namespace {

// operator[] returns a reference, so a missing entry needs a value that outlives the call. Lookups
// can be chained: once one misses, the following ones end here too.
const PlistValue kNone;
// Deeper nesting than this is refused rather than risking the stack.
constexpr int kMaxDepth = 200;

// Turns byte offsets into positions for error messages. It borrows the text and the file name, so
// both must outlive it.
struct Where {
    const char* text;
    size_t size;
    const std::string& file;

    std::string at(ptrdiff_t offset) const
    {
        // pugixml gives a negative offset when it does not know the position; the file name alone
        // is used then.
        if (offset < 0) return file;
        size_t end = std::min(size, size_t(offset));
        int line = 1, column = 1;
        // Lines and columns start at 1 and columns count bytes: offset 3 in "ab\ncd" walks past
        // the newline and gives 2:1.
        for (size_t i = 0; i < end; ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return file + ":" + std::to_string(line) + ":" + std::to_string(column);
    }
    std::string at(const pugi::xml_node& node) const { return at(node.offset_debug()); }
};

bool hasElementChildren(const pugi::xml_node& node)
{
    for (auto c : node.children())
        if (c.type() == pugi::node_element) return true;
    return false;
}

bool isDigits(const char* s, int n)
{
    for (int i = 0; i < n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// YYYY-MM-DDTHH:MM:SSZ, the form property lists write.
bool isIsoDate(const std::string& s)
{
    if (s.size() != 20) return false;
    const char* p = s.c_str();
    if (!isDigits(p, 4) || p[4] != '-' || !isDigits(p + 5, 2) || p[7] != '-' || !isDigits(p + 8, 2) || p[10] != 'T' ||
        !isDigits(p + 11, 2) || p[13] != ':' || !isDigits(p + 14, 2) || p[16] != ':' || !isDigits(p + 17, 2) ||
        p[19] != 'Z')
        return false;
    // The layout check has established that these positions hold digits, so atoi meets nothing
    // else.
    int month = std::atoi(s.substr(5, 2).c_str()), day = std::atoi(s.substr(8, 2).c_str());
    int hour = std::atoi(s.substr(11, 2).c_str()), minute = std::atoi(s.substr(14, 2).c_str());
    int second = std::atoi(s.substr(17, 2).c_str());
    // Second 60 admits a leap second. The day is compared with 31 whatever the month.
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 && second <= 60;
}

std::string trimmed(const char* s)
{
    std::string t(s);
    size_t b = t.find_first_not_of(" \t\r\n");
    // Text of white space alone becomes empty, which the number branches then refuse.
    if (b == std::string::npos) return {};
    size_t e = t.find_last_not_of(" \t\r\n");
    return t.substr(b, e - b + 1);
}

// On failure `error` is set and `out` may be partly filled, so callers pass a local value and keep
// it only on success.
bool parseValue(const pugi::xml_node& node, const Where& where, int depth, PlistValue& out, std::string& error)
{
    // The outermost value has depth 0, so one at depth 200 is accepted and one at 201 refused.
    if (depth > kMaxDepth) {
        error = where.at(node) + ": nesting deeper than " + std::to_string(kMaxDepth) + " levels";
        return false;
    }
    const std::string name = node.name();
    // Shared by the elements that hold text. An empty element gives empty text and no error here,
    // so an empty string is valid while an empty integer is refused by its own branch.
    auto scalarText = [&](std::string& text) {
        if (hasElementChildren(node)) {
            error = where.at(node) + ": <" + name + "> holds elements where text was expected";
            return false;
        }
        text = node.child_value();
        return true;
    };

    if (name == "dict") {
        out = PlistValue::makeDict();
        pugi::xml_node child = node.first_child();
        for (; child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) continue;
            if (std::strcmp(child.name(), "key") != 0) {
                error = where.at(child) + ": <dict> expects <key>, found <" + child.name() + ">";
                return false;
            }
            if (hasElementChildren(child)) {
                error = where.at(child) + ": <key> holds elements";
                return false;
            }
            std::string key = child.child_value();
            // A key's value is the next element after it; text in between is passed over.
            pugi::xml_node value = child.next_sibling();
            while (value && value.type() != pugi::node_element) value = value.next_sibling();
            if (!value) {
                error = where.at(child) + ": key \"" + key + "\" has no value";
                return false;
            }
            // Checked before the value is parsed, so a repeat is reported at its own key. The
            // emplace below would quietly keep the first value.
            if (out.asDict().count(key)) {
                error = where.at(child) + ": key \"" + key + "\" appears twice";
                return false;
            }
            PlistValue v;
            if (!parseValue(value, where, depth + 1, v, error)) return false;
            out.asDict().emplace(std::move(key), std::move(v));
            // Moves the loop onto the value, so that its next step reaches the following key.
            // Without this the value itself would be taken for a key.
            child = value;
        }
        return true;
    }
    if (name == "array") {
        out = PlistValue::makeArray();
        for (auto child : node.children()) {
            if (child.type() != pugi::node_element) continue;
            PlistValue v;
            if (!parseValue(child, where, depth + 1, v, error)) return false;
            out.asArray().push_back(std::move(v));
        }
        return true;
    }
    if (name == "string") {
        std::string text;
        if (!scalarText(text)) return false;
        out = PlistValue::makeString(std::move(text));
        return true;
    }
    if (name == "integer") {
        std::string text;
        if (!scalarText(text)) return false;
        text = trimmed(text.c_str());
        // strtoll reports overflow through errno and does not clear it on success, so an earlier
        // ERANGE would make a good number look bad.
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(text.c_str(), &end, 10);
        // "12px" stops at 'p' and is refused, and 9223372036854775808 sets ERANGE. Empty text
        // needs its own test because `end` then points at the terminator, as it does after a good
        // number.
        if (text.empty() || *end != '\0' || errno == ERANGE) {
            error = where.at(node) + ": \"" + text + "\" is not an integer";
            return false;
        }
        out = PlistValue::makeInteger(v);
        return true;
    }
    if (name == "real") {
        std::string text;
        if (!scalarText(text)) return false;
        text = trimmed(text.c_str());
        char* end = nullptr;
        double v = std::strtod(text.c_str(), &end);
        // "1.5e3" is read to its terminator and gives 1500, while "1.5x" leaves the 'x' and is
        // refused.
        if (text.empty() || *end != '\0') {
            error = where.at(node) + ": \"" + text + "\" is not a number";
            return false;
        }
        out = PlistValue::makeReal(v);
        return true;
    }
    if (name == "true" || name == "false") {
        if (node.first_child()) {
            error = where.at(node) + ": <" + name + "/> must be empty";
            return false;
        }
        out = PlistValue::makeBoolean(name == "true");
        return true;
    }
    if (name == "date") {
        std::string text;
        if (!scalarText(text)) return false;
        text = trimmed(text.c_str());
        if (!isIsoDate(text)) {
            error = where.at(node) + ": \"" + text + "\" is not a date (YYYY-MM-DDTHH:MM:SSZ)";
            return false;
        }
        out = PlistValue::makeDate(std::move(text));
        return true;
    }
    if (name == "data") {
        std::string text;
        if (!scalarText(text)) return false;
        std::vector<uint8_t> bytes;
        // The text goes in untrimmed, since the decoder skips white space itself.
        if (!decodeBase64(text, bytes)) {
            error = where.at(node) + ": <data> is not valid base64";
            return false;
        }
        out = PlistValue::makeData(std::move(bytes));
        return true;
    }
    error = where.at(node) + ": unknown element <" + name + ">";
    return false;
}

} // namespace

// The factories fix the type at construction and fill the one field that the type uses.
PlistValue PlistValue::makeString(std::string s)
{
    PlistValue v(Type::String);
    v.string_ = std::move(s);
    return v;
}
PlistValue PlistValue::makeInteger(int64_t i)
{
    PlistValue v(Type::Integer);
    v.integer_ = i;
    return v;
}
PlistValue PlistValue::makeReal(double r)
{
    PlistValue v(Type::Real);
    v.real_ = r;
    return v;
}
PlistValue PlistValue::makeBoolean(bool b)
{
    PlistValue v(Type::Boolean);
    v.boolean_ = b;
    return v;
}
PlistValue PlistValue::makeDate(std::string iso)
{
    PlistValue v(Type::Date);
    // A date keeps its text in the field strings use, and the type tells them apart. The format is
    // checked by parseValue, not here.
    v.string_ = std::move(iso);
    return v;
}
PlistValue PlistValue::makeData(std::vector<uint8_t> bytes)
{
    PlistValue v(Type::Data);
    v.data_ = std::move(bytes);
    return v;
}

const PlistValue& PlistValue::operator[](const std::string& key) const
{
    if (type_ != Type::Dict) return kNone;
    // find leaves the dictionary as it was, where the map's own operator[] would insert a missing
    // key.
    auto it = dict_.find(key);
    return it == dict_.end() ? kNone : it->second;
}

const PlistValue& PlistValue::operator[](size_t index) const
{
    if (type_ != Type::Array || index >= array_.size()) return kNone;
    return array_[index];
}

size_t PlistValue::size() const
{
    if (type_ == Type::Dict) return dict_.size();
    if (type_ == Type::Array) return array_.size();
    return 0;
}

int64_t PlistValue::asInteger() const
{
    switch (type_) {
    case Type::Integer: return integer_;
    // Converting a double outside the int64_t range is undefined, so values past these bounds,
    // slightly inside the true limits, give 0. NaN fails both comparisons and gives 0 as well.
    // Otherwise the fraction is dropped: -2.7 gives -2.
    case Type::Real: return real_ >= -9.2e18 && real_ <= 9.2e18 ? int64_t(real_) : 0;
    case Type::Boolean: return boolean_ ? 1 : 0;
    default: return 0;
    }
}

double PlistValue::asReal() const
{
    switch (type_) {
    // Integers beyond 2^53 in size may be rounded, since a double cannot hold them all.
    case Type::Integer: return double(integer_);
    case Type::Real: return real_;
    case Type::Boolean: return boolean_ ? 1.0 : 0.0;
    default: return 0.0;
    }
}

bool PlistValue::asBoolean() const
{
    switch (type_) {
    case Type::Boolean: return boolean_;
    case Type::Integer: return integer_ != 0;
    case Type::Real: return real_ != 0.0;
    default: return false;
    }
}

bool parsePropertyList(const char* text, size_t size, const std::string& fileName, PlistValue& out, std::string& error)
{
    Where where{text, size, fileName};
    pugi::xml_document doc;
    // Naming the encoding turns off detection, so offsets from pugixml count bytes of the same
    // text that `where` scans.
    pugi::xml_parse_result result = doc.load_buffer(text, size, pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        error = where.at(result.offset) + ": " + result.description();
        return false;
    }
    pugi::xml_node root = doc.document_element();
    if (!root || std::strcmp(root.name(), "plist") != 0) {
        error = fileName + ": the root element is not <plist>";
        return false;
    }
    pugi::xml_node value;
    // The children are all looked at before any value is parsed, so stray text or a second value
    // is refused however good the first one is.
    for (auto child : root.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            error = where.at(child) + ": text outside a value";
            return false;
        }
        if (child.type() != pugi::node_element) continue;
        if (value) {
            error = where.at(child) + ": <plist> holds more than one value";
            return false;
        }
        value = child;
    }
    if (!value) {
        error = where.at(root) + ": <plist> holds no value";
        return false;
    }
    PlistValue parsed;
    if (!parseValue(value, where, 0, parsed, error)) return false;
    out = std::move(parsed);
    return true;
}

bool readPropertyListFile(const std::string& file, PlistValue& out, std::string& error)
{
    bool ok = false;
    // The name goes through the resource lookup, so a relative one is searched for. Messages keep
    // it as the caller gave it, not as the resolved path.
    std::string text = FileUtils::instance().getStringFromFile(file, &ok);
    if (!ok) {
        error = file + ": cannot be read";
        return false;
    }
    return parsePropertyList(text.data(), text.size(), file, out, error);
}

} // namespace qe
