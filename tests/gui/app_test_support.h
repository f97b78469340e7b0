// What the tests of the whole application share: media that ffmpeg makes once
// and keeps in the build tree, a data folder and download folder per test,
// the App built on the test's own interpreter, answers to the program's
// dialogs, and a look at the child processes the program left running.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app_probe.h"
#include "engine/settings.h"
#include "gui/app.h"
#include "gui/job.h"
#include "support/gui_wait.h"
#include "support/support.h"
#include "tk/interp.h"
#include "tk/window.h"
#include "widgets/job_card.h"
#include "widgets/link_input.h"

namespace pelmora::test {

namespace app_fs = std::filesystem;
using namespace std::chrono_literals;

// The media the App tests serve, made by ffmpeg on first use and kept in the
// build tree for every later test program: clip.mp4 (two seconds, 64x48,
// sound), its copies c1.mp4 to c5.mp4, big.mp4 and big2.mp4 (three seconds
// of lossless 160x120 picture, large enough to stop halfway), red.jpg and
// red.png, blue.png (covers in plain colours). Test programs running at the
// same time make it at most once each and agree on the result: the folder
// appears whole, by one rename.
inline const app_fs::path& app_media() {
  static const app_fs::path dir = [] {
    const app_fs::path final_dir = build_dir() / "tests" / "app-media-1";
    if (app_fs::is_directory(final_dir)) return final_dir;
    std::random_device random;
    const app_fs::path work = build_dir() / "tests" / ("app-media-tmp-" + std::to_string(random()));
    app_fs::create_directories(work);
    const std::string ffmpeg = require_tool("ffmpeg").string();
    auto make = [&](std::vector<std::string> args) {
      std::vector<std::string> argv = {ffmpeg, "-v", "error", "-y"};
      argv.insert(argv.end(), args.begin(), args.end());
      if (run(argv) != 0) throw std::runtime_error("ffmpeg could not make " + args.back());
    };
    make({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-f", "lavfi", "-i", "sine=frequency=440", "-t",
          "2", "-c:v", "libx264", "-g", "10", "-c:a", "aac", (work / "clip.mp4").string()});
    for (int i = 1; i <= 5; ++i)
      app_fs::copy_file(work / "clip.mp4", work / ("c" + std::to_string(i) + ".mp4"));
    make({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "3", "-c:v", "libx264", "-qp", "0",
          (work / "big.mp4").string()});
    app_fs::copy_file(work / "big.mp4", work / "big2.mp4");
    make({"-f", "lavfi", "-i", "color=c=red:size=320x180", "-frames:v", "1", (work / "red.jpg").string()});
    make({"-f", "lavfi", "-i", "color=c=red:size=320x180", "-frames:v", "1", (work / "red.png").string()});
    make({"-f", "lavfi", "-i", "color=c=blue:size=320x180", "-frames:v", "1", (work / "blue.png").string()});
    std::error_code ec;
    app_fs::rename(work, final_dir, ec);
    if (ec) app_fs::remove_all(work, ec);  // another program was first
    if (!app_fs::is_directory(final_dir)) throw std::runtime_error("no media in " + final_dir.string());
    return final_dir;
  }();
  return dir;
}

// The packets of every stream of a media file, hashed by ffmpeg's streamhash
// muxer: equal for two files that hold the same media whatever their
// metadata.
inline std::string stream_hashes(const app_fs::path& file) {
  std::string out;
  run({require_tool("ffmpeg").string(), "-v", "error", "-i", file.string(), "-map", "0", "-c", "copy", "-f",
       "streamhash", "-hash", "sha256", "-"},
      &out);
  return out;
}

// Files under `dir` at any depth.
inline std::vector<app_fs::path> files_under(const app_fs::path& dir) {
  std::vector<app_fs::path> found;
  std::error_code ec;
  for (app_fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) found.push_back(it->path());
  return found;
}

// A process seen in /proc (Linux; elsewhere there are none to see).
struct ProcessInfo {
  long pid = 0;
  long parent = 0;
  bool direct = false;  // a child of this test program itself
  std::vector<std::string> argv;
  // Whether any argument contains `text`.
  bool mentions(const std::string& text) const {
    for (const std::string& a : argv)
      if (a.find(text) != std::string::npos) return true;
    return false;
  }
  // yt-dlp itself, or its launcher before it replaced itself with python.
  bool is_ytdlp() const {
    for (std::size_t i = 0; i < argv.size() && i < 3; ++i)
      if (app_fs::path(argv[i]).filename() == "yt-dlp" || argv[i] == "yt_dlp") return true;
    return false;
  }
  bool is_ffmpeg() const { return !argv.empty() && app_fs::path(argv[0]).filename() == "ffmpeg"; }
};

// Every live process of the system (zombies left out).
inline std::vector<ProcessInfo> all_processes() {
  std::vector<ProcessInfo> found;
  std::error_code ec;
  for (app_fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    ProcessInfo p;
    try {
      std::ifstream stat_file(it->path() / "stat");
      std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
      const std::size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream fields(stat.substr(close + 1));
      char state = 0;
      fields >> state >> p.parent;
      if (state == 'Z' || state == 'X') continue;
      p.pid = std::stol(name);
      std::ifstream cmdline(it->path() / "cmdline", std::ios::binary);
      for (std::string arg; std::getline(cmdline, arg, '\0');) p.argv.push_back(arg);
    } catch (const std::exception&) {
      continue;  // it ended while being read
    }
    found.push_back(std::move(p));
  }
  return found;
}

// The live processes that descend from this test program.
inline std::vector<ProcessInfo> descendants() {
  std::error_code ec;
  const app_fs::path self = app_fs::read_symlink("/proc/self", ec);
  if (ec) return {};
  const long me = std::stol(self.filename().string());
  std::vector<ProcessInfo> all = all_processes(), out;
  std::vector<long> family{me};
  for (bool grew = true; grew;) {
    grew = false;
    for (ProcessInfo& p : all) {
      if (p.pid == 0 || std::find(family.begin(), family.end(), p.parent) == family.end()) continue;
      family.push_back(p.pid);
      p.direct = p.parent == me;
      out.push_back(std::move(p));
      p.pid = 0;
      grew = true;
    }
  }
  return out;
}

// The yt-dlp processes that this program started (not the processes that
// yt-dlp or its launcher start in turn).
inline int count_ytdlp(const std::vector<ProcessInfo>& processes) {
  return static_cast<int>(
      std::count_if(processes.begin(), processes.end(), [](auto& p) { return p.direct && p.is_ytdlp(); }));
}

// The program's folders of one test: its data folder (settings and crash
// log) and a download folder with a Cyrillic name, all in a fresh temporary
// folder.
struct AppFolders {
  TempDir dir;
  app_fs::path data() const { return dir / "data"; }
  app_fs::path settings() const { return data() / "settings.json"; }
  app_fs::path crash_log() const { return data() / "crash.log"; }
  app_fs::path downloads() const { return dir / "Загрузки"; }
  // The user's own folder of tools, where "Установить yt-dlp" puts yt-dlp.
  app_fs::path user_bin() const { return dir / "user-bin"; }
  AppPaths paths(app_fs::path bin = build_dir() / "bin") const {
    // The release query and the releases go to a closed port of this
    // machine: no test asks the real GitHub.
    return AppPaths{.settings = settings(),
                    .crash_log = crash_log(),
                    .bin_dir = std::move(bin),
                    .user_bin_dir = user_bin(),
                    .release_api = "http://127.0.0.1:9",
                    .ytdlp_releases = "http://127.0.0.1:9"};
  }
  // Writes the settings the next App starts with: these folders, the given
  // parallel limit and geometry.
  void write_settings(int parallel = 2, const std::string& geometry = "") const {
    Settings s;
    s.options.folder = downloads().string();
    s.parallel = parallel;
    s.geometry = geometry;
    save_settings(s, settings());
  }
};

// Answers every dialog of the program while it lives, as a user would: waits
// until the dialog is on screen and keeps still, writes down its title,
// message and buttons, then presses one of its buttons. A dialog is modal, so
// while it is open the test's own code does not run: only timers like this
// one do. A press that does not close the dialog is tried again; after five
// tries the button is invoked and the failure written down, so that a test
// never hangs in a dialog.
class Dialogs {
 public:
  struct Seen {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
  };
  // How a button gets pressed; by default its command is invoked.
  using Press = std::function<void(const tk::Window& button)>;

