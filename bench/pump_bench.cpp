// One tick of the event pump at its limit: 5000 "line" events spread over
// five downloads, fed to their progress and logs, and the five cards and the
// queue summary rendered once each. This is the work the user-interface
// thread does between two looks at the keyboard and the mouse while several
// downloads print as fast as they can.
// Needs a display; without one the benchmark skips with a message.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "engine/ytdlp_args.h"
#include "gui/app.h"
#include "gui/app_probe.h"
#include "tk/interp.h"

namespace {

using namespace pelmora;
namespace fs = std::filesystem;

constexpr int JOBS = 5;

// The application with five queued downloads, built once: Tk keeps its
// display connection for the life of the process anyway. Nothing starts:
// while yt-dlp updates itself the queue holds still, and the benchmark feeds
// the jobs itself.
struct Bench {
  fs::path dir;
  tk::Interp tk;
  std::unique_ptr<App> app;
  long long bytes = 0;

  Bench() {
    std::random_device random;
    dir = fs::temp_directory_path() / ("pelmora-pump-bench-" + std::to_string(random()));
    fs::create_directories(dir / "bin");
    Settings settings;
    settings.options.folder = (dir / "Загрузки").string();
    save_settings(settings, dir / "settings.json");
    app = std::make_unique<App>(tk, AppPaths{.settings = dir / "settings.json",
                                             .crash_log = dir / "crash.log",
                                             .bin_dir = dir / "bin",
                                             .user_bin_dir = dir / "user-bin"});
    test::probe(*app).updating() = true;
    // Added past the checks of the "Скачать" button, which would find no
    // yt-dlp in this empty bin folder and say so in a dialog.
    for (int i = 1; i <= JOBS; ++i)
      test::probe(*app).queue().add_job("https://example.com/video" + std::to_string(i),
                                        test::probe(*app).settings().options);
    test::probe(*app).queue().after_queue_change();
    tk.update();
  }

  // What one output line of a running download looks like: mostly progress
  // reports, now and then a line for the log. Reports carry the job's token.
  std::string line(const std::string& iid, int n) {
    if (n % 50 == 0) return "[download] Destination: /tmp/x/video [id].f" + std::to_string(n) + ".mp4";
    bytes += 1000;
    return line_prefix(test::probe(*app).jobs().find(iid)->progress.token(), PROGRESS_LINE) +
           "{\"status\": \"downloading\", \"downloaded_bytes\": " + std::to_string(bytes) +
           ", \"total_bytes\": 1000000000000, \"speed\": 2500000.5, \"eta\": " + std::to_string(n % 600) +
           "}";
  }

  // Cancels the pump's next tick: the benchmark runs the ticks itself.
  void cancel_timers() {
    for (const tk::Obj& id : tk.call("after", "info").to_list())
      tk.cancel(tk::Timer{id.str(), tk.call("after", "info", id).to_list().at(0).str()});
  }
};

Bench* bench(benchmark::State& state) {
#ifndef _WIN32
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError(
        "DISPLAY is not set: the pump renders cards, which need Tk and a display (run under xvfb-run)");
    return nullptr;
  }
#endif
  static Bench* instance = new Bench;  // never destroyed: Tk stays up until the process ends
  return instance;
}

void BM_PumpTickOf5000Lines(benchmark::State& state) {
  Bench* b = bench(state);
  if (!b) return;
  b->cancel_timers();
  for (auto _ : state) {
    state.PauseTiming();
    for (int n = 0; n < static_cast<int>(EventPump::EVENTS_PER_TICK); ++n) {
      const std::string iid = "job" + std::to_string(n % JOBS + 1);
      test::probe(*b->app).events()->post(LineEvent{iid, b->line(iid, n)});
    }
    state.ResumeTiming();
    test::probe(*b->app).poll();
    state.PauseTiming();
    b->cancel_timers();
    if (test::probe(*b->app).events()->size() != 0) state.SkipWithError("the tick left events behind");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(EventPump::EVENTS_PER_TICK));
}
BENCHMARK(BM_PumpTickOf5000Lines)->Unit(benchmark::kMillisecond);

}  // namespace
