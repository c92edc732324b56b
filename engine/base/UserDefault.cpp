#include "engine/base/UserDefault.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <sys/stat.h>

#include "engine/base/FileUtils.h"
#include "engine/base/JsonText.h"
#include "engine/base/Log.h"

namespace qe {

namespace {

const char* const kFileName = "settings.json";
const char* const kBackupSuffix = ".bak";

// lstat does not follow links, so a dangling symbolic link still counts as an existing name.
bool pathExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// settings.json.corrupt-YYYYMMDD-HHMMSS, with a counter when that name is taken.
std::string corruptName(const std::string& path)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string base = path + ".corrupt-" + stamp;
    std::string name = base;
    // When the plain stamped name is taken, the first one tried is "-2", then "-3", so an earlier
    // broken file is not overwritten by the rename.
    for (int n = 2; pathExists(name); ++n) name = base + "-" + std::to_string(n);
    return name;
}

} // namespace

UserDefault& UserDefault::instance()
{
    static UserDefault store;
    return store;
}

std::string UserDefault::filePath() const { return FileUtils::instance().writablePath() + kFileName; }

std::string UserDefault::backupPath() const { return filePath() + kBackupSuffix; }

bool UserDefault::parse(const std::string& text, Json::Value& out, std::string& error)
{
    Json::Value value;
    std::string errors;
    if (!parseJson(text, value, errors)) {
        error = errors;
        return false;
    }
    if (!value.isObject()) {
        error = "not a JSON object";
        return false;
    }
    out = std::move(value);
    return true;
}

// Changes not yet flushed are lost here, and a block on saving is lifted until the next load
// judges the file again.
void UserDefault::reload()
{
    loaded_ = false;
    values_ = Json::Value(Json::objectValue);
    blocked_.clear();
    fromBackup_ = false;
}

void UserDefault::ensureLoaded()
{
    // A new writable folder is another player's store: read that one.
    if (!loaded_ || loadedFrom_ != FileUtils::instance().writablePath()) {
        // Clearing first keeps the old folder's values, backup flag and block from leaking into
        // the new store.
        reload();
        load();
    }
}

void UserDefault::load()
{
    loaded_ = true;
    loadedFrom_ = FileUtils::instance().writablePath();
    if (loadedFrom_.empty()) return;
    std::string path = filePath();
    if (!pathExists(path)) {
        // A store that went missing after a flush: the copy still holds the player.
        if (restoreBackup())
            log("settings: %s is missing; read the last good copy %s", path.c_str(), backupPath().c_str());
        return;
    }

    bool ok = false;
    std::string text = FileUtils::instance().getStringFromFile(path, &ok);
    std::string error;
    std::string why;
    Json::Value parsed;
    if (!ok) {
        // A folder, a FIFO, a link that leads nowhere: unreadable, so treated as damaged.
        why = FileUtils::notPlainFile(path);
        if (why.rfind(path, 0) == 0) why = why.substr(path.size() + 1);
        if (why.empty()) why = "cannot be read";
    } else if (parse(text, parsed, error)) {
        values_ = std::move(parsed);
        return;
    } else {
        while (!error.empty() && error.back() == '\n') error.pop_back();
        why = "does not parse (" + error + ")";
    }
    // Keep the broken file for a person to look at; go on from the last good copy, or
    // from empty settings when there is none. When it cannot be moved, the copy is still
    // read, but nothing is saved over the file.
    if (moveAside(path, why).empty()) {
        if (restoreBackup(false)) log("settings: read the last good copy %s", backupPath().c_str());
        return;
    }
    if (restoreBackup())
        log("settings: read the last good copy %s", backupPath().c_str());
    else
        log("settings: no last good copy; starting with empty settings");
}

// Renaming keeps the broken file's bytes intact. On failure blocked_ is set, and the empty result
// tells the caller that the path is still occupied.
std::string UserDefault::moveAside(const std::string& path, const std::string& why)
{
    std::string aside = corruptName(path);
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        blocked_ = path + " " + why + " and cannot be moved aside (" + std::strerror(errno) +
                   "); settings are not saved over it";
        log("settings: %s", blocked_.c_str());
        return {};
    }
    log("settings: %s %s; moved to %s", path.c_str(), why.c_str(), aside.c_str());
    return aside;
}

bool UserDefault::restoreBackup(bool putBack)
{
    const std::string backup = backupPath();
    if (!pathExists(backup)) return false;
    bool ok = false;
    std::string text = FileUtils::instance().getStringFromFile(backup, &ok);
    Json::Value parsed;
    std::string error;
    if (!ok || !parse(text, parsed, error)) {
        log("settings: the last good copy %s is unusable (%s)", backup.c_str(), ok ? error.c_str() : "cannot be read");
        return false;
    }
    values_ = std::move(parsed);
    fromBackup_ = true;
    if (!putBack) return true;
    // Put the file back at once, so the store is whole even if nothing is flushed.
    std::string why;
    if (!FileUtils::writeFileAtomically(filePath(), text.data(), text.size(), why))
        log("settings: the store is not restored from its copy: %s", why.c_str());
    return true;
}

