#pragma once

#include <climits>
#include <string>

#include <json/value.h>

// Reads a reply of the local server, one checked value at a time; every receiver reads its
// reply through it. A value that is absent (or null) reads as 0, false or "": a reply leaves out what
// does not apply. A value that is present but has another type or lies outside the range the
// caller gives makes the whole reply unfit: Fits() is false from then on and the read gives
// 0, false or "". A receiver reads everything it needs, then acts only when the reply fits
// (and "b_result" is true: Accepted()); a reply that does not fit is treated as refused.
// Nothing here throws: only checked jsoncpp calls are made, and parsing catches the reader's
// own exceptions (nesting too deep).
class CReplyReader {
public:
    // Parses the reply text; text that is not one JSON object does not fit.
    explicit CReplyReader(const std::string& text);
    explicit CReplyReader(const char* text) : CReplyReader(std::string(text ? text : "")) {}
    // Reads a parsed value, which must outlive the reader (so no temporary).
    explicit CReplyReader(const Json::Value& value);
    CReplyReader(Json::Value&&) = delete;
    CReplyReader(const CReplyReader&) = delete;
    CReplyReader& operator=(const CReplyReader&) = delete;

    bool Fits() const { return *mpFits; }
    // The reply fits so far and "b_result" is true.
    bool Accepted();
    const Json::Value& Value() const { return *mpValue; }

    int Int(const char* key, int min = INT_MIN, int max = INT_MAX);
    // true or false, or an integer (non-zero is true).
    bool Bool(const char* key);
    std::string String(const char* key);
    // Element `index` of the array under the key. Its reads count towards this reply's
    // verdict; it must not outlive this reader. A missing element does not fit.
    CReplyReader At(const char* key, int index);

private:
    CReplyReader(const Json::Value& value, bool* verdict);
    // The member, nullptr when absent or null; a reader of something that is no object
    // does not fit.
    const Json::Value* Member(const char* key);
    void Unfit() { *mpFits = false; }

    Json::Value mParsed;
    const Json::Value* mpValue;
    bool mbFits = true;
    bool* mpFits;
};
