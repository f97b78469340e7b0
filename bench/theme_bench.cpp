// Building the whole theme (fonts, every painted image, every style) at the
// scales of a normal and of a high-density display. Needs a display; without
// one the benchmarks skip with a message.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "theme/theme.h"
#include "tk/interp.h"

namespace {

bool have_display(benchmark::State& state) {
#ifndef _WIN32
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("DISPLAY is not set: the theme needs Tk and a display (run under xvfb-run)");
    return false;
  }
#endif
  return true;
}

void BM_BuildTheme(benchmark::State& state) {
  if (!have_display(state)) return;
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  std::size_t images = 0;
  for (auto _ : state) {
    // A theme is built once per interpreter: a fresh one each round, made
    // and destroyed outside the timing.
    state.PauseTiming();
    auto tk = std::make_unique<pelmora::tk::Interp>();
    state.ResumeTiming();
    pelmora::Theme theme(*tk, scale);
    images = theme.images().size();
    benchmark::DoNotOptimize(images);
    state.PauseTiming();
    tk.reset();
    state.ResumeTiming();
  }
  state.counters["images"] = static_cast<double>(images);
}
BENCHMARK(BM_BuildTheme)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
