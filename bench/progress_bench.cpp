// Cost of Progress::feed per line: it runs on the user-interface thread for
// every output line of every running download (up to 5000 queued lines per
// poll of the event pump).
#include <benchmark/benchmark.h>

#include "engine/progress.h"

namespace {

using pelmora::Progress;

// The token of the run read here: its machine-readable lines begin "@@benchP "
// and so on.
const std::string TOKEN = "bench";

void BM_FeedProgressReport(benchmark::State& state) {
  Progress p(TOKEN);
  p.feed(R"(@@benchV {"id": "a", "title": "T", "format_id": "137+140", "filesize_approx": 110000000})");
  p.feed("[download] Destination: /t/a.f137.mp4");
  const std::string line =
      R"(@@benchP {"status": "downloading", "downloaded_bytes": 52428800, "total_bytes": 104857600, "speed": 1048576.5, "eta": 50, "fragment_index": null, "fragment_count": null})";
  for (auto _ : state) benchmark::DoNotOptimize(p.feed(line));
}
BENCHMARK(BM_FeedProgressReport);

// Console lines try the patterns one after another; this one matches none.
void BM_FeedConsoleLine(benchmark::State& state) {
  Progress p(TOKEN);
  const std::string line = "[youtube] dQw4w9WgXcQ: Downloading tv client config";
  for (auto _ : state) benchmark::DoNotOptimize(p.feed(line));
}
BENCHMARK(BM_FeedConsoleLine);

void BM_FeedPostProcessingLine(benchmark::State& state) {
  Progress p(TOKEN);
  const std::string line = "[Merger] Merging formats into \"/srv/users/u/Downloads/Song [abc123] 1080p.mp4\"";
  for (auto _ : state) benchmark::DoNotOptimize(p.feed(line));
}
BENCHMARK(BM_FeedPostProcessingLine);

}  // namespace
