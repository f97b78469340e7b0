// The program itself, driven only through its window: started as a user
// starts it (its data folder in a temporary APPDATA, its tools from the build
// tree's bin folder), a link typed and sent with Return, closed through the
// window manager's close request.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

#include "engine/settings.h"
#include "gui/app_test_support.h"
#include "platform/child_posix.h"
#include "platform/single_instance.h"
#include "support/desktop.h"
#include "support/keyboard_layout.h"
#include "support/poll.h"
#include "support/scoped_env.h"
#include "support/xclip_owner.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LocalServer;
using test::poll_until;
using test::ServerConfig;
using testing::HasSubstr;

// The ids of the visible windows titled exactly `title`, a line each. A
// search that meets a window going away while it looks ends with an X error
// and finds nothing: a check of what it finds is asked again, with a bound.
std::string visible_windows_named(const std::string& title) {
  std::string out;
  test::run({"timeout", "10", test::require_tool("xdotool").string(), "search", "--onlyvisible", "--name",
             "^" + title + "$"},
            &out);
  return out;
}

// The id of the visible window titled exactly `title`, or "".
std::string window_named(const std::string& title) {
  const std::string out = visible_windows_named(title);
  return out.substr(0, out.find('\n'));
}

// Whether the window's opacity is full: Tk removes the property then.
bool opaque(const std::string& window) {
  std::string out;
  test::run({test::require_tool("xprop").string(), "-id", window, "_NET_WM_WINDOW_OPACITY"}, &out);
  return out.find("not found") != std::string::npos || out.find("4294967295") != std::string::npos;
}

class PelmoraProgram : public testing::Test {
 protected:
  static void SetUpTestSuite() { desk_ = new test::PrivateDesktop(/*window_manager=*/true); }
  static void TearDownTestSuite() {
    delete desk_;
    desk_ = nullptr;
  }
  static inline test::PrivateDesktop* desk_ = nullptr;

