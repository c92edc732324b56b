#pragma once

#include <string>
#include <vector>

namespace qe {
class Texture2D;
}
class CLoadRessLayer;

// One folder to preload and the images listed for it.
struct SPathInfo {
    std::string mstrPath;
    std::vector<std::string> mvFiles;
};

// Preloads the textures a load names ("ress/Loadconfig.plist" lists folders,
// "ress/kvbn.json" the images of each folder) and reports to the loading layer.
class CDataLoadManager {
public:
    static CDataLoadManager* GetMe();

    void LoadCCBIFileAsync(const char* name, CLoadRessLayer* layer);
    void FindAllFile(const std::string& path, std::vector<std::string>& out);
    // 1 on success, -1 when the list does not parse.
    int ReadFromFile(const std::string& path, std::vector<std::string>& out);
    void LoadingTCallBack(qe::Texture2D* texture);
    void LoadingACallBack(float dt);

    CLoadRessLayer* mpLoadLayer = nullptr;
    unsigned mnTotal = 0;
    unsigned mnLoaded = 0;
    std::string mstrBasePath;
    std::vector<SPathInfo> mvPaths;

private:
    CDataLoadManager();
    // Completions of an earlier load are not counted in a later one.
    unsigned mnGeneration = 0;
};