bool UserDefault::setAside(const std::string& why)
{
    ensureLoaded();
    // An earlier failure already protects the file, so memory and disk are left as they are.
    if (!blocked_.empty()) return false;
    // Cleared before anything is moved, so the rejected values are gone from memory even if the
    // rename fails.
    values_ = Json::Value(Json::objectValue);
    if (fromBackup_) {
        // The copy itself is what was found wrong: keep it (the store file restored from it,
        // else the copy) aside too, and go on without it.
        fromBackup_ = false;
        const std::string from = pathExists(filePath()) ? filePath() : backupPath();
        // Finding neither file also counts as success, since nothing is left to move.
        return !pathExists(from) || !moveAside(from, why).empty();
    }
    const std::string path = filePath();
    // A missing store file needs no move, and the backup is still tried. If a move fails, the
    // backup is skipped so that it cannot be written over the file.
    if (pathExists(path) && moveAside(path, why).empty()) return false;
    if (restoreBackup()) log("settings: read the last good copy %s", backupPath().c_str());
    return true;
}

bool UserDefault::hasKey(const char* key)
{
    ensureLoaded();
    return key && values_.isMember(key);
}

Json::Value UserDefault::getValueForKey(const char* key)
{
    ensureLoaded();
    if (!key) return Json::Value();
    const Json::Value* v = values_.find(key, key + std::strlen(key));
    return v ? *v : Json::Value();
}

bool UserDefault::getBoolForKey(const char* key, bool defaultValue)
{
    ensureLoaded();
    if (!key) return defaultValue;
    // find() gives null for an absent key without inserting it, so reading a setting does not add
    // a member to the next flush.
    const Json::Value* v = values_.find(key, key + std::strlen(key));
    return v && v->isBool() ? v->asBool() : defaultValue;
}

int UserDefault::getIntegerForKey(const char* key, int defaultValue)
{
    ensureLoaded();
    if (!key) return defaultValue;
    const Json::Value* v = values_.find(key, key + std::strlen(key));
    // JsonCpp's isInt() also accepts a real with a whole value in int range: 3.0 reads as 3, while
    // 3.5 gives the default.
    return v && v->isInt() ? v->asInt() : defaultValue;
}

double UserDefault::getDoubleForKey(const char* key, double defaultValue)
{
    ensureLoaded();
    if (!key) return defaultValue;
    const Json::Value* v = values_.find(key, key + std::strlen(key));
    // Stored integers are accepted too, so 2 reads as 2.0; true and false give the default.
    return v && v->isNumeric() && !v->isBool() ? v->asDouble() : defaultValue;
}

float UserDefault::getFloatForKey(const char* key, float defaultValue)
{
    return static_cast<float>(getDoubleForKey(key, defaultValue));
}

std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue)
{
    ensureLoaded();
    if (!key) return defaultValue;
    const Json::Value* v = values_.find(key, key + std::strlen(key));
    return v && v->isString() ? v->asString() : defaultValue;
}

void UserDefault::setBoolForKey(const char* key, bool value)
{
    ensureLoaded();
    if (key) values_[key] = value;
}

void UserDefault::setIntegerForKey(const char* key, int value)
{
    ensureLoaded();
    if (key) values_[key] = value;
}

// Floats share the double path. Widening is exact, so getFloatForKey() narrows the value in memory
// back to the same float.
void UserDefault::setFloatForKey(const char* key, float value) { setDoubleForKey(key, value); }

void UserDefault::setDoubleForKey(const char* key, double value)
{
    ensureLoaded();
    if (key) values_[key] = value;
}

void UserDefault::setStringForKey(const char* key, const std::string& value)
{
    ensureLoaded();
    if (key) values_[key] = value;
}

void UserDefault::setValueForKey(const char* key, const Json::Value& value)
{
    ensureLoaded();
    if (key) values_[key] = value;
}

void UserDefault::deleteValueForKey(const char* key)
{
    ensureLoaded();
    if (key) values_.removeMember(key);
}

bool UserDefault::flush(std::string& error)
{
    ensureLoaded();
    auto fail = [&](const std::string& why) {
        log("settings: not saved: %s", why.c_str());
        error = why;
        return false;
    };
    if (loadedFrom_.empty()) return fail("no writable folder is set");
    if (!blocked_.empty()) return fail(blocked_);
    // Bytes as they were read: escaping would turn text that is not UTF-8 into other text.
    std::string text = writeJsonIndented(values_);
    std::string why;
    if (!FileUtils::writeFileAtomically(filePath(), text.data(), text.size(), why)) return fail(why);
    fromBackup_ = false;
    // The copy is written second, so it never holds what the store does not.
    if (!FileUtils::writeFileAtomically(backupPath(), text.data(), text.size(), why))
        log("settings: the last good copy is not updated: %s", why.c_str());
    return true;
}

} // namespace qe