  // Starts the program as a user starts it and waits until its window is
  // complete and active. The window is mapped fully transparent and made
  // opaque once it is complete, and right then the link field gets the
  // keyboard focus; keys typed before that would be lost.
  void start_program(const fs::path& executable = test::build_dir() / "pelmora",
                     const std::vector<std::string>& args = {}) {
    int error = 0;
    std::vector<std::string> argv = {executable.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    program = platform::Child::spawn(argv, {}, error);
    ASSERT_TRUE(program) << "cannot start pelmora: " << error;
    ASSERT_TRUE(poll_until([&] { return !(window = window_named("Pelmora")).empty(); }, 30s))
        << "the window did not appear";
    ASSERT_TRUE(poll_until([&] { return opaque(window); }, 30s));
    test::xdotool({"windowactivate", "--sync", window});
  }

  std::unique_ptr<platform::Child> program;
  std::string window;
};

TEST_F(PelmoraProgram, DownloadsATypedLinkAndClosesAtOnceThoughACoverFetchHangs) {
  test::TempDir home;
  const fs::path appdata = home / "AppData";
  const fs::path data = appdata / "Pelmora";
  const fs::path downloads = home / "Загрузки";
  Settings settings;
  settings.options.folder = downloads.string();
  settings.geometry = "1000x700+30+30";
  save_settings(settings, data / "settings.json");

  // The media, a server whose cover never comes, and the page that names
  // both.
  LocalServer media(ServerConfig{.root = test::app_media(), .rate = 20000});
  ServerConfig hold;
  hold.routes["/poster.jpg"] = {.stall = true};
  LocalServer covers(hold);
  ServerConfig pages;
  pages.routes["/page"] = {.body = "<html><head><title>Видео</title></head><body><video src=\"" +
                                   media.url("/clip.mp4") + "\" poster=\"" + covers.url("/poster.jpg") +
                                   "\"></video></body></html>",
                           .content_type = "text/html; charset=utf-8"};
  LocalServer page_server(pages);

  test::ScopedEnv env("APPDATA", appdata.string());
  start_program();
  if (HasFatalFailure()) return;
  const std::string link = page_server.url("/page");
  test::xdotool({"type", "--delay", "5", link});
  test::xdotool({"key", "Return"});

  // The finished file lies in the download folder itself; its name is the
  // title yt-dlp gives the page's video.
  auto finished = [&] {
    for (const fs::path& f : test::files_under(downloads))
      if (f.parent_path() == downloads && f.extension() == ".mp4" &&
          f.filename().string().starts_with("Видео"))
        return true;
    return false;
  };
  ASSERT_TRUE(poll_until(finished, 120s)) << testing::PrintToString(test::files_under(downloads));
  EXPECT_TRUE(poll_until([&] { return !fs::exists(downloads / ".pelmora-tmp"); }, 10s));
  // The program asked for the cover; the server keeps it waiting.
  ASSERT_TRUE(poll_until([&] { return !covers.requests().empty(); }, 30s));

  // Closed with nothing running: no question. It ends well within the cover
  // fetch's own time limit (10 s), which nobody waits for.
  ASSERT_FALSE(window_named("Pelmora").empty());
  ASSERT_EQ(test::wmctrl({"-c", "Pelmora"}), 0);
  std::future<int> status = std::async(std::launch::async, [&] { return program->wait(); });
  if (status.wait_for(5s) != std::future_status::ready) {
    program->kill_tree();
    FAIL() << "pelmora did not end within 5 s of its close request";
  }
  EXPECT_EQ(status.get(), 0);

  const std::string text = test::read_file(data / "settings.json");
  EXPECT_THAT(text, HasSubstr("\r\n"));
  const Settings saved = load_settings(data / "settings.json");
  EXPECT_EQ(saved.options.folder, downloads.string());
  EXPECT_FALSE(saved.geometry.empty());
  EXPECT_FALSE(fs::exists(data / "crash.log"));
  for (const test::ProcessInfo& p : test::all_processes())
    EXPECT_FALSE(p.mentions(home.path().string())) << p.argv[0];
}

// A yt-dlp that never answers "--version" (the start-up check gives it a
// minute) is ended with the program when the window is closed within that
// minute. A stand-in, as a real yt-dlp cannot be made to hang on demand; it
// lies in the bin folder beside a copy of the program, where the program
// looks first.
TEST_F(PelmoraProgram, ClosingEndsAVersionCheckThatHangs) {
  test::TempDir home;
  const fs::path appdata = home / "AppData";
  Settings settings;
  settings.options.folder = (home / "Загрузки").string();
  save_settings(settings, appdata / "Pelmora" / "settings.json");
  const fs::path copy = home / "program" / "pelmora";
  fs::create_directories(copy.parent_path());
  fs::copy_file(test::build_dir() / "pelmora", copy);
  const fs::path pid_file = home / "version-check.pid";
  test::write_file(copy.parent_path() / "bin" / "yt-dlp",
                   "#!/bin/sh\necho $$ > '" + pid_file.string() + ".tmp'\nmv '" + pid_file.string() +
                       ".tmp' '" + pid_file.string() + "'\nexec sleep 600\n",
                   /*executable=*/true);

  test::ScopedEnv env("APPDATA", appdata.string());
  start_program(copy);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(poll_until([&] { return fs::exists(pid_file); }, 30s)) << "the version check did not start";
  const long check = std::stol(test::read_file(pid_file));
  auto alive = [&] {
    for (const test::ProcessInfo& p : test::all_processes())
      if (p.pid == check) return true;
    return false;
  };
  ASSERT_TRUE(alive());

  std::future<int> status = std::async(std::launch::async, [&] { return program->wait(); });
  ASSERT_TRUE(poll_until(
      [&] {
        test::wmctrl({"-c", "Pelmora"});
        return status.wait_for(500ms) == std::future_status::ready;
      },
      30s))
      << "pelmora did not end on its close request";
  EXPECT_EQ(status.get(), 0);
  EXPECT_TRUE(poll_until([&] { return !alive(); }, 10s)) << "the version check outlived the program";
  if (alive()) ::kill(static_cast<pid_t>(check), SIGKILL);
}

// The program's own paste under a Russian keyboard: Ctrl and the key of V in
// the Russian group, with the clipboard owned by another program, puts the
// link into the field; Return adds it. The server sees yt-dlp ask for exactly
// that link; its answer (404) ends the job, so the window closes without a
// question.
TEST_F(PelmoraProgram, PastesWithCtrlVInTheRussianLayoutAndAddsWithReturn) {
  test::TempDir home;
  const fs::path appdata = home / "AppData";
  Settings settings;
  settings.options.folder = (home / "Загрузки").string();
  save_settings(settings, appdata / "Pelmora" / "settings.json");
  ServerConfig pages;
  pages.routes["/missing"] = {.status = 404, .body = "нет", .content_type = "text/plain"};
  LocalServer server(pages);
  const std::string link = server.url("/missing?paste=1");
  test::XclipOwner clipboard("Смотрите: " + link + " — и всё.");

  test::ScopedEnv env("APPDATA", appdata.string());
  start_program();
  if (HasFatalFailure()) return;

  ASSERT_EQ(test::set_keyboard_layout("us,ru", 1), 1);
  test::xdotool({"key", "--clearmodifiers", "ctrl+Cyrillic_em"});
  test::xdotool({"key", "--clearmodifiers", "Return"});
  ASSERT_EQ(test::set_keyboard_layout("us", 0), 0);

  ASSERT_TRUE(poll_until(
      [&] {
        for (const test::ServerRequest& r : server.requests())
          if (r.target == "/missing?paste=1") return true;
        return false;
      },
      60s))
      << "yt-dlp never asked for the pasted link";
  for (const test::ServerRequest& r : server.requests()) EXPECT_EQ(r.target, "/missing?paste=1");

  // The failed job is not running: the close request ends the program.
  std::future<int> status = std::async(std::launch::async, [&] { return program->wait(); });
  ASSERT_TRUE(poll_until(
      [&] {
        test::wmctrl({"-c", "Pelmora"});
        return status.wait_for(500ms) == std::future_status::ready;
      },
      60s))
      << "pelmora did not end on its close request";
  EXPECT_EQ(status.get(), 0);
  EXPECT_FALSE(fs::exists(appdata / "Pelmora" / "crash.log"));
}

// The visible windows titled "Pelmora": the main window, and the program's
// dialog when one is open (the window that is transient for another).
struct ProgramWindows {
  std::string main, dialog;
};
ProgramWindows program_windows() {
  ProgramWindows found;
  std::istringstream ids(visible_windows_named("Pelmora"));
  for (std::string id; std::getline(ids, id);) {
    std::string transient;
    test::run({test::require_tool("xprop").string(), "-id", id, "WM_TRANSIENT_FOR"}, &transient);
    (transient.find("window id") != std::string::npos ? found.dialog : found.main) = id;
  }
  return found;
}

// The place and size of a window on the screen, as xdotool reports them.
struct Placement {
  long long x = 0, y = 0, width = 0, height = 0;
};
Placement placement_of(const std::string& window) {
  std::string out;
  test::run({test::require_tool("xdotool").string(), "getwindowgeometry", "--shell", window}, &out);
  Placement p;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const long long value = std::stoll(line.substr(eq + 1));
    const std::string key = line.substr(0, eq);
    if (key == "X") p.x = value;
    if (key == "Y") p.y = value;
    if (key == "WIDTH") p.width = value;
    if (key == "HEIGHT") p.height = value;
  }
  return p;
}

