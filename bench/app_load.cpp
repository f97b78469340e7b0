// The application at work, built in this process on a real Tk under a
// display (xvfb-run), its downloads run by the yt-dlp stand-in
// bench/ytdlp_replay beside this program.
//
//   app_load load [SECONDS]   five downloads, each reporting four times a
//                             second, and 95 queued cards: the program's CPU
//                             over SECONDS (default 60). The stand-ins are
//                             processes of their own and are not counted.
//   app_load burst [LINES]    one download printing LINES lines (default
//                             100000) at once: the longest pump tick, and the
//                             longest the event loop stays away from the
//                             window, seen by a timer armed every 10 ms
//   app_load memory [ROUNDS]  200 links added (200 cards) and removed again,
//                             ROUNDS times (default 5): resident memory
//
// Prints the figures with their targets; the exit status says only whether
// the measurement could be made.
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "gui/app.h"
#include "gui/app_probe.h"
#include "gui/job.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace {

using namespace pelmora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// CPU time of this process's own threads (children not included).
double own_cpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
double status_mb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return std::atof(line.c_str() + field.size() + 1) / 1024.0;
  return -1;
}

// The application on this process's interpreter, with its files in a fresh
// folder and the stand-in as yt-dlp.
struct Bench {
  fs::path dir;
  tk::Interp tk;
  std::unique_ptr<App> app;

  explicit Bench(int parallel) {
    std::random_device random;
    dir = fs::temp_directory_path() / ("pelmora-app-load-" + std::to_string(random()));
    fs::create_directories(dir / "bin");
    Settings settings;
    settings.options.folder = (dir / "Загрузки").string();
    settings.parallel = parallel;
    save_settings(settings, dir / "settings.json");
    // The release query goes to a closed port of this machine.
    app = std::make_unique<App>(tk, AppPaths{.settings = dir / "settings.json",
                                             .crash_log = dir / "crash.log",
                                             .bin_dir = dir / "bin",
                                             .user_bin_dir = dir / "user-bin",
                                             .release_api = "http://127.0.0.1:9",
                                             .ytdlp_releases = "http://127.0.0.1:9"});
    test::probe(*app).tools().ytdlp =
        (fs::canonical("/proc/self/exe").parent_path() / "ytdlp_replay").string();
    settle();
  }
  ~Bench() {
    stop_all();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // Links typed into the field and sent with "Скачать", as a user adds them.
  void add_links(int count, int first) {
    std::string text;
    for (int i = first; i < first + count; ++i)
      text += "https://example.com/watch/v" + std::to_string(i) + "\n";
    test::probe(*app).url_text().call("delete", "1.0", "end");
    test::probe(*app).url_text().call("insert", "end", text);
    test::probe(*app).download_button().call("invoke");
  }
  // Runs the event loop until `done` holds or `limit` passed.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() >= deadline) return false;
      tk.after(5ms, [] {});
      tk.do_one_event(true);
    }
    return true;
  }
  // Runs the event loop for `span`.
  void run_for(std::chrono::milliseconds span) {
    const auto end = Clock::now() + span;
    bool over = false;
    tk::Timer t = tk.after(span, [&] { over = true; });
    while (!over && Clock::now() < end + 1s) tk.do_one_event(true);
    (void)t;
  }
  // Lets pending redraws and one pump tick happen.
  void settle() {
    tk.update();
    test::probe(*app).events()->post(LineEvent{"no-such-job", ""});
    run_until([&] { return test::probe(*app).events()->size() == 0; }, 10s);
    tk.update();
  }
  int count(std::string_view state) {
    int n = 0;
    for (const Job& job : test::probe(*app).jobs()) n += job.state == state;
    return n;
  }
  void stop_all() {
    if (!app) return;
    for (Job& job : test::probe(*app).jobs())
      if (job.task) job.task->stop();
    for (Job& job : test::probe(*app).jobs())
      if (job.task) job.task->wait(10s);
  }
};

int load(int seconds) {
  setenv("PELMORA_REPLAY_MODE", "steady", 1);
  setenv("PELMORA_REPLAY_RATE", "4", 1);
  Bench b(5);
  b.add_links(100, 1);
  // Running, and each running download has reported.
  const bool started = b.run_until(
      [&] {
        int reporting = 0;
        for (const Job& job : test::probe(*b.app).jobs())
          reporting += job.state == RUNNING && job.progress.speed.has_value();
        return reporting == 5;
      },
      30s);
  if (!started || b.count(QUEUED) != 95) {
    std::fprintf(stderr, "the downloads did not start: %d running, %d queued\n", b.count(RUNNING),
                 b.count(QUEUED));
    return 1;
  }
  const double cpu0 = own_cpu();
  const auto t0 = Clock::now();
  b.run_for(std::chrono::seconds(seconds));
  const double span = seconds_since(t0), cpu = own_cpu() - cpu0;
  const double share = cpu / span * 100;
  const int running = b.count(RUNNING), queued = b.count(QUEUED);
  std::printf(
      "Steady load, %d running at 4 lines a second, %d queued, %.0f s: CPU %.0f ms = %.2f %% of one core "
      "(target ≤ 3 %%: %s)\n",
      running, queued, span, cpu * 1e3, share, share <= 3 ? "met" : "missed");
  return running == 5 && queued == 95 ? 0 : 1;
}

