// Cost of extract_urls per MiB of pasted text. It runs on the user-interface
// thread when the user pastes or adds links, on whatever the clipboard held:
// a paste of a few megabytes must cost tens of milliseconds, not seconds.
// The figure to read is bytes_per_second (shown as MiB/s).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/links.h"

namespace {

constexpr size_t MIB = 1 << 20;

std::string repeated(std::string_view unit, size_t size, std::string_view tail = {}) {
  std::string text;
  text.reserve(size + unit.size() + tail.size());
  while (text.size() < size) text += unit;
  text += tail;
  return text;
}

void run(benchmark::State& state, const std::string& text) {
  for (auto _ : state) benchmark::DoNotOptimize(pelmora::extract_urls(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// A host name of a million labels, then "/": the matcher once backtracked
// through every point at each start (about 0.9 s per MiB).
void BM_ExtractUrlsLabels(benchmark::State& state) { run(state, repeated("a.", MIB, "/x")); }
BENCHMARK(BM_ExtractUrlsLabels)->Unit(benchmark::kMillisecond);

// Hosts that fail their check one after another, each with a path.
void BM_ExtractUrlsBrokenHosts(benchmark::State& state) { run(state, repeated(",a..a/x", MIB)); }
BENCHMARK(BM_ExtractUrlsBrokenHosts)->Unit(benchmark::kMillisecond);

// Tens of thousands of different links: de-duplication must not compare each
// with all earlier ones.
void BM_ExtractUrlsManyLinks(benchmark::State& state) {
  std::string text;
  for (int i = 0; text.size() < MIB; ++i) text += "https://example.com/watch?v=" + std::to_string(i) + " ";
  run(state, text);
}
BENCHMARK(BM_ExtractUrlsManyLinks)->Unit(benchmark::kMillisecond);

// Russian prose with a link now and then, as pasted from a chat.
void BM_ExtractUrlsProse(benchmark::State& state) {
  run(state,
      repeated("Смотри, вот ролик: example.com/watch?v=abc (и ещё www.example.org/a), «https://x.ru/в»! ",
               MIB));
}
BENCHMARK(BM_ExtractUrlsProse)->Unit(benchmark::kMillisecond);

// The largest clipboard a paste takes in whole, 16 MiB of prose with links:
// the time of one iteration must stay well under a second.
void BM_ExtractUrlsLargeClipboard(benchmark::State& state) {
  run(state,
      repeated("Смотри, вот ролик: example.com/watch?v=abc (и ещё www.example.org/a), «https://x.ru/в»! ",
               16 * MIB));
}
BENCHMARK(BM_ExtractUrlsLargeClipboard)->Unit(benchmark::kMillisecond);

// One link of a mebibyte, with closing parentheses and points at its end.
void BM_ExtractUrlsLongLink(benchmark::State& state) {
  run(state, "https://example.com/" + repeated(").", MIB));
}
BENCHMARK(BM_ExtractUrlsLongLink)->Unit(benchmark::kMillisecond);

}  // namespace
