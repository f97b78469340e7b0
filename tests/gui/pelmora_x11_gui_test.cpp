// The program itself, driven only through its window: started as a user
// starts it (its data folder in a temporary APPDATA, its tools from the build
// tree's bin folder), a link typed and sent with Return, closed through the
// window manager's close request.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/settings.h"
#include "gui/app_test_support.h"
#include "platform/child_posix.h"
#include "support/desktop.h"
#include "support/keyboard_layout.h"
#include "support/scoped_env.h"
#include "support/xclip_owner.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LocalServer;
using test::ServerConfig;
using testing::HasSubstr;

// Asks `done` every few milliseconds until it holds or `limit` has passed.
template <class Pred>
bool poll_until(Pred done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The id of the visible window titled exactly `title`, or "".
std::string window_named(const std::string& title) {
  std::string out;
  test::run({"timeout", "10", test::require_tool("xdotool").string(), "search", "--onlyvisible", "--name",
             "^" + title + "$"},
            &out);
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
  void start_program(const fs::path& executable = test::build_dir() / "pelmora") {
    int error = 0;
    program = platform::Child::spawn({executable.string()}, {}, error);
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
  std::string out;
  test::run({"timeout", "10", test::require_tool("xdotool").string(), "search", "--onlyvisible", "--name",
             "^Pelmora$"},
            &out);
  ProgramWindows found;
  std::istringstream ids(out);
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

}  // namespace
}  // namespace pelmora
