// Time per request through CNetClient::SendMsg on a store file, against the floor: one
// bare SQLite transaction with the same number of statements on the same connection,
// measured in the same run, request by request. Arg 0 runs with synchronous FULL (the
// store's setting), arg 1 with NORMAL, to show what the choice costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include "GameInfo.h"
#include "NetClient.h"
#include "NetMessage.h"
#include "SqlliteDBase.h"
#include "engine/base/FileUtils.h"

namespace {

// Sends a fixed mix of six requests through the client to a fresh store in a temporary folder and
// times each one. A SQLite trace hook counts a request's statements in gStatements, and that count
// sizes the bare transaction timed straight after it on the same connection. The order of setup
// matters: store first, then login, then the equipment row whose ids go into the request texts.
// Both series of times are reduced to percentiles and reported as counters.
int gStatements = 0;

int CountStatement(unsigned, void*, void*, void*)
{
    ++gStatements;
    return 0;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // Nearest rank: the index is rounded to the closest sample, with no interpolation. For 3000
    // samples p = 0.5 picks index 1500 and p = 0.99 picks 2969. The vector is taken by value, so
    // sorting leaves the caller's samples in request order.
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

void BM_RequestsAgainstBareTransactions(benchmark::State& state)
{
    std::string error;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("quorel-bench-requests-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    qe::FileUtils::instance().setResourceRoot(QUOREL_DEFAULT_RESOURCES);
    CNetClient::Destroy();
    CNetClient::SetStorePath((dir / "serverdata.db").string());
    CNetClient* client = CNetClient::GetMe();
    if (!client->GetServer()->IsStoreReady()) {
        state.SkipWithError(client->GetServer()->GetStoreError().c_str());
        return;
    }
    // Takes the reply of the same type off the queue and releases it, so replies don't pile up
    // over thousands of iterations. The measured request time includes this pop.
    auto send = [&](int type, const std::string& text) {
        client->SendMsg(type, text.c_str(), nullptr, nullptr);
        if (CNetMessage* m = g_pGameinfo->PopMessage(type, nullptr, nullptr)) m->release();
    };
    send(NETP_LOGIN, "{\"n_ss_id\":42}");
    const int user = client->GetServer()->mnUserID;
    sqlite3* db = CSqlliteDBase::mpDBase;
    // Set on the shared connection, so requests and floor run under the same setting.
    CSqlliteDBase::ExecSql(state.range(0) == 0 ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", error);
    sqlite3_stmt* first = nullptr;
    sqlite3_prepare_v2(db, "select equip_id, csv_id from qr_equip where user_id=? order by equip_id", -1, &first,
                       nullptr);
    sqlite3_bind_int(first, 1, user);
    sqlite3_step(first);
    const int key = sqlite3_column_int(first, 0), csv = sqlite3_column_int(first, 1);
    // Both columns are read before this, as the row is gone once the statement is finalized. It
    // also ends the read before any timing starts.
    sqlite3_finalize(first);
    const std::string k = std::to_string(key), c = std::to_string(csv);

    // A steady mix that the screens send, each one succeeding every time round.
    const std::vector<std::pair<int, std::string>> mix = {
        {NETP_SAVEBILL, "{\"b_gem\":false,\"n_money\":100,\"b_ret_val\":true,\"b_gift\":false}"},
        {NETP_BUYBULLET, "{\"n_weapon_type\":0,\"n_item_id\":" + k + ",\"n_recno\":1,\"n_get_num\":1}"},
        {NETP_WEAPONFIT, "{\"n_fit_type\":1,\"n_old_item_id\":" + k + ",\"n_old_csvid\":" + c + ",\"n_new_item_id\":" +
                             k + ",\"n_new_csvid\":" + c + ",\"n_new_slot_no\":0,\"n_new_fitted\":1}"},
        {NETP_SAVEGINFO,
         "{\"n_money\":5,\"n_scene_id\":101,\"n_star_num\":1,\"n_equip_num\":1,\"v_equip_data\":[{\"n_equip_id\":" + k +
             ",\"n_fitted\":1,\"n_bullet_num\":50}]}"},
        {NETP_SAVEBILL, "{\"b_gem\":true,\"n_money\":10,\"b_ret_val\":false}"},
        {NETP_REVIVAL, "{}"},
    };
    std::vector<double> request, floor, ratio;
    size_t next = 0;
    for (auto _ : state) {
        const auto& [type, text] = mix[next++ % mix.size()];
        gStatements = 0;
        // Hooked in for the request alone and taken out before the floor runs, so the floor's own
        // statements are never counted.
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, CountStatement, nullptr);
        auto t0 = std::chrono::steady_clock::now();
        send(type, text);
        auto t1 = std::chrono::steady_clock::now();
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        // BEGIN, the same number of one-row writes, COMMIT. Each write changes the row, or
        // the commit would have nothing to write and the floor would be no floor.
        const int inner = std::max(0, gStatements - 2);
        auto t2 = std::chrono::steady_clock::now();
        CSqlliteDBase::Begin(error);
        // The sign alternates to keep hp_max from drifting far: 3 updates add 1, -1, 1, a net
        // change of 1.
        for (int i = 0; i < inner; ++i)
            CSqlliteDBase::ExecSql("update qr_user set hp_max=hp_max+? where user_id=?", {i % 2 ? -1 : 1, user}, error);
        CSqlliteDBase::Commit(error);
        auto t3 = std::chrono::steady_clock::now();
        const double r = std::chrono::duration<double, std::micro>(t1 - t0).count();
        const double f = std::chrono::duration<double, std::micro>(t3 - t2).count();
        request.push_back(r);
        floor.push_back(f);
        ratio.push_back(r / f);
    }
    state.counters["request_median_us"] = Percentile(request, 0.5);
    state.counters["request_p99_us"] = Percentile(request, 0.99);
    state.counters["floor_median_us"] = Percentile(floor, 0.5);
    state.counters["floor_p99_us"] = Percentile(floor, 0.99);
    // A ratio of percentiles, not a percentile of per-request ratios; the two p99 values may come
    // from different iterations.
    state.counters["ratio_median"] = Percentile(request, 0.5) / Percentile(floor, 0.5);
    state.counters["ratio_p99"] = Percentile(request, 0.99) / Percentile(floor, 0.99);
    CNetClient::Destroy();
    CNetClient::SetStorePath("");
    fs::remove_all(dir);
}

// 3000 iterations give each of the six entries 500 turns. The library's own time per iteration
// spans request and floor together, so the counters carry the result.
BENCHMARK(BM_RequestsAgainstBareTransactions)->Arg(0)->Arg(1)->Iterations(3000)->Unit(benchmark::kMicrosecond);

} // namespace