// The private display's screen (support/display_posix.cpp).
constexpr long long kScreenWidth = 1280, kScreenHeight = 800;

// Whatever "geometry" holds, the program starts without a fault and shows its
// window on the screen: no larger than the screen, its corner on it. The
// geometry saved at the end is one the next start can use as it is.
TEST_F(PelmoraProgram, AnyGeometryStartsWithTheWindowOnTheScreen) {
  const std::string table[] = {
      "abc",
      "99999x99999+0+0",
      "1000x700+50000+50000",
      "1000x700+-30000+-30000",
      "1000x700+2000+100",  // a monitor to the right that is gone
  };
  for (const std::string& geometry : table) {
    SCOPED_TRACE(geometry);
    test::TempDir home;
    const fs::path appdata = home / "AppData";
    const fs::path data = appdata / "Pelmora";
    Settings settings;
    settings.options.folder = (home / "Загрузки").string();
    settings.geometry = geometry;
    save_settings(settings, data / "settings.json");

    test::ScopedEnv env("APPDATA", appdata.string());
    start_program();
    if (HasFatalFailure()) return;
    const Placement p = placement_of(window);
    EXPECT_GE(p.x, 0);
    EXPECT_GE(p.y, 0);
    EXPECT_LT(p.x, kScreenWidth);
    EXPECT_LT(p.y, kScreenHeight);
    EXPECT_LE(p.width, kScreenWidth);
    EXPECT_LE(p.height, kScreenHeight);

    std::future<int> status = std::async(std::launch::async, [&] { return program->wait(); });
    ASSERT_TRUE(poll_until(
        [&] {
          test::wmctrl({"-c", "Pelmora"});
          return status.wait_for(500ms) == std::future_status::ready;
        },
        30s));
    EXPECT_EQ(status.get(), 0);
    EXPECT_FALSE(fs::exists(data / "crash.log"));
    const std::optional<WindowGeometry> saved =
        parse_geometry(load_settings(data / "settings.json").geometry);
    ASSERT_TRUE(saved);
    // A position is saved only when it is the window's own: here the
    // settings' one, made fit for the screen; "abc" gave none, and the
    // window manager placed the window.
    ASSERT_EQ(saved->x && saved->y, geometry != "abc");
    if (!saved->x) continue;
    EXPECT_TRUE(*saved->x >= 0 && *saved->x < kScreenWidth) << *saved->x;
    EXPECT_TRUE(*saved->y >= 0 && *saved->y < kScreenHeight) << *saved->y;
  }
}