  explicit Dialogs(tk::Interp& tk) : tk_(tk) { arm(); }
  ~Dialogs() {
    try {
      tk_.cancel(timer_);
    } catch (...) {
    }
  }
  Dialogs(const Dialogs&) = delete;
  Dialogs& operator=(const Dialogs&) = delete;

  // The button (1 for the first) that answers the next dialogs, in turn;
  // once used up, every dialog gets its last button.
  std::vector<int> answers;
  Press press = [](const tk::Window& button) { button.call("invoke"); };
  std::vector<Seen> seen;
  std::vector<std::string> failures;  // dialogs that `press` could not answer

 private:
  struct Current {
    std::string key;  // path and window id: a new dialog may reuse a path
    std::string button;
    std::pair<long long, long long> place{-1, -1};
    int presses = 0;
    std::chrono::steady_clock::time_point pressed;
  };

  void arm() {
    timer_ = tk_.after(10ms, [this] {
      look();
      arm();
    });
  }
  void look() {
    std::string path;
    for (int i = 1; i <= 4 && path.empty(); ++i) {
      const std::string p = ".dialog" + std::to_string(i);
      if (tk_.window_exists(p) && tk_.call("winfo", "viewable", p).to_bool()) path = p;
    }
    if (path.empty()) return;
    const std::string key = path + "#" + tk_.call("winfo", "id", path).str();
    if (key != current_.key) {
      current_ = Current{key};
      Seen s{
          tk_.call("wm", "title", path).str(), tk_.call(path + ".inner.message", "cget", "-text").str(), {}};
      for (int b = 1;; ++b) {
        const std::string button = path + ".inner.buttons.button" + std::to_string(b);
        if (!tk_.window_exists(button)) break;
        s.buttons.push_back(tk_.call(button, "cget", "-text").str());
      }
      int answer = static_cast<int>(s.buttons.size());
      if (next_ < answers.size()) answer = answers[next_++];
      current_.button = path + ".inner.buttons.button" + std::to_string(answer);
      seen.push_back(std::move(s));
    }
    if (!tk_.window_exists(current_.button)) return;
    const tk::Window button(tk_, current_.button);
    // Pressed once it keeps still: a window manager may still be placing it.
    const std::pair<long long, long long> place{button.rootx(), button.rooty()};
    if (place != current_.place) {
      current_.place = place;
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (current_.presses > 0 && now - current_.pressed < 1s) return;
    if (current_.presses == 5) {
      failures.push_back("could not answer \"" + seen.back().message + "\"");
      button.call("invoke");
      return;
    }
    ++current_.presses;
    current_.pressed = now;
    press(button);
  }

  tk::Interp& tk_;
  tk::Timer timer_;
  Current current_;
  std::size_t next_ = 0;
};

// Puts `text` into the link field, replacing what it held.
inline void put_links(App& app, const std::string& text) {
  test::probe(app).url_text().call("delete", "1.0", "end");
  test::probe(app).url_text().call("insert", "end", text);
}

// Puts links into the field and presses "Скачать".
inline void add_links(App& app, const std::string& text) {
  put_links(app, text);
  test::probe(app).download_button().call("invoke");
}

inline Job* job_of(App& app, int n) { return test::probe(app).jobs().find("job" + std::to_string(n)); }

inline std::string status_of(const Job& job) { return job.card ? job.card->status.full_text() : ""; }

// Whether `wanted` appear in `trail` in this order, with anything between.
inline bool in_order(const std::vector<std::string>& trail, const std::vector<std::string>& wanted) {
  auto it = trail.begin();
  for (const std::string& w : wanted) {
    it = std::find(it, trail.end(), w);
    if (it == trail.end()) return false;
  }
  return true;
}

// The centre pixel of the cover a card shows, as "r g b"; nothing while it
// shows its placeholder. The cover is the picture between the placeholder's
// box (made first) and the corner mask (made last).
inline std::optional<std::vector<int>> cover_pixel(tk::Interp& tk, const Job& job) {
  if (!job.card) return std::nullopt;
  const tk::Window& canvas = job.card->thumbnail.window();
  std::vector<std::string> images;
  for (const tk::Obj& item : canvas.call("find", "all").to_list())
    if (canvas.call("type", item).str() == "image")
      images.push_back(canvas.call("itemcget", item, "-image").str());
  if (images.size() < 3) return std::nullopt;
  const std::string& photo = images[1];
  const auto w = tk.call("image", "width", photo).to_int(), h = tk.call("image", "height", photo).to_int();
  std::vector<int> rgb;
  for (const tk::Obj& c : tk.call(photo, "get", w / 2, h / 2).to_list())
    rgb.push_back(static_cast<int>(c.to_int()));
  return rgb;
}

inline bool is_red(const std::optional<std::vector<int>>& rgb) {
  return rgb && rgb->size() == 3 && (*rgb)[0] > 200 && (*rgb)[1] < 60 && (*rgb)[2] < 60;
}
inline bool is_blue(const std::optional<std::vector<int>>& rgb) {
  return rgb && rgb->size() == 3 && (*rgb)[0] < 60 && (*rgb)[1] < 60 && (*rgb)[2] > 200;
}

// Ends every process the App's jobs still run and waits for them, so that no
// download outlives its test.
inline void stop_all_jobs(App& app) {
  for (Job& job : test::probe(app).jobs())
    if (job.task) job.task->stop();
  for (Job& job : test::probe(app).jobs())
    if (job.task) job.task->wait(10s);
}

// Runs the event loop until the pump has taken everything posted so far: a
// line of a job that does not exist, which the pump drops, goes in last, and
// the tick that takes it has taken all before it.
// Waits until the start-up check of yt-dlp has answered (its version, then
// the release query), so that its yt-dlp process is over before a test
// counts the program's processes.
inline bool wait_for_engine_check(tk::Interp& tk, App& app) {
  // The version probe's own limit is a minute; the release query then fails
  // at once against the closed port the tests give it.
  return wait_until(
      tk, [&] { return test::probe(app).engine_events() >= 2; }, 90s);
}

inline bool pump_once(tk::Interp& tk, App& app) {
  test::probe(app).events()->post(LineEvent{"no-such-job", ""});
  return wait_until(
      tk, [&] { return test::probe(app).events()->size() == 0; }, 10s);
}

}  // namespace pelmora::test
