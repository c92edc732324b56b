// Opening and scanning the game tables: what start-up and the first use of each table cost.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "CSVTable.h"
#include "ContentCheck.h"
#include "engine/base/FileUtils.h"

namespace {

void UseResources()
{
    const char* env = std::getenv("QUOREL_RESOURCES");
    qe::FileUtils::instance().setResourceRoot(env && *env ? env : QUOREL_DEFAULT_RESOURCES);
}

// Open one table from disk and read every column of every row, as a full scan does.
void OpenAndScan(benchmark::State& state)
{
    UseResources();
    const char* file = GetTableFile(static_cast<E_CSV_TABLE>(state.range(0)));
    state.SetLabel(file);
    size_t cells = 0;
    for (auto _ : state) {
        CCSVTable* table = new CCSVTable();
        if (!table->Open(file)) {
            table->Close();
            state.SkipWithError("table missing; build the resources first");
            return;
        }
        for (table->mnCurRow = 1; table->mnCurRow <= table->mnRowCount; table->Next())
            for (const auto& column : table->mmColumns) {
                CField* f = table->FieldByName(column.first.c_str());
                benchmark::DoNotOptimize(f->AsInt());
                ++cells;
            }
        table->Close();
    }
    state.counters["cells"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsRate);
}
BENCHMARK(OpenAndScan)->DenseRange(0, CSV_TABLE_COUNT - 1);

// Lookups by ID in increasing order on an open table: the pattern readers use.
void LocateEveryId(benchmark::State& state)
{
    UseResources();
    CCSVTable* table = new CCSVTable();
    if (!table->Open(GetTableFile(CSV_EQUIP_LVUP))) {
        table->Close();
        state.SkipWithError("table missing; build the resources first");
        return;
    }
    std::vector<std::pair<int, int>> keys;
    for (table->mnCurRow = 1; table->mnCurRow <= table->mnRowCount; table->Next())
        keys.emplace_back(table->FieldByName("equip_id")->AsInt(), table->FieldByName("lv")->AsInt());
    for (auto _ : state) {
        for (const auto& k : keys) {
            table->Location("equip_id", "lv", k.first, k.second);
            benchmark::DoNotOptimize(table->mnCurRow);
        }
    }
    table->Close();
}
BENCHMARK(LocateEveryId);

// The whole start-up check.
void ContentCheckAll(benchmark::State& state)
{
    UseResources();
    for (auto _ : state) benchmark::DoNotOptimize(CContentCheck::CheckAll());
}
BENCHMARK(ContentCheckAll);

} // namespace
