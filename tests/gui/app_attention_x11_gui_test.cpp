// What the program does while its window is not in front, with real parts:
// the notice at the end of a batch goes over a private session bus to a
// stand-in notification service (python3-dbus) that writes down every
// Notify call, after real downloads from 127.0.0.1; the offer of copied
// links follows real clipboard owners (xclip, another X client) and is
// answered by real clicks, under a window manager.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/app_test_support.h"
#include "platform/child_posix.h"
#include "support/bus_service.h"
#include "support/desktop.h"
#include "support/poll.h"
#include "support/scoped_env.h"
#include "support/xclip_owner.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_if_there(const fs::path& file) { return fs::exists(file) ? test::read_file(file) : ""; }

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> out;
  const std::string all = read_if_there(file);
  for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(all.substr(start, end - start));
  return out;
}

// The stand-in notification service: each Notify call becomes a line
// "{app}|{summary}|{body}|{actions}" in the record; with "click" it then
// reports a click on the notice (ActionInvoked with "default").
constexpr char NOTIFICATION_SERVICE[] = R"(import os, sys
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
record, ready, mode = sys.argv[1], sys.argv[2], sys.argv[3]
bus = dbus.SessionBus()
class Service(dbus.service.Object):
    last = 0
    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        Service.last += 1
        with open(record, "a") as f:
            f.write("|".join([app, summary, body, ",".join(actions)]) + "\n")
        if mode == "click":
            GLib.timeout_add(100, self.ActionInvoked, dbus.UInt32(Service.last), "default")
        return Service.last
    @dbus.service.signal("org.freedesktop.Notifications", signature="us")
    def ActionInvoked(self, id, key):
        return False
if mode != "none":
    name = dbus.service.BusName("org.freedesktop.Notifications", bus)
    Service(bus, "/org/freedesktop/Notifications")
with open(ready + ".tmp", "w") as f:
    f.write(os.environ["DBUS_SESSION_BUS_ADDRESS"])
os.rename(ready + ".tmp", ready)
GLib.MainLoop().run()
)";

// A session bus of its own (dbus-run-session) with the stand-in service in
// `mode` ("record", "click", or "none": no service at all).
// DBUS_SESSION_BUS_ADDRESS names it meanwhile.
class PrivateBus : public test::BusService {
 public:
  explicit PrivateBus(const std::string& mode) : BusService(NOTIFICATION_SERVICE, mode) {}
};

// Another program's window (xmessage), which the window manager activates.
class OtherWindow {
 public:
  OtherWindow() {
    int error = 0;
    child_ = platform::Child::spawn(
        {test::require_tool("xmessage").string(), "-title", "Other program", "Другое окно"}, {}, error);
    if (!child_) throw std::runtime_error("cannot start xmessage");
  }
  ~OtherWindow() {
    child_->kill_tree();
    child_->wait();
  }
  // Makes it the active window; true once it is.
  bool activate() {
    return test::poll_until([] { return test::wmctrl({"-a", "Other program"}) == 0; }, 10s);
  }

 private:
  std::unique_ptr<platform::Child> child_;
};

class AppAttention : public testing::Test {
 protected:
  static void SetUpTestSuite() { desk_ = new test::PrivateDesktop(/*window_manager=*/true); }
  static void TearDownTestSuite() {
    delete desk_;
    desk_ = nullptr;
  }

