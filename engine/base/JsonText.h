#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <json/value.h>

namespace qe {

// The one way JSON from outside (files, requests, settings) is read and written.
// Reading is strict: one value and nothing after it, no duplicate keys, no comments
// unless asked for, no NaN or Infinity, and nothing nested deeper than maxDepth.
struct JsonReadOptions {
    bool allowComments = false;
    // Arrays and objects inside one another. Deeper text is refused before it is parsed,
    // since the library throws on its own limit.
    int maxDepth = 64;
};

// False with the reason in `error` (without a trailing newline).
bool parseJson(const char* begin, const char* end, Json::Value& out, std::string& error,
               const JsonReadOptions& options = {});
bool parseJson(const std::string& text, Json::Value& out, std::string& error, const JsonReadOptions& options = {});

// While a JsonParseKeeper lives, parseJsonKept parses each distinct text once and hands the
// same value to every later reader of that text: a check that reads a file the game's own
// loaders read again. Each reader's options are still applied to the text (a comment is
// refused where none is allowed), so the outcome is what parseJson's would be. Outside a
// keeper nothing is kept. Keepers nest; the values go when the outermost one ends.
class JsonParseKeeper {
public:
    JsonParseKeeper();
    ~JsonParseKeeper();
    JsonParseKeeper(const JsonParseKeeper&) = delete;
    JsonParseKeeper& operator=(const JsonParseKeeper&) = delete;
    // The texts parsed and kept so far.
    static size_t keptCount();
};

// The parsed value, or null with the reason in `error`.
std::shared_ptr<const Json::Value> parseJsonKept(const std::string& text, std::string& error,
                                                 const JsonReadOptions& options = {});

// One line, no spaces: requests, replies and trace lines.
std::string writeJsonCompact(const Json::Value& value);
// Two-space indentation and a final newline: files a person may read. Bytes of strings are
// written as they were read, so text that is not UTF-8 survives.
std::string writeJsonIndented(const Json::Value& value);

} // namespace qe
