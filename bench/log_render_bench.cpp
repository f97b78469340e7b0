// The log panel rendered in full with the most a log can hold: 2000 entries of
// the longest kept length (LOG_ENTRY_BYTES), as a download that prints
// endless lines leaves it. This is what selecting such a job costs the
// user-interface thread, drawing included: the target is under 50 ms.
// Three kinds of text: Latin words (the most characters per byte, wrapped at
// spaces), one unbroken run (wrapped anywhere) and Cyrillic words (two bytes
// a letter). Needs a display; without one the benchmark skips with a message.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "gui/app.h"
#include "gui/app_probe.h"
#include "tk/interp.h"

namespace {

using namespace pelmora;
namespace fs = std::filesystem;

// The application with the log panel shown and one stopped job per kind of
// text, each with a full log.
struct Bench {
  fs::path dir;
  tk::Interp tk;
  std::unique_ptr<App> app;

  Bench() {
    std::random_device random;
    dir = fs::temp_directory_path() / ("pelmora-log-bench-" + std::to_string(random()));
    fs::create_directories(dir / "bin");
    Settings settings;
    settings.options.folder = (dir / "Загрузки").string();
    settings.geometry = "1000x700+0+0";
    save_settings(settings, dir / "settings.json");
    app = std::make_unique<App>(tk, AppPaths{.settings = dir / "settings.json",
                                             .crash_log = dir / "crash.log",
                                             .bin_dir = dir / "bin",
                                             .user_bin_dir = dir / "user-bin"});
    test::probe(*app).updating() = true;  // nothing starts
    const std::string kinds[] = {words("word "), std::string(LOG_ENTRY_BYTES * 2, 'x'), words("слово ")};
    for (int k = 0; k < 3; ++k) {
      test::probe(*app).queue().add_job("https://example.com/video" + std::to_string(k + 1),
                                        test::probe(*app).settings().options);
      Job& job = *test::probe(*app).jobs().find("job" + std::to_string(k + 1));
      job.state = std::string(STOPPED);
      for (std::size_t i = 0; i < LOG_LIMIT; ++i)
        test::probe(*app).log().log_to_job(job, std::to_string(i) + kinds[k]);
    }
    test::probe(*app).log().set_log_visible(true);
    tk.update();
  }

  // Numbered words up to twice the kept length: the log keeps the first
  // LOG_ENTRY_BYTES bytes.
  static std::string words(const std::string& word) {
    std::string text;
    for (int n = 0; text.size() < LOG_ENTRY_BYTES * 2; ++n) text += word + std::to_string(n) + " ";
    return text;
  }
};

Bench* bench(benchmark::State& state) {
#ifndef _WIN32
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("DISPLAY is not set: the log panel needs Tk and a display (run under xvfb-run)");
    return nullptr;
  }
#endif
  static Bench* instance = new Bench;  // never destroyed: Tk stays up until the process ends
  return instance;
}

// Selecting the job renders its log in full; the update draws it.
void BM_RenderFullLog(benchmark::State& state) {
  Bench* b = bench(state);
  if (!b) return;
  const std::string iid = "job" + std::to_string(state.range(0));
  for (auto _ : state) {
    test::probe(*b->app).log().select(iid);
    b->tk.update();
    state.PauseTiming();
    test::probe(*b->app).log().select(std::nullopt);
    b->tk.update();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RenderFullLog)->Arg(1)->Arg(2)->Arg(3)->ArgName("kind")->Unit(benchmark::kMillisecond);

}  // namespace
