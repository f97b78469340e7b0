// What the real program costs from outside: its start-up beside a bare Tk
// window, and its CPU while it waits with an empty queue.
//
//   window_cost startup [RUNS]   pelmora and bare_window in turn, RUNS each
//                                (default 15) after one warm-up each; medians
//                                of the wall time and the CPU time until the
//                                window is mapped and drawn; then the same for
//                                bare_window's variants, Tk's own share
//   window_cost idle [SECONDS]   pelmora's CPU over SECONDS (default 60) with
//                                its window open and nothing to do
//   window_cost handover [RUNS]  with pelmora's window open, a second start of
//                                pelmora RUNS times (default 15): its wall time
//                                until it has handed over and ended
//   window_cost idle-watch [SECONDS]   the same with the clipboard watch on
//                                ("Предлагать скопированные ссылки")
//
// Run it from the build tree's bench folder under a display (xvfb-run). Both
// programs get the same wait: a window of their title, viewable and fully
// opaque. Each maps its window transparent, draws it, then makes it opaque,
// so the opacity changes once the first picture is complete. The X server
// reports the changes as events; nothing here polls the screen.
//
// The program gets a fresh data folder (APPDATA) and a yt-dlp stand-in on
// PATH that answers its version query, so it starts as it does for a user
// who has yt-dlp. Prints the figures with their targets; the exit status
// says only whether the measurement could be made.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_posix.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }  // windows come and go under us

// Waits for a top-level window titled `title` that is viewable and carries
// no opacity below full.
class WindowWait {
 public:
  WindowWait() {
    // A display that has just been started may refuse the first connections.
    const auto deadline = Clock::now() + 10s;
    while (!(dpy_ = XOpenDisplay(nullptr)) && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
    if (!dpy_) throw std::runtime_error("cannot open the display " + std::string(std::getenv("DISPLAY")));
    XSetErrorHandler(ignore_x_errors);
    opacity_ = XInternAtom(dpy_, "_NET_WM_WINDOW_OPACITY", False);
    net_name_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
    utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
    XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
    XSync(dpy_, False);
  }
  ~WindowWait() { XCloseDisplay(dpy_); }
  WindowWait(const WindowWait&) = delete;
  WindowWait& operator=(const WindowWait&) = delete;

  // True once the window is shown; false when `limit` passed first. Call it
  // before the program starts, so that no window's creation is missed.
  bool until_shown(const std::string& title, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      while (XPending(dpy_)) {
        XEvent event;
        XNextEvent(dpy_, &event);
        Window w = event.xany.window;
        if (event.type == CreateNotify) {
          w = event.xcreatewindow.window;
          // Watched from now on; what was set before is read right away.
          XSelectInput(dpy_, w, PropertyChangeMask | StructureNotifyMask);
        } else if (event.type == MapNotify) {
          w = event.xmap.window;
        }
        if (shown(w, title)) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left <= 0ms) return false;
      pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left.count()));
    }
  }

 private:
  bool shown(Window w, const std::string& title) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy_, w, &attributes) || attributes.map_state != IsViewable) return false;
    if (name(w) != title) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, w, opacity_, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success)
      return false;
    bool opaque = type == None || count == 0;
    if (data && count == 1 && format == 32)
      opaque = (*reinterpret_cast<unsigned long*>(data) & 0xffffffffUL) == 0xffffffffUL;
    if (data) XFree(data);
    return opaque;
  }
  std::string name(Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(dpy_, w, net_name_, 0, 256, False, utf8_, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
      text.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
    if (text.empty()) {
      char* plain = nullptr;
      if (XFetchName(dpy_, w, &plain) && plain) {
        text = plain;
        XFree(plain);
      }
    }
    return text;
  }

  Display* dpy_ = nullptr;
  Atom opacity_, net_name_, utf8_;
};

// CPU time of a whole process (every thread, ended ones too) in seconds.
double cpu_seconds(pid_t pid) {
  clockid_t clock;
  timespec ts{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0) return -1;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The processes whose parent is `pid`.
int children_of(pid_t pid) {
  int n = 0;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(it->path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == pid &&
        state != 'Z')
      ++n;
  }
  return n;
}

