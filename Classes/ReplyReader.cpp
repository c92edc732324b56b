/*
 * Turns untyped JSON into checked reads that share one verdict. A reader made from outside points
 * mpFits at its own mbFits, while one made by At() points at its parent's flag, so a bad value
 * deep inside an array spoils the whole reply. The typed reads go through Member(), which settles
 * absent and null values before the type is looked at.
 */
#include "ReplyReader.h"

#include <cstring>

#include "engine/base/JsonText.h"

CReplyReader::CReplyReader(const std::string& text) : mpValue(&mParsed), mpFits(&mbFits)
{
    std::string error;
    if (!qe::parseJson(text, mParsed, error) || !mParsed.isObject()) {
        // Text that parses to an array or a number is dropped too, so later reads find null and
        // give their defaults.
        mParsed = Json::Value();
        Unfit();
    }
}

CReplyReader::CReplyReader(const Json::Value& value) : mpValue(&value), mpFits(&mbFits)
{
    if (!value.isObject()) Unfit();
}

CReplyReader::CReplyReader(const Json::Value& value, bool* verdict) : mpValue(&value), mpFits(verdict)
{
    if (!value.isObject()) Unfit();
}

bool CReplyReader::Accepted()
{
    // Read before Fits(), because a "b_result" of the wrong type clears the verdict itself.
    const bool result = Bool("b_result");
    return result && Fits();
}

const Json::Value* CReplyReader::Member(const char* key)
{
    if (!mpValue->isObject()) {
        Unfit();
        return nullptr;
    }
    const Json::Value* member = mpValue->find(key, key + std::strlen(key));
    return member && !member->isNull() ? member : nullptr;
}

int CReplyReader::Int(const char* key, int min, int max)
{
    const Json::Value* member = Member(key);
    if (!member) return 0;
    // isInt() also takes a whole real number inside the int range (5.0, not 1e12 or 2.5).
    if (!member->isInt() || member->asInt() < min || member->asInt() > max) {
        Unfit();
        return 0;
    }
    return member->asInt();
}

bool CReplyReader::Bool(const char* key)
{
    const Json::Value* member = Member(key);
    if (!member) return false;
    if (member->isBool()) return member->asBool();
    if (member->isInt()) return member->asInt() != 0;
    Unfit();
    return false;
}

std::string CReplyReader::String(const char* key)
{
    const Json::Value* member = Member(key);
    if (!member) return std::string();
    if (!member->isString()) {
        Unfit();
        return std::string();
    }
    return member->asString();
}

CReplyReader CReplyReader::At(const char* key, int index)
{
    const Json::Value* member = Member(key);
    // The negative test comes before the cast, which would turn -1 into a huge unsigned index.
    if (!member || !member->isArray() || index < 0 || static_cast<Json::ArrayIndex>(index) >= member->size()) {
        Unfit();
        return CReplyReader(Json::Value::nullSingleton(), mpFits);
    }
    return CReplyReader((*member)[static_cast<Json::ArrayIndex>(index)], mpFits);
}