// A damaged settings.json is put aside before anything can overwrite it, and
// the program says where in its dialog at the start. The dialog's text is
// read from the running program through Tk's "send", which reaches the
// program's interpreter over the display.
TEST_F(PelmoraProgram, ADamagedSettingsFileIsKeptAndTheStartSaysWhere) {
  test::TempDir home;
  const fs::path appdata = home / "AppData";
  const fs::path data = appdata / "Pelmora";
  const std::string damaged = "{\"options\": {\"folder\": \"/srv/Видео\", \"quality\": \"720\"},}";
  test::write_file(data / "settings.json", damaged);

  tk::Interp probe;
  probe.call("wm", "withdraw", ".");
  const std::string self = probe.call("tk", "appname").str();
  // The program's dialog text once its first dialog is on the screen.
  const auto dialog_text = [&]() -> std::optional<std::string> {
    try {
      for (const tk::Obj& name : probe.call("winfo", "interps").to_list()) {
        if (name.str() == self) continue;
        if (probe.call("send", name, "winfo", "viewable", ".dialog1").str() == "1")
          return probe.call("send", name, ".dialog1.inner.message", "cget", "-text").str();
      }
    } catch (const tk::TclError&) {
      // Not registered yet, or no dialog yet.
    }
    return std::nullopt;
  };

  test::ScopedEnv env("APPDATA", appdata.string());
  int error = 0;
  program = platform::Child::spawn({(test::build_dir() / "pelmora").string()}, {}, error);
  ASSERT_TRUE(program) << "cannot start pelmora: " << error;
  std::optional<std::string> text;
  ASSERT_TRUE(poll_until([&] { return (text = dialog_text()).has_value(); }, 30s)) << "no dialog";

  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(data))
    if (entry.path().filename().string().starts_with("settings.json.broken-")) kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(test::read_file(kept[0]), damaged);
  EXPECT_THAT(*text, testing::StartsWith("Файл настроек не удалось прочитать: в нём ошибка формата JSON."));
  EXPECT_THAT(*text, testing::EndsWith("\n" + kept[0].string()));

  // Return answers the dialog, as a user would.
  ProgramWindows windows;
  ASSERT_TRUE(poll_until([&] { return !(windows = program_windows()).dialog.empty(); }, 10s));
  test::xdotool({"windowactivate", "--sync", windows.dialog});
  test::xdotool({"key", "Return"});
  ASSERT_TRUE(poll_until([&] { return !dialog_text(); }, 10s));

  std::future<int> status = std::async(std::launch::async, [&] { return program->wait(); });
  ASSERT_TRUE(poll_until(
      [&] {
        test::wmctrl({"-c", "Pelmora"});
        return status.wait_for(500ms) == std::future_status::ready;
      },
      30s));
  EXPECT_EQ(status.get(), 0);
  EXPECT_EQ(test::read_file(kept[0]), damaged);
  EXPECT_EQ(load_settings(data / "settings.json").options.quality, "best");
  EXPECT_FALSE(fs::exists(data / "crash.log"));
}

