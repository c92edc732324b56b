#pragma once

#include <cstddef>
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

// One line, no spaces: requests, replies and trace lines.
std::string writeJsonCompact(const Json::Value& value);
// Two-space indentation and a final newline: files a person may read. Bytes of strings are
// written as they were read, so text that is not UTF-8 survives.
std::string writeJsonIndented(const Json::Value& value);

} // namespace qe
