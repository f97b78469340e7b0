// Result actions and the card menu of the App under real input on a private
// display: opening and revealing results through a recording xdg-open placed
// first on PATH and a recording file manager on a private session bus, and
// the menu's entries, colours and "Копировать ссылку" read back by xclip.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "gui/app_test_support.h"
#include "platform/child_posix.h"
#include "platform/reveal_path.h"
#include "platform/run_capture.h"
#include "platform/utf8_path.h"
#include "support/bus_service.h"
#include "support/desktop.h"
#include "support/scoped_env.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_if_there(const fs::path& file) { return fs::exists(file) ? test::read_file(file) : ""; }

constexpr char FILE_MANAGER[] = R"(import os, sys
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
record, ready, claim = sys.argv[1], sys.argv[2], sys.argv[3] == "claim"
bus = dbus.SessionBus()
class FileManager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.FileManager1", in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup_id):
        with open(record, "a") as f:
            for uri in uris:
                f.write(uri + "\n")
if claim:
    name = dbus.service.BusName("org.freedesktop.FileManager1", bus)
    FileManager(bus, "/org/freedesktop/FileManager1")
with open(ready + ".tmp", "w") as f:
    f.write(os.environ["DBUS_SESSION_BUS_ADDRESS"])
os.rename(ready + ".tmp", ready)
GLib.MainLoop().run()
)";

// A session bus of its own with, when `claim`, a file manager that writes
// down every ShowItems call. DBUS_SESSION_BUS_ADDRESS names it meanwhile.
class PrivateBus : public test::BusService {
 public:
  explicit PrivateBus(bool claim) : BusService(FILE_MANAGER, claim ? "claim" : "none") {}
};

class AppResults : public testing::Test {
 protected:
  static void SetUpTestSuite() { desk_ = new test::PrivateDesktop(/*window_manager=*/true); }
  static void TearDownTestSuite() {
    delete desk_;
    desk_ = nullptr;
  }

  void SetUp() override {
    test::write_file(
        opener_ / "xdg-open",
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + opened().string() + "'; done\n",
        /*executable=*/true);
    path_ = std::make_unique<test::ScopedEnv>("PATH", opener_.path().string() + ":" + std::getenv("PATH"));
    folders.write_settings();
    fs::create_directories(folders.downloads());
    app = std::make_unique<App>(tk, folders.paths());
    dialogs = std::make_unique<test::Dialogs>(tk);
    ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).root().mapped(); }));
    test::settle(tk);
  }
  void TearDown() override {
    if (dialogs)
      for (const auto& d : dialogs->seen) ADD_FAILURE() << "unexpected dialog: " << d.message;
    dialogs.reset();
    app.reset();
  }

  fs::path opened() const { return opener_ / "opened"; }
  // Waits for the first line recorded in `file`.
  std::string first_line(const fs::path& file) {
    test::wait_until(
        tk, [&] { return read_if_there(file).find('\n') != std::string::npos; }, 20s);
    const std::string all = read_if_there(file);
    return all.substr(0, all.find('\n'));
  }
  // A job of the list in `state`, with these result files.
  Job& job(std::string_view state, const std::vector<fs::path>& files = {}) {
    EXPECT_TRUE(test::probe(*app).queue().add_job(
        "https://media.example/v?id=" + std::to_string(test::probe(*app).jobs().size()) + "&t=1",
        test::probe(*app).settings().options));
    Job* last = nullptr;
    for (Job& j : test::probe(*app).jobs()) last = &j;
    last->state = std::string(state);
    for (const fs::path& f : files) last->progress.files.push_back(platform::to_utf8(f));
    test::probe(*app).queue().refresh_row(*last);
    test::settle(tk);
    return *last;
  }
  void click(const tk::Window& w, const std::string& button = "1", int repeat = 1) {
    test::xdotool({"mousemove", std::to_string(w.rootx() + w.width() / 2),
                   std::to_string(w.rooty() + w.height() / 2), "click", "--repeat", std::to_string(repeat),
                   "--delay", "60", button});
  }
  tk::Window open_menu(Job& j) {
    click(j.card->title.window(), "3");
    const tk::Window menu(tk, ".card_menu");
    EXPECT_TRUE(test::wait_until(tk, [&] { return menu.exists() && menu.mapped(); }));
    return menu;
  }
  std::vector<std::string> entries(const tk::Window& menu) {
    std::vector<std::string> out;
    for (long long i = 0, last = menu.call("index", "end").to_int(); i <= last; ++i)
      out.push_back(menu.call("type", i).str() == "separator" ? "---"
                                                              : menu.call("entrycget", i, "-label").str());
    return out;
  }

  static inline test::PrivateDesktop* desk_ = nullptr;
  test::TempDir opener_;
  std::unique_ptr<test::ScopedEnv> path_;
  test::AppFolders folders;
  tk::Interp tk;
  std::unique_ptr<App> app;
  std::unique_ptr<test::Dialogs> dialogs;
};