// Runs the program of this build tree with `args` to its end, bounded.
// Returns its exit status and what it wrote, or nothing when it did not end
// within `limit` (it is killed then).
struct Finished {
  int status = -1;
  std::string out, err;
};
std::optional<Finished> run_program(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  test::TempDir dir;
  std::vector<std::string> argv = {"timeout", "-s", "KILL", std::to_string(limit.count() / 1000.0),
                                   (test::build_dir() / "pelmora").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  // The shell only redirects; the arguments stay separate words.
  std::vector<std::string> sh = {"sh", "-c", "\"$@\" >\"$0/out\" 2>\"$0/err\"", dir.path().string()};
  sh.insert(sh.end(), argv.begin(), argv.end());
  Finished f;
  f.status = test::run(sh);
  f.out = test::read_file(dir / "out");
  f.err = test::read_file(dir / "err");
  if (f.status == 137) return std::nullopt;
  return f;
}

// The requests the server has had for `target`.
std::size_t requests_for(const LocalServer& server, const std::string& target) {
  std::size_t n = 0;
  for (const test::ServerRequest& r : server.requests())
    if (r.target == target) ++n;
  return n;
}

// The window the window manager calls active, as xdotool names windows.
std::string active_window() {
  std::string out;
  test::run({test::require_tool("xdotool").string(), "getactivewindow"}, &out);
  return out.substr(0, out.find('\n'));
}

// Sends `bytes` to the running program's socket as a stranger to its format
// would; returns its one-byte answer, or -1 when there was none.
int send_raw(const fs::path& data, const std::string& bytes) {
  const platform::InstancePlace place = platform::instance_place(data);
  const std::string path = (place.folder / (place.name + ".socket")).string();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  char answer = 0;
  const ssize_t n = ::read(fd, &answer, 1);
  ::close(fd);
  return n == 1 ? answer : -1;
}

// The first window of the running program (not `probe` itself) whose path
// `match` accepts, and that program's name for "send"; "" when there is none
// yet.
struct ProgramWidget {
  std::string program, path;
};
ProgramWidget find_program_widget(tk::Interp& probe, const std::function<bool(const std::string&)>& match) {
  const std::string self = probe.call("tk", "appname").str();
  for (const tk::Obj& name : probe.call("winfo", "interps").to_list()) {
    if (name.str() == self) continue;
    try {
      std::vector<std::string> todo = {"."};
      while (!todo.empty()) {
        const std::string w = todo.back();
        todo.pop_back();
        if (match(w)) return {name.str(), w};
        for (const tk::Obj& child : probe.call("send", name, "winfo", "children", w).to_list())
          todo.push_back(child.str());
      }
    } catch (const tk::TclError&) {
      // Another program on the display, or one that is ending.
    }
  }
  return {};
}

// The program's summary line ("Ошибок 3"), read through Tk's "send".
std::string summary_of_program(tk::Interp& probe) {
  const ProgramWidget w =
      find_program_widget(probe, [](const std::string& p) { return p.ends_with(".summary"); });
  if (w.path.empty()) return "";
  try {
    return probe.call("send", w.program, w.path, "cget", "-text").str();
  } catch (const tk::TclError&) {
    return "";
  }
}

// The user starts the program with a link, and later starts it again, with
// text that holds two more links, while its window is minimized. A socket
// left behind by a program that died is in the way of the first start. The
// second start hands its links to the first and ends at once, with no window
// of its own; the first window comes back to the front with all three jobs.
// A garbage or oversized message is dropped, and the program goes on taking
// hand-overs.
TEST_F(PelmoraProgram, ASecondStartHandsItsLinksToTheFirstWindow) {
  test::TempDir home;
  const fs::path appdata = home / "AppData";
  const fs::path data = appdata / "Pelmora";
  Settings settings;
  settings.options.folder = (home / "Загрузки").string();
  save_settings(settings, data / "settings.json");
  ServerConfig pages;
  for (const char* page : {"/first", "/second", "/third", "/fourth"})
    pages.routes[page] = {.status = 404, .body = "нет", .content_type = "text/plain"};
  LocalServer server(pages);

  test::ScopedEnv env("APPDATA", appdata.string());
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", (home / "run").string());
  const platform::InstancePlace place = platform::instance_place(data);
  fs::create_directories(place.folder);
  fs::permissions(place.folder, fs::perms::owner_all);
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (place.folder / (place.name + ".socket")).string();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }

  start_program(test::build_dir() / "pelmora", {server.url("/first")});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(poll_until([&] { return requests_for(server, "/first") > 0; }, 60s))
      << "the link of the command line was not downloaded";

  test::xdotool({"windowminimize", "--sync", window});
  ASSERT_TRUE(window_named("Pelmora").empty());
  const std::optional<Finished> second =
      run_program({"Ещё два: " + server.url("/second") + " и\n" + server.url("/third")}, 10s);
  ASSERT_TRUE(second) << "the second start did not end";
  EXPECT_EQ(second->status, 0) << second->err;
  EXPECT_EQ(second->err, "");
  EXPECT_TRUE(poll_until([&] { return window_named("Pelmora") == window && active_window() == window; }, 10s))
      << "the first window did not come back to the front";
  std::string out;
  EXPECT_TRUE(poll_until([&] { return (out = visible_windows_named("Pelmora")) == window + "\n"; }, 10s))
      << "a second window: " << out;
  ASSERT_TRUE(poll_until(
      [&] { return requests_for(server, "/second") > 0 && requests_for(server, "/third") > 0; }, 60s))
      << "the handed-over links were not downloaded";

  // Three cards, each ended by the server's 404.
  tk::Interp probe;
  probe.call("wm", "title", ".", "Other");
  probe.call("wm", "geometry", ".", "800x600+0+0");
  EXPECT_TRUE(poll_until([&] { return summary_of_program(probe) == "Ошибок 3"; }, 60s))
      << summary_of_program(probe);

  // Damaged messages get "dropped" ('0'); the program stays and takes the
  // next start's link.
  EXPECT_EQ(send_raw(data, "garbage"), '0');
  EXPECT_EQ(send_raw(data, "PELMORA-HANDOVER 9\n0\n"), '0');
  EXPECT_EQ(send_raw(data, std::string(2 << 20, 'x')), '0');
  // This time the window is behind another program's active window.
  std::string other;
  ASSERT_TRUE(poll_until(
      [&] {
        probe.update();
        return !(other = window_named("Other")).empty();
      },
      10s));
  test::xdotool({"windowactivate", "--sync", other});
  ASSERT_EQ(active_window(), other);
  const std::optional<Finished> third = run_program({server.url("/fourth")}, 10s);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->status, 0) << third->err;
  EXPECT_TRUE(poll_until([&] { return active_window() == window; }, 10s))
      << "the window did not come to the front over another";
  probe.call("wm", "withdraw", ".");
  probe.update();
  ASSERT_TRUE(poll_until([&] { return requests_for(server, "/fourth") > 0; }, 60s));
  EXPECT_TRUE(poll_until([&] { return summary_of_program(probe) == "Ошибок 4"; }, 60s))
      << summary_of_program(probe);

  // --new-window is a program of its own: a second window.
  int error = 0;
  std::unique_ptr<platform::Child> own =
      platform::Child::spawn({(test::build_dir() / "pelmora").string(), "--new-window"}, {}, error);
  ASSERT_TRUE(own);
  EXPECT_TRUE(poll_until(
      [&] {
        const std::string ids = visible_windows_named("Pelmora");
        return std::count(ids.begin(), ids.end(), '\n') == 2;
      },
      30s));
  own->kill_tree();
  own->wait();

  std::future<int> status = std::async(std::launch::async, [&] { return program->wait(); });
  ASSERT_TRUE(poll_until(
      [&] {
        test::wmctrl({"-c", "Pelmora"});
        return status.wait_for(500ms) == std::future_status::ready;
      },
      30s));
  EXPECT_EQ(status.get(), 0);
  EXPECT_FALSE(fs::exists(data / "crash.log"));
  EXPECT_FALSE(fs::exists(place.folder / (place.name + ".socket"))) << "the socket outlived its program";
}

