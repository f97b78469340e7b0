// The card list with a long queue: what 10,000 jobs cost in memory, one
// wheel notch and one pump tick with 10,000 jobs queued, and the time until
// the window answers again after 1,000 links were sent with "Скачать".
//
// All on one application, in this order (the memory first, before the
// others have grown the heap):
//   BM_MemoryOf10000Jobs      resident memory with 10,000 jobs (target
//                             ≤ 120 MB) and per job beyond the first 100,
//                             whose cards fill the view (≤ 4 kB)
//   BM_WheelNotchWith10000Jobs one notch and everything the window does for
//                             it until idle (≤ 16 ms)
//   BM_PumpTickWith5RunningAnd10000Queued one tick that brings a progress
//                             line for each of 5 running jobs (≤ 5 ms)
//   BM_AddThousandLinks/N     1,000 links sent to a queue of N jobs, until
//                             the window is idle again (≤ 300 ms)
// Needs a display; without one the benchmarks skip with a message.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

constexpr int QUEUE = 10000;
constexpr int RUNNING_JOBS = 5;

// A field of /proc/self/status in kB ("VmRSS").
double status_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return std::atof(line.c_str() + field.size() + 1);
  return -1;
}

std::string link(int n) { return "https://example.com/watch/v" + std::to_string(n); }

// The application, built once: Tk keeps its display connection for the life
// of the process anyway. Nothing starts: while yt-dlp updates itself the
// queue holds still. yt-dlp is named (the "Скачать" checks want one) but
// never run.
struct Bench {
  fs::path dir;
  tk::Interp tk;
  std::unique_ptr<App> app;
  int added = 0;
  long long bytes = 0;

  Bench() {
    std::random_device random;
    dir = fs::temp_directory_path() / ("pelmora-card-list-bench-" + std::to_string(random()));
    fs::create_directories(dir / "bin");
    Settings settings;
    settings.options.folder = (dir / "Загрузки").string();
    save_settings(settings, dir / "settings.json");
    app = std::make_unique<App>(tk, AppPaths{.settings = dir / "settings.json",
                                             .crash_log = dir / "crash.log",
                                             .bin_dir = dir / "bin",
                                             .user_bin_dir = dir / "user-bin",
                                             .release_api = "http://127.0.0.1:9",
                                             .ytdlp_releases = "http://127.0.0.1:9"});
    test::probe(*app).updating() = true;
    test::probe(*app).tools().ytdlp = (dir / "bin" / "yt-dlp").string();
    tk.update();
  }
  ~Bench() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  DownloadQueue& queue() { return test::probe(*app).queue(); }
  // Jobs up to `count` in all, added as a paste adds them.
  void fill(int count) {
    while (added < count) queue().add_job(link(++added), test::probe(*app).settings().options);
    queue().after_queue_change();
    test::probe(*app).list().scroll_to_end();
    tk.update();
  }
  // The links sent with "Скачать", as a user sends them.
  void send(int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i) text += link(i) + "\n";
    test::probe(*app).url_text().call("delete", "1.0", "end");
    test::probe(*app).url_text().call("insert", "end", text);
    test::probe(*app).download_button().call("invoke");
  }
  // A progress report of a running job, with the job's token.
  std::string progress_line(const Job& job) {
    bytes += 1000;
    return line_prefix(job.progress.token(), PROGRESS_LINE) +
           "{\"status\": \"downloading\", \"downloaded_bytes\": " + std::to_string(bytes) +
           ", \"total_bytes\": 1000000000000, \"speed\": 2500000.5, \"eta\": 60}";
  }
  // Cancels the pump's next tick: the benchmark runs the ticks itself.
  void cancel_timers() {
    for (const tk::Obj& id : tk.call("after", "info").to_list())
      tk.cancel(tk::Timer{id.str(), tk.call("after", "info", id).to_list().at(0).str()});
  }
};

Bench* bench(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("DISPLAY is not set: the list needs Tk and a display (run under xvfb-run)");
    return nullptr;
  }
  static Bench* instance = new Bench;  // never destroyed: Tk stays up until the process ends
  return instance;
}

void BM_MemoryOf10000Jobs(benchmark::State& state) {
  Bench* b = bench(state);
  if (!b) return;
  for (auto _ : state) {
    b->fill(100);
    const double at_100 = status_kb("VmRSS");
    b->fill(QUEUE);
    const double at_queue = status_kb("VmRSS");
    state.counters["rss_MB"] = at_queue / 1024;
    state.counters["kB_per_job"] = (at_queue - at_100) / (QUEUE - 100);
    state.counters["cards"] = static_cast<double>(test::probe(*b->app).list().pool_size());
  }
}
BENCHMARK(BM_MemoryOf10000Jobs)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WheelNotchWith10000Jobs(benchmark::State& state) {
  Bench* b = bench(state);
  if (!b) return;
  b->fill(QUEUE);
  CardList& list = test::probe(*b->app).list();
  list.canvas.call("yview", "moveto", 0.5);
  b->tk.update();
  int direction = -120;
  int notches = 0;
  for (auto _ : state) {
    // Ten notches one way, then ten back: the view stays in the middle.
    if (++notches % 10 == 0) direction = -direction;
    list.on_wheel(direction, list.canvas.path());
    b->tk.update();
  }
}
BENCHMARK(BM_WheelNotchWith10000Jobs)->Unit(benchmark::kMillisecond);

void BM_PumpTickWith5RunningAnd10000Queued(benchmark::State& state) {
  Bench* b = bench(state);
  if (!b) return;
  b->fill(QUEUE);
  // The first five run (as far as the queue and their cards can tell) and
  // are in view.
  for (int i = 0; i < RUNNING_JOBS; ++i) test::probe(*b->app).jobs().at(i).state = std::string(RUNNING);
  test::probe(*b->app).list().canvas.call("yview", "moveto", 0.0);
  b->tk.update();
  b->cancel_timers();
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < RUNNING_JOBS; ++i) {
      const Job& job = test::probe(*b->app).jobs().at(i);
      test::probe(*b->app).events()->post(LineEvent{job.iid, b->progress_line(job)});
    }
    state.ResumeTiming();
    test::probe(*b->app).poll();
    state.PauseTiming();
    b->cancel_timers();
    b->tk.update();  // the redraw that follows the tick, outside its time
    state.ResumeTiming();
  }
  for (int i = 0; i < RUNNING_JOBS; ++i) test::probe(*b->app).jobs().at(i).state = std::string(QUEUED);
}
BENCHMARK(BM_PumpTickWith5RunningAnd10000Queued)->Unit(benchmark::kMillisecond);

void BM_AddThousandLinks(benchmark::State& state) {
  Bench* b = bench(state);
  if (!b) return;
  const auto queued = static_cast<std::size_t>(state.range(0));
  // The queue of the size asked for, with no links of its own left over.
  while (test::probe(*b->app).jobs().size() > queued)
    b->queue().remove_job(test::probe(*b->app).jobs().at(test::probe(*b->app).jobs().size() - 1));
  b->fill(static_cast<int>(queued));
  int first = 1000000;
  for (auto _ : state) {
    b->send(first, 1000);
    b->tk.update();
    state.PauseTiming();
    if (test::probe(*b->app).jobs().size() != queued + 1000) state.SkipWithError("the links were not added");
    while (test::probe(*b->app).jobs().size() > queued)
      b->queue().remove_job(test::probe(*b->app).jobs().at(test::probe(*b->app).jobs().size() - 1));
    b->tk.update();
    first += 1000;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AddThousandLinks)->Arg(QUEUE)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