// A name that a shell or an option parser would take apart.
const std::string HOSTILE = "-ёж \"q\" 'a' ;$(touch x)`id` & b.mp4";

TEST_F(AppResults, ADoubleClickOnADoneJobOpensItsOneFileExactly) {
  const fs::path file = folders.downloads() / HOSTILE;
  test::write_file(file, "video");
  Job& j = job(DONE, {file});
  click(j.card->title.window(), "1", 2);
  EXPECT_EQ(first_line(opened()), platform::to_utf8(file));
  EXPECT_FALSE(fs::exists(folders.downloads() / "x"));
}

TEST_F(AppResults, ADoubleClickOnAStoppedJobOpensNothing) {
  Job& j = job(STOPPED, {});
  click(j.card->title.window(), "1", 2);
  click(test::probe(*app).paste_button());  // a marker: its notice comes after the clicks
  test::wait_until(tk, [&] { return test::probe(*app).notice_label().mapped(); });
  EXPECT_FALSE(fs::exists(opened()));
}

TEST_F(AppResults, APlaylistRevealsItsLastExistingFileInTheFileManager) {
  PrivateBus bus(/*claim=*/true);
  const fs::path dir = folders.downloads() / "Плейлист";
  test::write_file(dir / "001 - a.mp4", "a");
  test::write_file(dir / HOSTILE, "b");
  Job& j = job(DONE, {dir / "001 - a.mp4", dir / HOSTILE, dir / "003 - gone.mp4"});
  click(j.card->folder_button);
  const std::string uri = first_line(bus.record());
  EXPECT_EQ(uri, platform::file_uri(platform::to_utf8(dir / HOSTILE)));
  EXPECT_FALSE(fs::exists(opened()));
}

TEST_F(AppResults, WithoutAFileManagerTheFilesFolderIsOpened) {
  PrivateBus bus(/*claim=*/false);
  const fs::path file = folders.downloads() / "one.mp4";
  test::write_file(file, "v");
  Job& j = job(DONE, {file, folders.downloads() / "two.mp4"});
  click(j.card->folder_button);
  EXPECT_EQ(first_line(opened()), platform::to_utf8(folders.downloads()));
}

TEST_F(AppResults, AMovedFileOpensTheDownloadFolder) {
  Job& j = job(DONE, {folders.downloads() / "moved away.mp4"});
  click(j.card->title.window(), "1", 2);
  EXPECT_EQ(first_line(opened()), platform::to_utf8(folders.downloads()));
}

TEST_F(AppResults, TheFolderButtonOfAStoppedJobOpensItsTemporaryFolder) {
  Job& j = job(STOPPED);
  const fs::path temp = folders.downloads() / ".pelmora-tmp" / "0123456789ab";
  fs::create_directories(temp);
  j.temp_dir = platform::to_utf8(temp);
  click(j.card->folder_button);
  EXPECT_EQ(first_line(opened()), platform::to_utf8(temp));
}

// Paths outside the job's folders, as only a link inside the download
// folder could now bring them (the program's own lines name the files), and
// as a forged line did before: none is opened, shown or deleted, and each
// refusal is written to the application log.
class AppResultsOutside : public AppResults {
 protected:
  void SetUp() override {
    AppResults::SetUp();
    test::write_file(other / "evil.sh", "#!/bin/sh\n");
    test::write_file(other / "x.temp.mp4", "thesis");
    fs::create_directory_symlink(other.path(), folders.downloads() / "out");
    fs::create_symlink(other / "evil.sh", folders.downloads() / "evil.mp4");
  }
  bool logged(const std::string& line) {
    return test::wait_until(tk, [&] {
      const auto& entries = test::probe(*app).app_log().entries();
      return std::find(entries.begin(), entries.end(), line) != entries.end();
    });
  }
  std::vector<fs::path> outside() const {
    return {other / "evil.sh", folders.downloads() / "evil.mp4", folders.downloads() / "out" / "evil.sh",
            folders.downloads() / fs::relative(other.path(), folders.downloads()) / "evil.sh"};
  }
  test::TempDir other;
};

TEST_F(AppResultsOutside, NothingIsOpenedOutsideTheJobsFolders) {
  for (const fs::path& file : outside()) {
    SCOPED_TRACE(file);
    Job& j = job(DONE, {file});
    click(j.card->title.window(), "1", 2);
    EXPECT_TRUE(logged("Файл вне папки загрузок не открыт: " + platform::to_utf8(file)));
    test::probe(*app).queue().remove_job(j);  // the next card takes its place on the screen
  }
  // The opener was never started for them: the first file it gets is this.
  const fs::path mine = folders.downloads() / "mine.mp4";
  test::write_file(mine, "v");
  Job& j = job(DONE, {mine});
  // The list gives the next job the same title window at the same place, so
  // a double-click there soon after the last one would reach Tk as a third
  // and fourth click, each a double-click again; a click elsewhere ends the
  // sequence, as it would for a user.
  const tk::Window list_header(tk, ".main.list_header");
  test::xdotool({"mousemove", std::to_string(list_header.rootx() + 4),
                 std::to_string(list_header.rooty() + list_header.height() / 2), "click", "1"});
  click(j.card->title.window(), "1", 2);
  EXPECT_EQ(first_line(opened()), platform::to_utf8(mine));
  EXPECT_EQ(test::read_file(opened()), platform::to_utf8(mine) + "\n");
}