// A drag source of another X client: a Tk interpreter of the test with tkdnd
// as its source, in a small window at the screen's corner, which offers
// `type` ("DND_Text" or "DND_Files") and `data` when dragged.
class DragSource {
 public:
  DragSource() {
    tk_.call("package", "require", "tkdnd");
    tk_.call("wm", "title", ".", "Source");
    tk_.call("wm", "geometry", ".", "200x100+0+0");
    tk::Window label = tk::Window(tk_, ".").create("label", "s", {{"-text", "drag me"}});
    tk_.call("pack", label.path(), "-fill", "both", "-expand", 1);
    tk_.call("tkdnd::drag_source", "register", label.path(), tk::Obj::list({"DND_Text", "DND_Files"}));
    tk_.bind(label.path(), "<<DragInitCmd>>", {}, [this] {
      return tk::Obj::list({"copy", tk::Obj::list({type}), data});
    });
    // The source sends a position to the target only once the target has
    // answered the one before (and again every 200 ms): the place it sent
    // last, from the arguments of tkdnd's own command, "rootx rooty".
    const std::string note = tk_.command_for(".", [this](tk::Args args) {
      const std::vector<tk::Obj> call = args.empty() ? std::vector<tk::Obj>{} : args[0].to_list();
      if (call.size() >= 6) sent_ = call[4].str() + " " + call[5].str();
    });
    // Debian's tkdnd has it at the top; later versions in their namespace.
    for (const char* sender : {"::_send_XdndPosition", "::tkdnd::_send_XdndPosition"}) {
      if (tk_.call("info", "commands", sender).str() == sender)
        tk_.call("trace", "add", "execution", sender, "enter", note);
    }
  }
  tk::Interp& tk() { return tk_; }
  std::string type = "DND_Text";
  tk::Obj data;

