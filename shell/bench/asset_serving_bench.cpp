// Serving throughput over the whole embedded table: every request decompresses, as
// the content origin does. Reported in decompressed bytes per second.
#include <benchmark/benchmark.h>

#include "core/assets/asset_server.h"

namespace {

using namespace tessel::assets;

void BM_ServeWholeTable(benchmark::State& state) {
  const AssetTable table = embedded_table();
  size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& e : table) {
      auto r = serve(table, e.path, nullptr);
      if (!r) state.SkipWithError(r.error().c_str());
      bytes += r->body.size();
      benchmark::DoNotOptimize(r->body.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  double raw = 0, packed = 0;
  for (const auto& e : table) raw += e.raw_size, packed += e.size;
  // Table facts, not per-thread work: averaged so that threads do not add them up.
  const auto avg = benchmark::Counter::kAvgThreads;
  state.counters["files"] = benchmark::Counter(static_cast<double>(table.size()), avg);
  state.counters["raw_MiB"] = benchmark::Counter(raw / (1 << 20), avg);
  state.counters["compressed_MiB"] = benchmark::Counter(packed / (1 << 20), avg);
}
// The web view asks for several files at once; two threads show the concurrent rate.
BENCHMARK(BM_ServeWholeTable)->Unit(benchmark::kMillisecond)->Threads(1)->Threads(2)->UseRealTime();

void BM_ServeIndexByRoute(benchmark::State& state) {
  // A document route walks the three fallbacks before answering with index.html.
  const AssetTable table = embedded_table();
  size_t bytes = 0;
  for (auto _ : state) {
    auto r = serve(table, "/doc/abc123", nullptr);
    bytes += r->body.size();
    benchmark::DoNotOptimize(r->body.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ServeIndexByRoute);

}  // namespace