// Context switches of every thread of `pid`: how often it woke.
long long wakeups(pid_t pid) {
  long long total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path("/proc") / std::to_string(pid) / "task", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::ifstream status(it->path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
        total += std::atoll(line.substr(line.find(':') + 1).c_str());
  }
  return total;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Setup {
  fs::path bench_dir;  // this program's folder: bare_window and ytdlp_replay
  fs::path program;    // pelmora, at the top of the build tree
  fs::path home;       // a fresh folder for this run's data folders and tools
};

Setup prepare() {
  Setup s;
  s.bench_dir = fs::canonical("/proc/self/exe").parent_path();
  s.program = s.bench_dir.parent_path() / "pelmora";
  std::random_device random;
  s.home = fs::temp_directory_path() / ("pelmora-window-cost-" + std::to_string(random()));
  fs::create_directories(s.home / "tools");
  fs::create_symlink(s.bench_dir / "ytdlp_replay", s.home / "tools" / "yt-dlp");
  const char* path = std::getenv("PATH");
  setenv("PATH", ((s.home / "tools").string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  return s;
}

struct Shown {
  double wall = 0, cpu = 0;
};

// Starts `argv`, waits for its window, measures, and ends it.
std::optional<Shown> start_once(const std::vector<std::string>& argv, const std::string& title,
                                const fs::path& appdata) {
  fs::remove_all(appdata);
  fs::create_directories(appdata);
  setenv("APPDATA", appdata.c_str(), 1);
  WindowWait wait;
  int error = 0;
  const auto t0 = Clock::now();
  std::unique_ptr<pelmora::platform::Child> child = pelmora::platform::Child::spawn(argv, {}, error);
  if (!child) {
    std::fprintf(stderr, "cannot start %s: errno %d\n", argv[0].c_str(), error);
    return std::nullopt;
  }
  const bool ok = wait.until_shown(title, 30s);
  Shown s;
  s.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  s.cpu = cpu_seconds(child->pid());
  child->kill_tree();
  child->wait();
  if (!ok) {
    std::fprintf(stderr, "%s showed no window within 30 s\n", argv[0].c_str());
    return std::nullopt;
  }
  return s;
}

int startup(const Setup& s, int runs) {
  const std::vector<std::string> pelmora{s.program.string()};
  const std::string bare_program = (s.bench_dir / "bare_window").string();
  const std::vector<std::string> bare{bare_program};
  // What Tk itself spends on what the program's window has and an empty one
  // lacks (see bare_window.cpp); measured in the same rounds.
  const char* variants[] = {"fonts", "photo", "widgets"};
  std::vector<double> pw, pc, bw, bc, rw, rc;
  std::vector<std::vector<double>> vw(std::size(variants)), vc(std::size(variants));
  for (int i = 0; i <= runs; ++i) {
    // Alternating, so that a change in the machine's load falls on both.
    const auto b = start_once(bare, "Bare window", s.home / "bare-data");
    const auto p = start_once(pelmora, "Pelmora", s.home / "AppData");
    if (!b || !p) return 1;
    for (std::size_t v = 0; v < std::size(variants); ++v) {
      const auto shown = start_once({bare_program, variants[v]}, "Bare window", s.home / "bare-data");
      if (!shown) return 1;
      if (i == 0) continue;
      vw[v].push_back(shown->wall * 1e3);
      vc[v].push_back(shown->cpu * 1e3);
    }
    if (i == 0) continue;  // warm-up: the file cache, the fonts
    bw.push_back(b->wall * 1e3);
    bc.push_back(b->cpu * 1e3);
    pw.push_back(p->wall * 1e3);
    pc.push_back(p->cpu * 1e3);
    rw.push_back(p->wall / b->wall);
    rc.push_back(p->cpu / b->cpu);
  }
  auto range = [](const std::vector<double>& v) {
    return std::to_string(static_cast<int>(*std::min_element(v.begin(), v.end()) + 0.5)) + "–" +
           std::to_string(static_cast<int>(*std::max_element(v.begin(), v.end()) + 0.5));
  };
  std::printf("Start-up until the window is mapped and drawn, medians of %d runs each (min–max):\n", runs);
  std::printf("  bare Tk window   wall %6.1f ms (%s)   CPU %6.1f ms (%s)\n", median(bw), range(bw).c_str(),
              median(bc), range(bc).c_str());
  std::printf("  pelmora          wall %6.1f ms (%s)   CPU %6.1f ms (%s)\n", median(pw), range(pw).c_str(),
              median(pc), range(pc).c_str());
  const double wall_ratio = median(pw) / median(bw), cpu_ratio = median(pc) / median(bc);
  std::printf(
      "  pelmora / bare   wall %.2f × (pairwise median %.2f)   CPU %.2f × (pairwise median %.2f)"
      "   target ≤ 1.30 × each: %s\n",
      wall_ratio, median(rw), cpu_ratio, median(rc),
      wall_ratio <= 1.3 && cpu_ratio <= 1.3 ? "met" : "missed");
  std::printf("What Tk spends beyond the bare window (bare_window VARIANT), medians:\n");
  for (std::size_t v = 0; v < std::size(variants); ++v)
    std::printf("  %-8s         wall %6.1f ms (+%5.1f)   CPU %6.1f ms (+%5.1f)\n", variants[v], median(vw[v]),
                median(vw[v]) - median(bw), median(vc[v]), median(vc[v]) - median(bc));
  return 0;
}

int idle(const Setup& s, int seconds, bool watch) {
  const fs::path appdata = s.home / "AppData";
  fs::create_directories(appdata / "Pelmora");
  // Every other setting keeps its default.
  std::ofstream(appdata / "Pelmora" / "settings.json")
      << (watch ? R"({"watch_clipboard": true})" : R"({"watch_clipboard": false})");
  setenv("APPDATA", appdata.c_str(), 1);
  WindowWait wait;
  int error = 0;
  std::unique_ptr<pelmora::platform::Child> child =
      pelmora::platform::Child::spawn({s.program.string()}, {}, error);
  if (!child || !wait.until_shown("Pelmora", 30s)) {
    std::fprintf(stderr, "pelmora did not show its window\n");
    return 1;
  }
  // Settled: the version query it started has ended.
  const auto deadline = Clock::now() + 30s;
  while (children_of(child->pid()) > 0 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  const double cpu0 = cpu_seconds(child->pid());
  const long long woke0 = wakeups(child->pid());
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));  // the measurement period itself
  const double cpu1 = cpu_seconds(child->pid());
  const long long woke1 = wakeups(child->pid());
  const double span = std::chrono::duration<double>(Clock::now() - t0).count();
  child->kill_tree();
  child->wait();
  const double share = (cpu1 - cpu0) / span * 100;
  std::printf(
      "Idle, empty queue%s, %.0f s: CPU %.1f ms = %.3f %% of one core (target ≤ 0.5 %%: %s); "
      "%.1f wake-ups a second\n",
      watch ? ", clipboard watch on" : "", span, (cpu1 - cpu0) * 1e3, share, share <= 0.5 ? "met" : "missed",
      static_cast<double>(woke1 - woke0) / span);
  return 0;
}

int handover(const Setup& s, int runs) {
  const fs::path appdata = s.home / "AppData";
  fs::create_directories(appdata);
  setenv("APPDATA", appdata.c_str(), 1);
  WindowWait wait;
  int error = 0;
  std::unique_ptr<pelmora::platform::Child> first =
      pelmora::platform::Child::spawn({s.program.string()}, {}, error);
  if (!first || !wait.until_shown("Pelmora", 30s)) {
    std::fprintf(stderr, "pelmora did not show its window\n");
    return 1;
  }
  std::vector<double> wall;
  for (int i = 0; i <= runs; ++i) {
    const auto t0 = Clock::now();
    std::unique_ptr<pelmora::platform::Child> second =
        pelmora::platform::Child::spawn({s.program.string()}, {}, error);
    const int status = second ? static_cast<int>(second->wait()) : -1;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (status != 0) {
      std::fprintf(stderr, "the second start ended with %d\n", status);
      return 1;
    }
    if (i > 0) wall.push_back(ms);  // the first run warms the file cache
  }
  first->kill_tree();
  first->wait();
  const double worst = *std::max_element(wall.begin(), wall.end());
  std::printf(
      "A second start handing over to the running program, %d runs: median %.1f ms, longest %.1f ms"
      " (target ≤ 100 ms: %s)\n",
      runs, median(wall), worst, median(wall) <= 100 ? "met" : "missed");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "startup" && mode != "idle" && mode != "idle-watch" && mode != "handover") {
    std::fprintf(stderr, "usage: window_cost startup [RUNS] | idle [SECONDS] | idle-watch [SECONDS] | handover [RUNS]\n");
    return 2;
  }
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "window_cost: DISPLAY is not set (run it under xvfb-run)\n");
    return 2;
  }
  try {
    const Setup s = prepare();
    // The run's folder goes however the run ends.
    struct Cleanup {
      const fs::path& home;
      ~Cleanup() {
        std::error_code ec;
        fs::remove_all(home, ec);
      }
    } cleanup{s.home};
    const int n = argc > 2 ? std::atoi(argv[2]) : 0;
    if (mode == "handover") return handover(s, n > 0 ? n : 15);
    if (mode == "startup") return startup(s, n > 0 ? n : 15);
    return idle(s, n > 0 ? n : 60, mode == "idle-watch");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_cost: %s\n", e.what());
    return 1;
  }
}