int burst(long long lines) {
  setenv("PELMORA_REPLAY_MODE", "burst", 1);
  setenv("PELMORA_REPLAY_LINES", std::to_string(lines).c_str(), 1);
  Bench b(2);

  // The pump from here on is driven by this loop, at its own cadence (the
  // period runs from the end of one tick to the start of the next), so that
  // each tick can be timed: the tick's own re-arming is taken back.
  auto timer_ids = [&] {
    std::set<long long> ids;
    for (const tk::Obj& id : b.tk.call("after", "info").to_list())
      ids.insert(std::atoll(id.str().c_str() + 6));
    return ids;
  };
  auto cancel = [&](long long n) {
    const std::string id = "after#" + std::to_string(n);
    b.tk.cancel(tk::Timer{id, b.tk.call("after", "info", id).to_list().at(0).str()});
  };
  for (long long n : timer_ids()) cancel(n);

  double longest_tick = 0, total_ticks = 0;
  int ticks = 0;
  std::function<void()> tick = [&] {
    const std::set<long long> before = timer_ids();
    const auto t = Clock::now();
    test::probe(*b.app).poll();
    const double took = seconds_since(t);
    longest_tick = std::max(longest_tick, took);
    total_ticks += took;
    ++ticks;
    long long rearm = -1;
    for (long long n : timer_ids())
      if (!before.contains(n)) rearm = std::max(rearm, n);
    if (rearm >= 0) cancel(rearm);
    b.tk.after(EventPump::POLL_MS, tick);
  };
  b.tk.after(EventPump::POLL_MS, tick);

  const auto t0 = Clock::now();
  b.add_links(1, 1);
  // The probe, armed once the button's own work is done: how late a 10 ms
  // timer fires tells how long the loop was away.
  double longest_gap = 0;
  auto last = Clock::now();
  std::function<void()> probe = [&] {
    const auto now = Clock::now();
    longest_gap = std::max(longest_gap, std::chrono::duration<double>(now - last).count());
    last = now;
    b.tk.after(10ms, probe);
  };
  b.tk.after(10ms, probe);
  const bool ended = b.run_until(
      [&] {
        const Job* job = test::probe(*b.app).jobs().find("job1");
        return job && (job->state == DONE || job->state == FAILED) &&
               test::probe(*b.app).events()->size() == 0;
      },
      300s);
  const double span = seconds_since(t0);
  if (!ended) {
    std::fprintf(stderr, "the burst did not end within 300 s\n");
    return 1;
  }
  std::printf(
      "Burst of %lld lines: taken in %.1f s over %d ticks (mean tick %.1f ms); longest tick %.1f ms "
      "(target ≤ 50 ms: %s); longest away from the window (10 ms probe) %.1f ms\n",
      lines, span, ticks, total_ticks / ticks * 1e3, longest_tick * 1e3,
      longest_tick <= 0.050 ? "met" : "missed", (longest_gap - 0.010) * 1e3);
  return 0;
}

int memory(int rounds) {
  Bench b(2);
  // Nothing starts: while yt-dlp updates itself the queue holds still.
  test::probe(*b.app).updating() = true;
  b.settle();
  std::printf("Memory, 200 cards added and removed, %d rounds (resident MB):\n", rounds);
  std::printf("  empty window: VmRSS %.1f, VmHWM %.1f\n", status_mb("VmRSS"), status_mb("VmHWM"));
  double first_rss = 0, last_rss = 0, hwm = 0;
  for (int r = 1; r <= rounds; ++r) {
    b.add_links(200, (r - 1) * 200 + 1);
    b.settle();
    const double with_cards = status_mb("VmRSS");
    hwm = status_mb("VmHWM");
    if (static_cast<int>(test::probe(*b.app).jobs().size()) != 200) {
      std::fprintf(stderr, "round %d: %zu cards instead of 200\n", r, test::probe(*b.app).jobs().size());
      return 1;
    }
    std::vector<std::string> iids;
    for (const Job& job : test::probe(*b.app).jobs()) iids.push_back(job.iid);
    for (const std::string& iid : iids)
      if (Job* job = test::probe(*b.app).jobs().find(iid)) test::probe(*b.app).queue().remove_job(*job);
    b.settle();
    const double removed = status_mb("VmRSS");
    if (r == 1) first_rss = removed;
    last_rss = removed;
    std::printf("  round %d: 200 cards VmRSS %.1f, VmHWM %.1f; removed VmRSS %.1f\n", r, with_cards, hwm,
                removed);
  }
  malloc_trim(0);
  std::printf("  after malloc_trim: VmRSS %.1f\n", status_mb("VmRSS"));
  std::printf(
      "  VmHWM with 200 cards %.1f MB (target ≤ 80 MB: %s); VmRSS after removal, round 1 → %d: "
      "%.1f → %.1f MB (target: no growth: %s)\n",
      hwm, hwm <= 80 ? "met" : "missed", rounds, first_rss, last_rss,
      last_rss - first_rss <= 1.0 ? "met" : "missed");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "load" && mode != "burst" && mode != "memory") {
    std::fprintf(stderr, "usage: app_load load [SECONDS] | burst [LINES] | memory [ROUNDS]\n");
    return 2;
  }
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "app_load: DISPLAY is not set (run it under xvfb-run)\n");
    return 2;
  }
  try {
    const long long n = argc > 2 ? std::atoll(argv[2]) : 0;
    if (mode == "load") return load(n > 0 ? static_cast<int>(n) : 60);
    if (mode == "burst") return burst(n > 0 ? n : 100000);
    return memory(n > 0 ? static_cast<int>(n) : 5);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "app_load: %s\n", e.what());
    return 1;
  }
}