  // Presses the button on the source's window, moves the pointer in steps to
  // (x, y) on the screen and releases it there. `while_over` runs while the
  // pointer rests over the target, before the release. The drag's loop runs
  // inside the interpreter's handling of the pointer's motion, so this
  // thread keeps the interpreter going while another thread moves the
  // pointer; `while_over` runs from a timer inside that loop.
  void drag_to(
      long long x, long long y, const std::function<void()>& while_over = [] {}) {
    sent_.clear();
    std::atomic<int> phase{0};  // 1: over the target, 2: looked at, 3: released
    std::thread mouse([&] {
      test::xdotool({"mousemove", "100", "50"});
      test::xdotool({"mousedown", "1"});
      constexpr int steps = 8;
      for (int i = 1; i <= steps; ++i)
        test::xdotool({"mousemove", std::to_string(100 + (x - 100) * i / steps),
                       std::to_string(50 + (y - 50) * i / steps)});
      test::xdotool({"mousemove", std::to_string(x + 1), std::to_string(y)});
      phase = 1;
      poll_until([&] { return phase == 2; }, 30s);
      test::xdotool({"mouseup", "1"});
      phase = 3;
    });
    // The release waits until the target has answered the pointer's last
    // place: released sooner, the drop lands where the pointer was on its
    // way.
    const std::string last = std::to_string(x + 1) + " " + std::to_string(y);
    const auto answered = [&] {
      return sent_ == last && tk_.call("set", "::tkdnd::xdnd::_dodragdrop_waiting_status").str() == "0";
    };
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    std::function<void()> look;
    look = [&] {
      if (phase == 1 && (answered() || std::chrono::steady_clock::now() > give_up)) {
        while_over();
        phase = 2;
      }
      if (phase < 2) tk_.after(20ms, look);
    };
    tk_.after(20ms, look);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (phase < 3 && std::chrono::steady_clock::now() < deadline)
      if (!tk_.do_one_event(false)) std::this_thread::sleep_for(5ms);
    mouse.join();
  }

  // After the release the target asks this client for the data: keeps the
  // client's event loop going until `done` holds or `limit` has passed.
  // `done` is asked every 50 ms, since it may ask the program by `send`.
  template <class Pred>
  bool serve_until(Pred done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto ask = std::chrono::steady_clock::now();
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return done();
      if (now >= ask) {
        if (done()) return true;
        ask = now + 50ms;
      }
      if (!tk_.do_one_event(false)) std::this_thread::sleep_for(5ms);
    }
  }

 private:
  tk::Interp tk_;
  std::string sent_;
};

// The colour of one pixel of the screen, "#RRGGBB".
std::string pixel_at(long long x, long long y) {
  std::string out;
  test::run({test::require_tool("import").string(), "-window", "root", "-crop",
             "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-depth", "8", "txt:-"},
            &out);
  // "# ImageMagick pixel enumeration: …", then "0,0: (245,179,66)  #F5B342  …".
  const size_t line = out.find('\n');
  const size_t hash = line == std::string::npos ? line : out.find('#', line);
  return hash == std::string::npos ? "" : out.substr(hash, 7);
}