  void start(bool notify = true, bool watch = false) {
    folders.write_settings(/*parallel=*/3);
    Settings s = load_settings(folders.settings());
    s.notify_when_done = notify;
    s.watch_clipboard = watch;
    save_settings(s, folders.settings());
    fs::create_directories(folders.downloads());
    app = std::make_unique<App>(tk, folders.paths());
    dialogs = std::make_unique<test::Dialogs>(tk);
    ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).root().mapped(); }));
    ASSERT_TRUE(test::wait_for_engine_check(tk, *app));
    test::settle(tk);
  }
  void TearDown() override {
    if (app) test::stop_all_jobs(*app);
    if (dialogs)
      for (const auto& d : dialogs->seen) ADD_FAILURE() << "unexpected dialog: " << d.message;
    dialogs.reset();
    app.reset();
  }

  // Whether the program's window has the keyboard focus of the display.
  bool program_active() { return !tk.call("focus").str().empty(); }
  bool activate_program() {
    const std::string frame = tk.call("wm", "frame", ".").str();
    test::xdotool({"windowactivate", std::to_string(std::stoul(frame, nullptr, 16))});
    return test::wait_until(
        tk, [&] { return program_active(); }, 10s);
  }
  bool activate_other() {
    if (!other) other.emplace();
    return other->activate() && test::wait_until(
                                    tk, [&] { return !program_active(); }, 10s);
  }
  // With PELMORA_SCREENSHOTS set to a folder (scripts/screenshots sets it),
  // the toplevel `window` with its frame goes into "{folder}/{name}.png".
  void shot(const std::string& window, const std::string& name) {
    const char* folder = std::getenv("PELMORA_SCREENSHOTS");
    if (!folder || !*folder) return;
    tk.call("update");
    test::run({"import", "-window", tk.call("wm", "frame", window).str(),
               (fs::path(folder) / (name + ".png")).string()});
  }
  // Adds `count` links of the server's clips and waits until all are done.
  void download(const test::LocalServer& server, int count) {
    const std::size_t before = test::probe(*app).jobs().size();
    std::string text;
    for (int i = 1; i <= count; ++i)
      text += server.url("/c" + std::to_string(i) + ".mp4?n=" + std::to_string(before + i)) + "\n";
    test::add_links(*app, text);
    ASSERT_TRUE(test::wait_until(
        tk,
        [&] {
          std::size_t done = 0;
          for (const Job& job : test::probe(*app).jobs()) done += job.state == DONE;
          return done == before + count;
        },
        120s));
  }
  void expect_one_log_line(const std::string& line_start);
  // Waits until the program has looked at `n` clipboard changes in all.
  bool looked_at(long long n) {
    return test::wait_until(
        tk, [&] { return test::probe(*app).clipboard_changes() >= n; }, 10s);
  }
  // Runs `ticks` more pump ticks with their events.
  void pump(int ticks) {
    for (int i = 0; i < ticks; ++i) ASSERT_TRUE(test::pump_once(tk, *app));
  }
  void click(const tk::Window& w) {
    test::xdotool({"mousemove", std::to_string(w.rootx() + w.width() / 2),
                   std::to_string(w.rooty() + w.height() / 2), "click", "1"});
  }
  tk::Window bar() {
    return tk::Window(tk, test::probe(*app).window().sections().links.child_path("copied"));
  }
  tk::Window bar_part(const std::string& name) { return tk::Window(tk, bar().child_path(name)); }
  bool bar_shows(const std::string& message) {
    return test::wait_until(
        tk, [&] { return bar().mapped() && bar_part("message").cget("-text").str() == message; }, 10s);
  }

  static inline test::PrivateDesktop* desk_ = nullptr;
  test::AppFolders folders;
  tk::Interp tk;
  std::optional<OtherWindow> other;
  std::unique_ptr<App> app;
  std::unique_ptr<test::Dialogs> dialogs;
};

test::ServerConfig media() { return test::ServerConfig{.root = test::app_media(), .rate = 0}; }

TEST_F(AppAttention, OneNoticeForABatchOfThreeWhileAnotherWindowIsActive) {
  PrivateBus bus("record");
  test::LocalServer server(media());
  start();
  ASSERT_TRUE(activate_other());
  download(server, 3);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return !lines_of(bus.record()).empty(); }, 10s));
  // The ticks after the batch's end, and a round trip of the bus, bring no
  // second notice.
  pump(4);
  test::wait_until(
      tk, [&] { return lines_of(bus.record()).size() > 1; }, 1s);
  EXPECT_THAT(lines_of(bus.record()),
              testing::ElementsAre("Pelmora|Загрузки завершены|Готово: 3|default,Открыть"));
}

