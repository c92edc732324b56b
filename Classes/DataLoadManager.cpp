/*
 * Preloads the textures of a named load and tells the loading screen how far it is.
 * LoadCCBIFileAsync looks the name up in the plist, ReadFromFile fills each folder's image list
 * from the JSON, and only when the total is known are the images queued. Each completion then runs
 * through LoadingTCallBack to LoadingACallBack, which counts it, updates the percentage and calls
 * dataLoaded at the last one. The counters belong to one load at a time, so a new call resets
 * them.
 */
#include "DataLoadManager.h"

#include "engine/base/FileUtils.h"
#include "engine/base/JsonText.h"
#include "engine/base/Log.h"
#include "engine/scene/Label.h"
#include "engine/ui/AsyncTextureLoader.h"
#include "engine/base/PropertyList.h"

#include <json/reader.h>
#include <json/value.h>

#include <memory>

#include "GameInfo.h"
#include "LoadRessLayer.h"

CDataLoadManager* CDataLoadManager::GetMe()
{
    static CDataLoadManager* me = new CDataLoadManager(); // never destroyed
    return me;
}

CDataLoadManager::CDataLoadManager()
{
    // A file known by name gives the resource folder: cutting the 8 characters of "logo.png"
    // leaves the path up to and including "ress/".
    mstrBasePath = qe::FileUtils::instance().fullPathForFilename("ress/logo.png");
    size_t at = mstrBasePath.find("logo.png");
    if (at != std::string::npos) mstrBasePath.erase(at, 8);
}

void CDataLoadManager::LoadCCBIFileAsync(const char* name, CLoadRessLayer* layer)
{
    mpLoadLayer = layer;
    mnLoaded = 0;
    mnTotal = 0;
    mvPaths.clear();
    // Raised even when the load turns out empty, so completions still pending from an earlier load
    // no longer match and are dropped.
    const unsigned generation = ++mnGeneration;

    qe::PlistValue config;
    std::string error;
    if (!qe::readPropertyListFile("ress/Loadconfig.plist", config, error)) qe::log("%s", error.c_str());
    const qe::PlistValue& folders = config[name ? name : ""]["Texture"]["folderPath"];
    for (const qe::PlistValue& folder : folders.asArray()) {
        SPathInfo info;
        info.mstrPath = mstrBasePath + folder.asString();
        FindAllFile(info.mstrPath, info.mvFiles);
        mnTotal += unsigned(info.mvFiles.size());
        mvPaths.push_back(std::move(info));
    }
    if (mnTotal == 0) {
        // Nothing to wait for: without this the screen would wait for ever.
        if (mpLoadLayer) mpLoadLayer->dataLoaded(0.f);
        return;
    }
    // Queued only after the counting loop, so that a completion never compares against a partial
    // total.
    for (const SPathInfo& info : mvPaths)
        for (const std::string& file : info.mvFiles)
            qe::AsyncTextureLoader::getInstance().addImageAsync(file, [this, generation](qe::Texture2D* texture) {
                if (generation == mnGeneration) LoadingTCallBack(texture);
            });
}

void CDataLoadManager::FindAllFile(const std::string& path, std::vector<std::string>& out) { ReadFromFile(path, out); }

int CDataLoadManager::ReadFromFile(const std::string& path, std::vector<std::string>& out)
{
    bool ok = false;
    std::string text = qe::FileUtils::instance().getStringFromFile("ress/kvbn.json", &ok);
    Json::Value root;
    std::string error;
    if (!ok || !qe::parseJson(text, root, error) || !root.isObject()) {
        qe::log("ress/kvbn.json: %s", ok ? (error.empty() ? "not a JSON object" : error.c_str()) : "cannot be read");
        return -1;
    }
    // Keys name a folder by its full path; the same path without the resource folder in
    // front is accepted too, so that the list does not depend on where the game is.
    std::string relative = path;
    // With a base of "/app/ress/", the path "/app/ress/ui" is also looked up as "ui".
    if (!mstrBasePath.empty() && relative.compare(0, mstrBasePath.size(), mstrBasePath) == 0)
        relative.erase(0, mstrBasePath.size());
    const Json::Value& list = root["path"];
    // A list without a "path" array still counts as success; the folder just adds no images to the
    // total.
    if (!list.isArray()) return 1;
    for (const Json::Value& entry : list) {
        if (!entry.isObject()) continue;
        const Json::Value* files = entry.find(path.data(), path.data() + path.size());
        // The full path wins; the short key is tried only when an entry lacks the full one.
        if (!files) files = entry.find(relative.data(), relative.data() + relative.size());
        if (!files || !files->isArray()) continue;
        for (const Json::Value& file : *files)
            if (file.isString()) out.push_back(file.asString());
    }
    return 1;
}

// The texture is not looked at, so a completion counts towards the total whatever it carries.
void CDataLoadManager::LoadingTCallBack(qe::Texture2D*) { LoadingACallBack(0.f); }

void CDataLoadManager::LoadingACallBack(float)
{
    mnLoaded += 1;
    if (mpLoadLayer && mpLoadLayer->mpProgress) {
        // Truncated, not rounded: 3 of 8 images give 37.5 and show as 37%. The total is not zero
        // here, because an empty load queues nothing.
        int percent = int(float(mnLoaded) / float(mnTotal) * 100.f);
        mpLoadLayer->mpProgress->setString(CGameInfo::FormatStr("%d%%", percent));
    }
    if (mnLoaded >= mnTotal && mpLoadLayer) mpLoadLayer->dataLoaded(0.f);
}