// Links dragged from another program: text with two links dropped on the
// list, a URI list dropped elsewhere on the window, text without links, and
// text dropped on the link field. While the drag is over the window, the list
// area has an accent-coloured border.
TEST_F(PelmoraProgram, LinksDroppedOntoTheWindowAreAdded) {
  test::TempDir home;
  const fs::path appdata = home / "AppData";
  Settings settings;
  settings.options.folder = (home / "Загрузки").string();
  settings.geometry = "900x650+300+0";
  save_settings(settings, appdata / "Pelmora" / "settings.json");
  ServerConfig pages;
  for (const char* page : {"/text1", "/text2", "/uri1", "/uri2"})
    pages.routes[page] = {.status = 404, .body = "нет", .content_type = "text/plain"};
  LocalServer server(pages);

  test::ScopedEnv env("APPDATA", appdata.string());
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", (home / "run").string());
  start_program();
  if (HasFatalFailure()) return;
  DragSource source;
  ASSERT_TRUE(poll_until(
      [&] {
        source.tk().update();
        return !window_named("Source").empty();
      },
      10s));

  // Where things are in the program's window.
  struct Box {
    long long x = 0, y = 0, width = 0, height = 0;
  };
  const auto box_of = [&](const std::function<bool(const std::string&)>& match) {
    const ProgramWidget w = find_program_widget(source.tk(), match);
    EXPECT_FALSE(w.path.empty());
    Box b;
    if (w.path.empty()) return b;
    const auto get = [&](const char* what) {
      return std::stoll(source.tk().call("send", w.program, "winfo", what, w.path).str());
    };
    b = {get("rootx"), get("rooty"), get("width"), get("height")};
    return b;
  };
  const Box list = box_of([](const std::string& p) { return p.ends_with(".list_area"); });
  const Box header = box_of([](const std::string& p) { return p.ends_with(".list_header"); });
  const ProgramWidget notice =
      find_program_widget(source.tk(), [](const std::string& p) { return p.ends_with(".notice"); });
  ProgramWidget field;
  ASSERT_NO_THROW(field = find_program_widget(source.tk(), [&](const std::string& p) {
                    return p.find(".url") != std::string::npos &&
                           source.tk().call("send", notice.program, "winfo", "class", p).str() == "Text";
                  }));
  ASSERT_FALSE(field.path.empty());
  const auto field_text = [&] {
    return source.tk().call("send", field.program, field.path, "get", "1.0", "end-1c").str();
  };
  const auto notice_text = [&] {
    return source.tk().call("send", notice.program, notice.path, "cget", "-text").str();
  };

  // Text with two links, dropped on the list; the border shows while it is
  // over the window and goes with the drop.
  const long long edge_x = list.x + 1, edge_y = list.y + list.height / 2;
  const std::string accent = "#F5B342";
  ASSERT_NE(pixel_at(edge_x, edge_y), accent);
  source.data = tk::Obj("Два видео: " + server.url("/text1") + " и\n" + server.url("/text2") + ".");
  std::string while_dragging;
  const auto until_border = [&] {
    poll_until([&] { return (while_dragging = pixel_at(edge_x, edge_y)) == accent; }, 10s);
  };
  const long long list_x = list.x + list.width / 2, list_y = list.y + list.height / 2;
  source.drag_to(list_x, list_y, until_border);
  EXPECT_EQ(while_dragging, accent) << "no border while dragging over the window";
  EXPECT_TRUE(source.serve_until([&] { return summary_of_program(source.tk()) == "Ошибок 2"; }, 60s))
      << summary_of_program(source.tk());
  EXPECT_NE(pixel_at(edge_x, edge_y), accent) << "the border stayed after the drop";
  EXPECT_EQ(requests_for(server, "/text1"), 1u);
  EXPECT_EQ(requests_for(server, "/text2"), 1u);

  // A URI list, dropped on the list's header.
  source.type = "DND_Files";
  source.data = tk::Obj::list({server.url("/uri1"), server.url("/uri2")});
  source.drag_to(header.x + 10, header.y + header.height / 2, until_border);
  EXPECT_TRUE(source.serve_until([&] { return summary_of_program(source.tk()) == "Ошибок 4"; }, 60s))
      << summary_of_program(source.tk());
  EXPECT_EQ(requests_for(server, "/uri1"), 1u);

  // Text without a link: the notice of text without links.
  source.type = "DND_Text";
  source.data = tk::Obj("просто текст");
  source.drag_to(list_x, list_y, until_border);
  EXPECT_TRUE(source.serve_until([&] { return notice_text() == "В тексте не найдено ссылок."; }, 10s))
      << notice_text();
  EXPECT_EQ(summary_of_program(source.tk()), "Ошибок 4");

  // Onto the link field: the text goes into the field, no job is added.
  const Box field_box = box_of([&](const std::string& p) { return p == field.path; });
  const std::string dropped = "в поле: " + server.url("/field");
  source.data = tk::Obj(dropped);
  const long long field_x = field_box.x + field_box.width / 2, field_y = field_box.y + field_box.height / 2;
  source.drag_to(field_x, field_y, until_border);
  EXPECT_EQ(while_dragging, accent) << "no border while dragging over the field";
  EXPECT_TRUE(source.serve_until([&] { return field_text() == dropped; }, 10s)) << field_text();
  EXPECT_EQ(summary_of_program(source.tk()), "Ошибок 4");
  EXPECT_EQ(requests_for(server, "/field"), 0u);

  std::future<int> status = std::async(std::launch::async, [&] { return program->wait(); });
  ASSERT_TRUE(poll_until(
      [&] {
        test::wmctrl({"-c", "Pelmora"});
        return status.wait_for(500ms) == std::future_status::ready;
      },
      30s));
  EXPECT_EQ(status.get(), 0);
}

TEST(PelmoraCommandLine, HelpAndUnknownOptions) {
  const std::optional<Finished> help = run_program({"--help"}, 10s);
  ASSERT_TRUE(help);
  EXPECT_EQ(help->status, 0);
  EXPECT_THAT(help->out, testing::StartsWith("Использование: pelmora"));
  EXPECT_EQ(help->err, "");
  const std::optional<Finished> wrong = run_program({"--nope", "https://example.com/a"}, 10s);
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 2);
  EXPECT_EQ(wrong->out, "");
  EXPECT_THAT(wrong->err, testing::StartsWith("Неизвестный параметр: --nope\n\nИспользование: pelmora"));
}

}  // namespace
}  // namespace pelmora
