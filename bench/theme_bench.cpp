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

// Shows a photo image of one pixel in a fresh interpreter. Tk on X11 sets up
// the colour table of a display when its first photo is shown there: 256
// shades allocated one round trip to the display at a time. The theme build
// pays it once, with its first image element; no program that shows a
// picture avoids it.
void show_first_photo(pelmora::tk::Interp& tk) {
  tk.call("image", "create", "photo", "first", "-width", 1, "-height", 1);
  tk.call("label", ".first", "-image", "first");
}

void BM_FirstPhotoOnDisplay(benchmark::State& state) {
  if (!have_display(state)) return;
  for (auto _ : state) {
    state.PauseTiming();
    auto tk = std::make_unique<pelmora::tk::Interp>();
    state.ResumeTiming();
    show_first_photo(*tk);
    state.PauseTiming();
    tk.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstPhotoOnDisplay)->Unit(benchmark::kMillisecond)->Iterations(10);

// The theme's own share: the build in an interpreter that has already shown
// a photo.
void BM_BuildThemeAfterFirstPhoto(benchmark::State& state) {
  if (!have_display(state)) return;
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto tk = std::make_unique<pelmora::tk::Interp>();
    show_first_photo(*tk);
    state.ResumeTiming();
    pelmora::Theme theme(*tk, scale);
    benchmark::DoNotOptimize(theme.images().size());
    state.PauseTiming();
    tk.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildThemeAfterFirstPhoto)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
