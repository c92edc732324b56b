#pragma once

#include <string>

#include <json/value.h>

namespace qe {

// The player's key/value settings, kept as one JSON object in "settings.json" in the
// writable folder. Loaded on first use; set* change memory only until flush().
class UserDefault {
public:
    static UserDefault& instance();

    // A stored value of another type than asked for reads as the default.
    bool getBoolForKey(const char* key, bool defaultValue = false);
    int getIntegerForKey(const char* key, int defaultValue = 0);
    float getFloatForKey(const char* key, float defaultValue = 0.f);
    double getDoubleForKey(const char* key, double defaultValue = 0.0);
    std::string getStringForKey(const char* key, const std::string& defaultValue = std::string());
    bool hasKey(const char* key);
    // A stored value as it is (objects and arrays included); null when absent.
    Json::Value getValueForKey(const char* key);

    void setBoolForKey(const char* key, bool value);
    void setIntegerForKey(const char* key, int value);
    void setFloatForKey(const char* key, float value);
    void setDoubleForKey(const char* key, double value);
    void setStringForKey(const char* key, const std::string& value);
    void setValueForKey(const char* key, const Json::Value& value);
    void deleteValueForKey(const char* key);

    // Writes the store atomically (temporary file, fsync, rename), then the same text to
    // the last good copy beside it. False, with the reason logged and in `error`, when the
    // store cannot be written.
    bool flush(std::string& error);

    // For a caller that finds the file's content unusable (a value no flush ever wrote):
    // the file is moved aside under a dated name with its content, the reason logged, and
    // the last good copy read in its place when there is one. False when the file cannot
    // be moved (nothing is then saved over it).
    bool setAside(const std::string& why);

    // Forgets what is in memory; the next use reads the file again (from the writable
    // folder as it is then), as a new start of the program would.
    void reload();

    // Full path of the store file in the current writable folder, and of its last good copy.
    std::string filePath() const;
    std::string backupPath() const;

    // The store's file format: a JSON object. False, with the reason, for anything else.
    static bool parse(const std::string& text, Json::Value& out, std::string& error);

private:
    UserDefault() = default;
    void ensureLoaded();
    void load();
    // Moves the store file aside; "" with blocked_ set when it cannot be moved.
    std::string moveAside(const std::string& path, const std::string& why);
    // Reads the last good copy into memory and (with `putBack`) restores the store file
    // from it; false when there is none that parses.
    bool restoreBackup(bool putBack = true);

    Json::Value values_{Json::objectValue};
    bool loaded_ = false;
    std::string loadedFrom_;
    // What is in memory came from the last good copy, not from the store file.
    bool fromBackup_ = false;
    // Set when the file on disk could be neither read nor set aside: writing over it
    // would lose it, so flush refuses.
    std::string blocked_;
};

} // namespace qe