TEST_F(AppAttention, NoNoticeWhileTheProgramIsActiveButTheNextBatchInTheBackgroundHasOne) {
  PrivateBus bus("record");
  test::LocalServer server(media());
  start();
  ASSERT_TRUE(activate_program());
  download(server, 3);
  pump(2);
  // The next batch, with another window in front: its notice is the first
  // the service ever saw, so the batch before sent none.
  ASSERT_TRUE(activate_other());
  download(server, 1);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return !lines_of(bus.record()).empty(); }, 10s));
  EXPECT_THAT(lines_of(bus.record()),
              testing::ElementsAre("Pelmora|Загрузки завершены|Готово: 1|default,Открыть"));
}

TEST_F(AppAttention, AClickOnTheNoticeBringsTheMinimisedWindowBack) {
  PrivateBus bus("click");
  test::LocalServer server(media());
  start();
  tk.call("wm", "iconify", ".");
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return tk.call("wm", "state", ".").str() == "iconic"; }, 10s));
  download(server, 1);
  EXPECT_TRUE(test::wait_until(
      tk, [&] { return tk.call("wm", "state", ".").str() == "normal" && program_active(); }, 10s));
  EXPECT_EQ(lines_of(bus.record()).size(), 1u);
}

// With no bus, or a bus without a notification service, nothing is shown and
// the program's log says so in one line.
void AppAttention::expect_one_log_line(const std::string& line_start) {
  test::LocalServer server(media());
  start();
  ASSERT_TRUE(activate_other());
  download(server, 1);
  auto notice_lines = [&] {
    std::vector<std::string> found;
    for (const std::string& line : test::probe(*app).app_log().entries())
      if (line.starts_with("Уведомление не показано")) found.push_back(line);
    return found;
  };
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return !notice_lines().empty(); }, 10s));
  pump(2);
  ASSERT_EQ(notice_lines().size(), 1u);
  EXPECT_THAT(notice_lines().front(), testing::StartsWith(line_start));
}

TEST_F(AppAttention, WithoutABusOneLineGoesToTheLog) {
  test::ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  expect_one_log_line("Уведомление не показано: нет сеансовой шины D-Bus");
}

TEST_F(AppAttention, WithoutANotificationServiceOneLineGoesToTheLog) {
  PrivateBus bus("none");
  expect_one_log_line("Уведомление не показано: служба уведомлений не ответила: ");
}

TEST_F(AppAttention, ACopiedLinkIsOfferedAndAddedByAClick) {
  test::LocalServer server(media());
  start(/*notify=*/false, /*watch=*/true);
  const std::string link = server.url("/c1.mp4");
  test::XclipOwner copied("Посмотри: " + link + " — классное");
  ASSERT_TRUE(bar_shows("Скопирована ссылка: 127.0.0.1"));
  shot(".", "copied-link");
  EXPECT_EQ(bar_part("download").cget("-text").str(), "Скачать");
  EXPECT_TRUE(test::probe(*app).jobs().empty());
  test::settle(tk);
  click(bar_part("download"));
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return test::probe(*app).jobs().size() == 1; }, 10s));
  EXPECT_EQ(test::probe(*app).jobs().begin()->url, link);
  EXPECT_TRUE(test::wait_until(
      tk, [&] { return !bar().mapped(); }, 5s));
}

