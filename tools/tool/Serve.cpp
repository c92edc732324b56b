// serve --db FILE [--resources DIR]: the local server behind a line protocol, for tests,
// support and debugging. One JSON request a line in, one reply line out.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "CSVTable.h"
#include "ContentCheck.h"
#include "GameInfo.h"
#include "NetClient.h"
#include "ToolCommand.h"
#include "engine/base/FileUtils.h"

namespace {

// The tables the server reads (and the shop's offers below), and nothing else.
const E_CSV_TABLE kServerTables[] = {CSV_EQUIP,     CSV_EQUIP_LVUP,      CSV_ITEM,
                                     CSV_ITEM_LVUP, CSV_PLAYER_PROPERTY, CSV_SCENES_BIG};

int RunServe(const std::vector<std::string>& args)
{
    std::string db, resources = QUOREL_DEFAULT_RESOURCES;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--db" && i + 1 < args.size()) {
            db = args[++i];
        } else if (args[i] == "--resources" && i + 1 < args.size()) {
            resources = args[++i];
        } else {
            std::fprintf(stderr, "usage: quorel-tool serve --db FILE [--resources DIR]\n");
            return 2;
        }
    }
    if (db.empty()) {
        std::fprintf(stderr, "serve: --db FILE is required\n");
        return 2;
    }
    // A mistyped folder would otherwise become a new, empty store.
    const std::filesystem::path folder = std::filesystem::absolute(db).parent_path();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::fprintf(stderr, "serve: --db %s: the folder %s does not exist\n", db.c_str(), folder.c_str());
        return 2;
    }
    qe::FileUtils::instance().setResourceRoot(resources);
    std::vector<std::string> files;
    for (E_CSV_TABLE id : kServerTables) files.push_back(GetTableFile(id));
    // The coin packs that bring the gift.
    files.push_back("data/shop.csv");
    std::vector<std::string> faults = CContentCheck::Check(files);
    for (const std::string& f : faults) std::fprintf(stderr, "serve: %s (in %s)\n", f.c_str(), resources.c_str());
    if (!faults.empty()) return 1;
    CNetClient::SetStorePath(db);
    CProcessMsg* server = CNetClient::GetMe()->GetServer();
    if (!server->GetStoreNotice().empty()) std::fprintf(stderr, "serve: %s\n", server->GetStoreNotice().c_str());
    if (!server->IsStoreReady()) {
        // Every answer would be a refusal; the store has said why on standard error.
        CNetClient::Destroy();
        return 1;
    }

    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        std::string out = CNetClient::ServeLine(line);
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    CNetClient::Destroy();
    return 0;
}

} // namespace

static ToolRegistrar reg{"serve", "--db FILE [--resources DIR]",
                         "run the local server on a store, one JSON request a line on standard input", &RunServe};
