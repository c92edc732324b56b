#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/backend/Backend.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Ref.h"
#include "engine/base/UserDefault.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/ui/AsyncTextureLoader.h"
#include "engine/ui/LayoutReader.h"

// What a test or a benchmark of the game stands on, set up in one place: the platform's
// services, a resource folder, a temporary folder of its own as the writable folder, empty
// caches and a director with nothing running, drawing nowhere. Closed (or destroyed), it
// resets the director, lets the autoreleased objects go as the end of a frame would, puts
// the file settings back as they were and removes its folder.
class GameEnvironment {
public:
    enum class Resources {
        Built,  // the built resource folder, QUOREL_RESOURCES
        Folder, // the temporary folder itself, for a test that writes its own
        Kept,   // whatever the file settings name now
    };

    GameEnvironment() = default;
    GameEnvironment(const GameEnvironment&) = delete;
    GameEnvironment& operator=(const GameEnvironment&) = delete;
    ~GameEnvironment() { close(); }

    // The built resource folder, "" when QUOREL_RESOURCES is not set (the build's default
    // when the caller gives one).
    static std::string builtResources(const char* fallback = nullptr)
    {
        const char* res = std::getenv("QUOREL_RESOURCES");
        return res && *res ? res : fallback ? fallback : "";
    }

    // `name` goes into the temporary folder's name. False, with `error`, when the platform
    // cannot be installed, the folder cannot be made or `resources` is Built without a
    // built folder to point at (`builtRoot`, QUOREL_RESOURCES unless given).
    bool open(const std::string& name, Resources resources, std::string& error, const std::string& builtRoot = "")
    {
        close();
        if (!qe::Backend::installPlatform(error)) return false;
        const std::string built = builtRoot.empty() ? builtResources() : builtRoot;
        if (resources == Resources::Built && built.empty()) {
            error = "QUOREL_RESOURCES is not set";
            return false;
        }
        std::error_code ec;
        folder_ = std::filesystem::temp_directory_path(ec) / ("quorel_" + name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_, ec);
        if (!std::filesystem::create_directories(folder_, ec)) {
            error = "cannot make " + folder_.string() + ": " + ec.message();
            folder_.clear();
            return false;
        }
        qe::FileUtils& files = qe::FileUtils::instance();
        savedRoot_ = files.resourceRoot();
        savedSearch_ = files.searchPaths();
        savedWritable_ = files.writablePath();
        open_ = true;
        if (resources == Resources::Built) useResources(built);
        if (resources == Resources::Folder) useResources(folder_.string());
        setWritable(folder_);
        director_ = qe::Director::getInstance();
        director_->reset();
        director_->setRenderer(nullptr);
        director_->setView(nullptr);
        qe::AsyncTextureLoader::getInstance().cancelAll();
        return true;
    }

    void close()
    {
        if (!open_) return;
        open_ = false;
        director_->setRenderer(nullptr);
        director_->reset();
        qe::AsyncTextureLoader::getInstance().cancelAll();
        // Releasing may autorelease more; a few rounds empty the pool.
        for (int round = 0; round < 8; ++round) qe::AutoreleasePool::instance().drain();
        qe::TextureCache::getInstance().removeAllTextures();
        qe::LayoutReader::purgeDocumentCache();
        qe::FileUtils& files = qe::FileUtils::instance();
        files.setResourceRoot(savedRoot_);
        files.setSearchPaths(savedSearch_);
        files.setWritablePath(savedWritable_);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        folder_.clear();
        director_ = nullptr;
    }

    // Points the files at `root` with no search paths and empty caches.
    void useResources(const std::string& root)
    {
        qe::FileUtils& files = qe::FileUtils::instance();
        files.setResourceRoot(root);
        files.setSearchPaths({});
        qe::TextureCache::getInstance().removeAllTextures();
        qe::LayoutReader::purgeDocumentCache();
    }
    // The writable folder, and the settings read from it from now on.
    void setWritable(const std::filesystem::path& folder)
    {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        qe::FileUtils::instance().setWritablePath(folder.string());
        qe::UserDefault::instance().reload();
    }

    bool isOpen() const { return open_; }
    const std::filesystem::path& folder() const { return folder_; }
    qe::Director* director() const { return director_; }
    void frames(int n, float dt = 1.f / 60.f)
    {
        for (int i = 0; i < n; ++i) director_->mainLoop(dt);
    }

private:
    bool open_ = false;
    std::filesystem::path folder_;
    qe::Director* director_ = nullptr;
    std::string savedRoot_;
    std::vector<std::string> savedSearch_;
    std::string savedWritable_;
};