TEST_F(AppAttention, SeveralLinksAreOfferedTogetherAndHideCloses) {
  test::LocalServer server(media());
  start(/*notify=*/false, /*watch=*/true);
  {
    test::XclipOwner copied(server.url("/c1.mp4") + "\n" + server.url("/c2.mp4") + "\n" +
                            server.url("/c3.mp4"));
    ASSERT_TRUE(bar_shows("Скопировано ссылок: 3"));
    EXPECT_EQ(bar_part("download").cget("-text").str(), "Скачать все");
    test::settle(tk);
    click(bar_part("hide"));
    ASSERT_TRUE(test::wait_until(
        tk, [&] { return !bar().mapped(); }, 5s));
  }
  test::XclipOwner again(server.url("/c4.mp4") + " " + server.url("/c5.mp4"));
  ASSERT_TRUE(bar_shows("Скопировано ссылок: 2"));
  test::settle(tk);
  click(bar_part("download"));
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return test::probe(*app).jobs().size() == 2; }, 10s));
  std::vector<std::string> urls;
  for (const Job& job : test::probe(*app).jobs()) urls.push_back(job.url);
  EXPECT_THAT(urls, testing::ElementsAre(server.url("/c4.mp4"), server.url("/c5.mp4")));
}

// The program's own copies, a text seen just before and links already in
// the queue are not offered; the first new link after them is.
TEST_F(AppAttention, OwnCopiesRepeatsAndQueuedLinksAreNotOffered) {
  test::LocalServer server(media());
  start(/*notify=*/false, /*watch=*/true);
  const std::string own = server.url("/c1.mp4"), queued = server.url("/c2.mp4"),
                    fresh = server.url("/c3.mp4");
  test::add_links(*app, queued);
  ASSERT_EQ(test::probe(*app).jobs().size(), 1u);
  // The program's own copy ("Копировать ссылку" puts it there the same way).
  tk.call("clipboard", "clear");
  tk.call("clipboard", "append", own);
  ASSERT_TRUE(looked_at(1));
  tk.call("selection", "clear", "-selection", "CLIPBOARD");
  tk.update();  // the server learns of it before xclip starts
  {
    test::XclipOwner same(own);
    ASSERT_TRUE(looked_at(2));
  }
  {
    test::XclipOwner in_queue("уже есть: " + queued);
    ASSERT_TRUE(looked_at(3));
  }
  EXPECT_FALSE(bar().mapped());
  test::XclipOwner next(fresh);
  ASSERT_TRUE(bar_shows("Скопирована ссылка: 127.0.0.1"));
  test::settle(tk);
  click(bar_part("download"));
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return test::probe(*app).jobs().size() == 2; }, 10s));
  std::vector<std::string> urls;
  for (const Job& job : test::probe(*app).jobs()) urls.push_back(job.url);
  EXPECT_THAT(urls, testing::ElementsAre(queued, fresh));
}

// With the switch off nothing is offered; turned on in the settings window,
// the next copy is.
TEST_F(AppAttention, WithTheSwitchOffNothingIsOfferedUntilItIsTurnedOn) {
  test::LocalServer server(media());
  start(/*notify=*/true, /*watch=*/false);
  {
    test::XclipOwner copied(server.url("/c1.mp4"));
    EXPECT_FALSE(test::wait_until(
        tk, [&] { return bar().mapped(); }, 1s));
  }
  test::probe(*app).open_settings();
  auto d = test::probe(*test::probe(*app).settings_dialog());
  ASSERT_TRUE(test::wait_until(tk, [&] { return d.window().mapped(); }));
  EXPECT_EQ(d.watch_check().cget("-text").str(), "Предлагать скопированные ссылки");
  EXPECT_EQ(d.notify_check().cget("-text").str(), "Уведомлять, когда загрузки завершены");
  EXPECT_EQ(tk.get_var(d.notify_var()).str(), "1");
  EXPECT_EQ(tk.get_var(d.watch_var()).str(), "0");
  test::settle(tk);
  click(d.watch_check());
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return tk.get_var(d.watch_var()).str() == "1"; }, 5s));
  shot(d.window().path(), "settings");
  click(d.save_button());
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return !test::probe(*app).settings_dialog()->is_open(); }, 5s));
  EXPECT_TRUE(load_settings(folders.settings()).watch_clipboard);
  EXPECT_FALSE(bar().mapped());
  test::XclipOwner next(server.url("/c2.mp4") + " " + server.url("/c3.mp4"));
  EXPECT_TRUE(bar_shows("Скопировано ссылок: 2"));
}

}  // namespace
}  // namespace pelmora