TEST_F(AppResultsOutside, NothingIsShownOutsideTheJobsFolders) {
  PrivateBus bus(/*claim=*/true);
  for (const fs::path& file : outside()) {
    SCOPED_TRACE(file);
    Job& j = job(DONE, {folders.downloads() / "first.mp4", file});
    click(j.card->folder_button);
    EXPECT_TRUE(logged("Файл вне папки загрузок не показан: " + platform::to_utf8(file)));
    test::probe(*app).queue().remove_job(j);  // the next card takes its place on the screen
  }
  const fs::path mine = folders.downloads() / "mine.mp4";
  test::write_file(mine, "v");
  Job& j = job(DONE, {mine});
  click(j.card->folder_button);
  EXPECT_EQ(first_line(bus.record()), platform::file_uri(platform::to_utf8(mine)));
  EXPECT_EQ(test::read_file(bus.record()), platform::file_uri(platform::to_utf8(mine)) + "\n");
  EXPECT_FALSE(fs::exists(opened()));
}

TEST_F(AppResultsOutside, NoWorkingCopyIsDeletedOutsideTheJobsFolders) {
  const fs::path inner = folders.downloads() / "a.temp.mp4";
  test::write_file(inner, "left over");
  for (const fs::path& target : {other / "x.mp4", folders.downloads() / "out" / "x.mp4"}) {
    SCOPED_TRACE(target);
    Job& j = job(RUNNING);
    j.progress.post_target = platform::to_utf8(target);
    test::probe(*app).finish_job(j, 0);
    EXPECT_TRUE(logged("Файл вне папки загрузок не удалён: " + platform::to_utf8(target)));
    EXPECT_EQ(test::read_file(other / "x.temp.mp4"), "thesis");
  }
  // Inside, the working copy goes as before.
  Job& j = job(RUNNING);
  j.progress.post_target = platform::to_utf8(folders.downloads() / "a.mp4");
  test::probe(*app).finish_job(j, 0);
  EXPECT_FALSE(fs::exists(inner));
}

TEST_F(AppResults, TheMenuOfARunningJobOffersStopAtThePointer) {
  Job& j = job(RUNNING);
  const tk::Window menu = open_menu(j);
  EXPECT_EQ(entries(menu),
            (std::vector<std::string>{"Показать в папке", "Журнал загрузки", "Копировать ссылку", "---",
                                      "Остановить", "Убрать из списка"}));
  EXPECT_EQ(menu.cget("-background").str(), SURFACE_2);
  EXPECT_EQ(menu.cget("-foreground").str(), TEXT);
  EXPECT_EQ(menu.cget("-activebackground").str(), SURFACE_3);
  EXPECT_EQ(menu.cget("-disabledforeground").str(), TEXT_3);
  EXPECT_EQ(menu.cget("-tearoff").to_int(), 0);
  const tk::Window& title = j.card->title.window();
  EXPECT_NEAR(menu.rootx(), title.rootx() + title.width() / 2, 3);
  EXPECT_NEAR(menu.rooty(), title.rooty() + title.height() / 2, 3);
  EXPECT_EQ(test::probe(*app).log_job(), j.iid);
  test::xdotool({"key", "Escape"});
  j.state = std::string(STOPPED);  // no process to stop at the end
}

TEST_F(AppResults, TheMenuOfADoneJobCopiesExactlyItsLink) {
  Job& j = job(DONE);
  const tk::Window menu = open_menu(j);
  ASSERT_EQ(entries(menu), (std::vector<std::string>{"Открыть файл", "Показать в папке", "Журнал загрузки",
                                                     "Копировать ссылку", "---",
                                                     "Продолжить / скачать заново", "Убрать из списка"}));
  const int y = menu.rooty() + static_cast<int>(menu.call("yposition", 3).to_int()) + 5;
  test::xdotool({"mousemove", std::to_string(menu.rootx() + 20), std::to_string(y), "click", "1"});
  ASSERT_TRUE(test::wait_until(tk, [&] { return !menu.mapped(); }));
  // xclip asks this program, whose event loop must run meanwhile.
  auto out = std::async(std::launch::async, [] {
    return platform::run_capture({test::require_tool("xclip").string(), "-o", "-selection", "clipboard"},
                                 10s);
  });
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return out.wait_for(0s) == std::future_status::ready; }, 15s));
  const auto result = out.get();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->out, j.url);
}

}  // namespace
}  // namespace pelmora
