// The main window as a user meets it, through real input on a private display
// with a window manager: what "Скачать" says with nothing to add, the queue
// summary, failures said in Russian, the folder field and the program log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gui/app_test_support.h"
#include "platform/child_posix.h"
#include "platform/utf8_path.h"
#include "support/bus_service.h"
#include "support/desktop.h"
#include "support/scoped_env.h"
#include "support/xclip_owner.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LocalServer;
using test::ServerConfig;
using testing::HasSubstr;

class AppWindow : public testing::Test {
 protected:
  // One display for the program: Tk keeps its connection to it.
  static void SetUpTestSuite() { desk_ = new test::PrivateDesktop(/*window_manager=*/true); }
  static void TearDownTestSuite() {
    delete desk_;
    desk_ = nullptr;
  }

  void start(int parallel = 2, const fs::path& bin = test::build_dir() / "bin") {
    folders.write_settings(parallel);
    app = std::make_unique<App>(tk, folders.paths(bin));
    dialogs = std::make_unique<test::Dialogs>(tk);
    ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).root().mapped(); }));
    test::settle(tk);
  }
  void TearDown() override {
    if (app) test::stop_all_jobs(*app);
    if (dialogs) {
      for (const auto& d : dialogs->seen) ADD_FAILURE() << "unexpected dialog: " << d.message;
      for (const auto& f : dialogs->failures) ADD_FAILURE() << f;
    }
    dialogs.reset();
    app.reset();
  }

  // Moves the pointer to the middle of `w` and clicks there, once `w` is on
  // the screen: the list places a card added a moment ago only once it knows
  // its own size.
  void click(const tk::Window& w) {
    ASSERT_TRUE(test::wait_until(tk, [&] { return w.mapped(); })) << w.path();
    test::settle(tk);
    test::xdotool({"mousemove", std::to_string(w.rootx() + w.width() / 2),
                   std::to_string(w.rooty() + w.height() / 2), "click", "1"});
  }
  std::string focus() { return tk.call("focus").str(); }
  // Replaces the folder field's text as a user would: a triple click selects
  // it all, and typing replaces the selection.
  void type_folder(const std::string& text) {
    const tk::Window entry = test::probe(*app).folder_entry();
    test::xdotool({"mousemove", std::to_string(entry.rootx() + entry.width() / 2),
                   std::to_string(entry.rooty() + entry.height() / 2), "click", "--repeat", "3", "--delay",
                   "80", "1"});
    ASSERT_TRUE(test::wait_until(tk, [&] { return entry.call("selection", "present").to_bool(); }));
    test::xdotool({"type", "--delay", "5", text});
    ASSERT_TRUE(test::wait_until(tk, [&] {
      return tk.get_var(test::probe(*app).folder_var()).str() == text;
    })) << tk.get_var(test::probe(*app).folder_var()).str();
  }
  bool logged(const std::string& line) {
    return test::wait_until(tk, [&] {
      const auto& entries = test::probe(*app).app_log().entries();
      return std::find(entries.begin(), entries.end(), line) != entries.end();
    });
  }
  bool dialog_seen() {
    return test::wait_until(
        tk, [&] { return dialogs->seen.size() == 1 && !tk.window_exists(".dialog1"); }, 30s);
  }
  std::string summary() { return test::probe(*app).summary_label().cget("-text").str(); }
  // With PELMORA_SCREENSHOTS set to a folder (scripts/screenshots sets it),
  // writes the main window with its frame, and what lies over it, as `name`.
  void screenshot(const std::string& name) {
    const char* folder = std::getenv("PELMORA_SCREENSHOTS");
    if (!folder || !*folder) return;
    const tk::Window root = test::probe(*app).root();
    test::run({"import", "-window", "root", "-crop",
               std::to_string(root.width() + 2) + "x" + std::to_string(root.height() + 21) + "+" +
                   std::to_string(root.rootx() - 1) + "+" + std::to_string(root.rooty() - 20),
               (fs::path(folder) / name).string()});
  }

  static inline test::PrivateDesktop* desk_ = nullptr;
  test::AppFolders folders;
  tk::Interp tk;
  std::unique_ptr<App> app;
  std::unique_ptr<test::Dialogs> dialogs;
};

TEST_F(AppWindow, DownloadWithAnEmptyFieldAsksForALinkAndPutsTheFocusInTheField) {
  start();
  // The user is elsewhere in the window: in the folder field.
  click(test::probe(*app).folder_entry());
  ASSERT_TRUE(test::wait_until(tk, [&] { return focus() == test::probe(*app).folder_entry().path(); }));
  click(test::probe(*app).download_button());
  ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).notice_label().mapped(); }));
  EXPECT_EQ(test::probe(*app).notice_label().cget("-text").str(), "Вставьте ссылку на видео.");
  EXPECT_TRUE(test::wait_until(tk, [&] { return focus() == test::probe(*app).url_text().path(); }))
      << focus();
  // Typing goes on in the field, and the first change hides the notice.
  test::xdotool({"type", "--delay", "5", "x"});
  EXPECT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).url_input().get() == "x"; }));
  EXPECT_TRUE(test::wait_until(tk, [&] { return !test::probe(*app).notice_label().mapped(); }));
}

// The notice line comes and goes under the link field; the rest of the
// window stays where it was.
TEST_F(AppWindow, TheNoticeLineMovesNothingElse) {
  start();
  const tk::Window options(tk, ".main.input.options"), list_area(tk, ".main.list_area");
  const auto places = [&] {
    return std::vector<int>{options.rooty(), list_area.rooty(), list_area.height()};
  };
  const std::vector<int> before = places();
  click(test::probe(*app).download_button());
  ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).notice_label().mapped(); }));
  test::settle(tk);
  EXPECT_EQ(places(), before);
  // The notice fits in its line.
  EXPECT_LE(test::probe(*app).notice_label().rooty() + test::probe(*app).notice_label().height(),
            options.rooty());
  // Typing hides it; still nothing moves.
  test::xdotool({"type", "--delay", "5", "x"});
  ASSERT_TRUE(test::wait_until(tk, [&] { return !test::probe(*app).notice_label().mapped(); }));
  test::settle(tk);
  EXPECT_EQ(places(), before);
}

// The drop-down list of a combo box, opened with a click: its items are
// written where the field writes its text, away from the border.
TEST_F(AppWindow, TheDropDownListsItemsStandWhereTheFieldsTextDoes) {
  start();
  for (const char* box : {".main.input.options.quality", ".main.input.options.container"}) {
    SCOPED_TRACE(box);
    const tk::Window field(tk, box), list(tk, std::string(box) + ".popdown.f.l");
    click(field);
    ASSERT_TRUE(test::wait_until(tk, [&] { return tk.window_exists(list.path()) && list.mapped(); }));
    test::settle(tk);
    const auto x_of = [](const tk::Obj& bbox) { return static_cast<int>(bbox.to_list().at(0).to_int()); };
    const int field_text = field.rootx() + x_of(field.call("bbox", 0));
    const int item_text = list.rootx() + x_of(list.call("bbox", 0));
    EXPECT_NEAR(item_text, field_text, 1);
    // The first item stands as far below the list's top as from its left.
    const auto y_of = [](const tk::Obj& bbox) { return static_cast<int>(bbox.to_list().at(1).to_int()); };
    EXPECT_GE(y_of(list.call("bbox", 0)), x_of(list.call("bbox", 0)) - 1);
    test::xdotool({"key", "Escape"});
    ASSERT_TRUE(test::wait_until(tk, [&] { return !list.mapped(); }));
  }
}

// Where the window manager put the window is its business again at the next
// start: only a position the user chose is saved, and then the one the window
// really has.
TEST_F(AppWindow, TheWindowsPositionIsSavedOnlyOnceTheUserMovedIt) {
  start();
  const tk::Window root = test::probe(*app).root();
  const tk::Window playlist(tk, ".main.input.options.playlist");
  const auto saved = [&] { return parse_geometry(load_settings(folders.settings()).geometry); };
  click(playlist);
  ASSERT_TRUE(test::wait_until(tk, [&] { return load_settings(folders.settings()).options.playlist; }));
  std::optional<WindowGeometry> g = saved();
  ASSERT_TRUE(g);
  EXPECT_FALSE(g->x) << load_settings(folders.settings()).geometry;
  EXPECT_EQ(g->width, root.width());

  // The user drags the window by its title bar.
  const int x0 = root.rootx(), y0 = root.rooty();
  test::xdotool({"mousemove", std::to_string(x0 + 200), std::to_string(y0 - 10), "mousedown", "1"});
  test::xdotool({"mousemove", std::to_string(x0 + 150), std::to_string(y0 - 5)});
  test::xdotool({"mousemove", std::to_string(x0 + 110), std::to_string(y0 + 20), "mouseup", "1"});
  ASSERT_TRUE(test::wait_until(tk, [&] { return root.rootx() < x0 && root.rooty() > y0; }))
      << root.rootx() << "," << root.rooty();
  test::settle(tk);
  click(playlist);
  ASSERT_TRUE(test::wait_until(tk, [&] { return !load_settings(folders.settings()).options.playlist; }));
  g = saved();
  ASSERT_TRUE(g && g->x) << load_settings(folders.settings()).geometry;
  // A window given that geometry stands exactly where this one does.
  const tk::Window next = root.create("toplevel", "next");
  next.wm_geometry(load_settings(folders.settings()).geometry);
  ASSERT_TRUE(test::wait_until(tk, [&] { return next.mapped() && next.rootx() == root.rootx(); }))
      << next.rootx() << " " << root.rootx();
  EXPECT_EQ(next.rooty(), root.rooty());
  next.destroy();
}

// The user makes the window as small as the window manager lets it be (Alt
// and the right button drag a corner with openbox): every control is whole
// and inside the window.
TEST_F(AppWindow, AtTheSmallestSizeEveryControlIsWholeAndInTheWindow) {
  start();
  const tk::Window root = test::probe(*app).root();
  const int x = root.rootx(), y = root.rooty();
  test::xdotool({"mousemove", std::to_string(x + root.width() - 30), std::to_string(y + root.height() - 30),
                 "keydown", "alt", "mousedown", "3"});
  for (const int step : {100, 200, 400, 700})
    test::xdotool({"mousemove", std::to_string(x + root.width() - 30 - step),
                   std::to_string(y + root.height() - 30 - step)});
  test::xdotool({"mouseup", "3", "keyup", "alt"});
  const tk::Obj minsize = tk.call("wm", "minsize", ".");
  const int min_width = static_cast<int>(minsize.to_list().at(0).to_int());
  const int min_height = static_cast<int>(minsize.to_list().at(1).to_int());
  ASSERT_TRUE(test::wait_until(tk, [&] { return root.width() == min_width && root.height() == min_height; }))
      << root.width() << "x" << root.height();
  test::settle(tk);
  if (const char* folder = std::getenv("PELMORA_SCREENSHOTS"); folder && *folder)
    test::run({"import", "-window", "root", "-crop",
               std::to_string(root.width() + 2) + "x" + std::to_string(root.height() + 21) + "+" +
                   std::to_string(root.rootx() - 1) + "+" + std::to_string(root.rooty() - 20),
               (fs::path(folder) / "smallest-window.png").string()});

  std::vector<std::string> controls;
  for (const char* row : {".main.input.links", ".main.input.options", ".main.input.folder"})
    for (const tk::Obj& child : tk.call("winfo", "children", row).to_list()) controls.push_back(child.str());
  controls.push_back(".main.list_header");
  controls.push_back(".main.footer");
  const int right = root.rootx() + root.width(), bottom = root.rooty() + root.height();
  for (const std::string& path : controls) {
    const tk::Window w(tk, path);
    // The notice line and the bar of copied links are shown only when they
    // have something to say.
    if (path.ends_with(".notice") || path.ends_with(".copied")) continue;
    SCOPED_TRACE(path);
    EXPECT_TRUE(w.mapped());
    EXPECT_GE(w.width(), w.reqwidth());
    EXPECT_LE(w.rootx() + w.width(), right);
    EXPECT_LE(w.rooty() + w.height(), bottom);
  }
  const tk::Window subtitles(tk, ".main.input.options.subtitles");
  EXPECT_EQ(subtitles.cget("-text").str(), "Субтитры");
  EXPECT_EQ(subtitles.width(), subtitles.reqwidth());
}

// A desktop portal of its own on a session bus of its own: its FileChooser
// writes down what OpenFile was asked, then answers with the folder it was
// given (or, with "cancel", that the user cancelled).
constexpr char PORTAL[] = R"(import os, sys, urllib.parse
import dbus, dbus.service, dbus.mainloop.glib, dbus.lowlevel
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
record, ready, answer = sys.argv[1], sys.argv[2], sys.argv[3]
bus = dbus.SessionBus()
class Portal(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}", out_signature="o",
                         sender_keyword="sender")
    def OpenFile(self, parent, title, options, sender):
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"),
                                                                  options["handle_token"])
        with open(record, "w") as f:
            f.write("parent=%s\ntitle=%s\ndirectory=%d\n" % (parent, title, bool(options.get("directory"))))
        with open(record + ".start", "wb") as f:
            f.write(bytes(options.get("current_folder", [])))
        def respond():
            signal = dbus.lowlevel.SignalMessage(path, "org.freedesktop.portal.Request", "Response")
            if answer == "cancel":
                signal.append(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"), signature="ua{sv}")
            else:
                uri = "file://" + urllib.parse.quote(answer)
                signal.append(dbus.UInt32(0), dbus.Dictionary({"uris": dbus.Array([uri], signature="s")},
                              signature="sv"), signature="ua{sv}")
            bus.send_message(signal)
            return False
        GLib.timeout_add(100, respond)
        return dbus.ObjectPath(path)
name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
Portal(bus, "/org/freedesktop/portal/desktop")
with open(ready + ".tmp", "w") as f:
    f.write(os.environ["DBUS_SESSION_BUS_ADDRESS"])
os.rename(ready + ".tmp", ready)
GLib.MainLoop().run()
)";

class PrivatePortal : public test::BusService {
 public:
  explicit PrivatePortal(const std::string& answer) : BusService(PORTAL, answer) {}
};

// "Обзор…" with a desktop portal: its chooser is asked for a folder, starting
// in the current download folder, and the folder it answers is taken.
TEST_F(AppWindow, BrowseAsksTheDesktopPortalStartingInTheCurrentFolder) {
  const fs::path chosen = folders.dir / "Выбранная папка";
  fs::create_directories(chosen);
  const PrivatePortal portal(chosen.string());
  start();
  fs::create_directories(folders.downloads());
  // Tk's own chooser must not come: should it, it is cancelled (it holds
  // the event loop while open) and written down.
  bool tk_chooser = false;
  tk::Timer guard;
  std::function<void()> look = [&] {
    const std::string w = ".__tk_choosedir";
    if (tk.window_exists(w) && tk.call("winfo", "viewable", w).to_bool()) {
      tk_chooser = true;
      tk.call(w + ".contents.f2.cancel", "invoke");
      return;
    }
    guard = tk.after(20ms, look);
  };
  guard = tk.after(20ms, look);
  click(tk::Window(tk, ".main.input.folder.browse"));
  const bool taken = test::wait_until(
      tk, [&] { return tk_chooser || tk.get_var(test::probe(*app).folder_var()).str() == chosen.string(); },
      20s);
  tk.cancel(guard);
  EXPECT_FALSE(tk_chooser);
  ASSERT_TRUE(taken) << tk.get_var(test::probe(*app).folder_var()).str();
  ASSERT_EQ(tk.get_var(test::probe(*app).folder_var()).str(), chosen.string());
  EXPECT_EQ(load_settings(folders.settings()).options.folder, chosen.string());
  const std::string call = test::read_file(portal.record());
  EXPECT_THAT(call, HasSubstr("title=Папка для загрузок\n"));
  EXPECT_THAT(call, HasSubstr("directory=1\n"));
  EXPECT_THAT(call, HasSubstr("parent=x11:"));
  EXPECT_EQ(test::read_file(fs::path(portal.record().string() + ".start")),
            folders.downloads().string() + std::string(1, '\0'));
}

// Without a portal, Tk's chooser: in Russian, in the program's colours,
// starting in the current download folder; a folder typed there is taken.
TEST_F(AppWindow, WithoutAPortalBrowseOpensARussianDarkChooserAtTheCurrentFolder) {
  const test::TempDir runtime;
  const test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt),
      runtime_env("XDG_RUNTIME_DIR", runtime.path().string());
  // Typed with xdotool: names in Latin letters.
  const fs::path other = folders.dir / "other", parent = folders.dir / "dl";
  fs::create_directories(other);
  fs::create_directories(parent);
  for (const char* sub : {"Видео", "Музыка", "Сериалы"}) fs::create_directories(parent / sub);
  start();
  type_folder((parent / "new").string());  // not made yet: the chooser starts at its parent
  struct Seen {
    std::string title, entry, ok, cancel, label, hidden, canvas;
  } seen;
  bool answered = false;
  // The chooser holds the event loop while it is open: a timer looks at it.
  std::function<void()> look = [&] {
    const std::string w = ".__tk_choosedir";
    if (!tk.window_exists(w) || !tk.call("winfo", "viewable", w).to_bool()) {
      tk.after(20ms, look);
      return;
    }
    seen.title = tk.call("wm", "title", w).str();
    seen.entry = tk.call(w + ".contents.f2.ent", "get").str();
    seen.ok = tk.call(w + ".contents.f2.ok", "cget", "-text").str();
    seen.cancel = tk.call(w + ".contents.f2.cancel", "cget", "-text").str();
    seen.label = tk.call(w + ".contents.f2.lab", "cget", "-text").str();
    seen.hidden = tk.call(w + ".contents.f2.hidden", "cget", "-text").str();
    seen.canvas = tk.call(w + ".contents.icons.cHull.canvas", "cget", "-background").str();
    test::settle(tk);
    if (const char* folder = std::getenv("PELMORA_SCREENSHOTS"); folder && *folder)
      test::run({"import", "-window", "root", (fs::path(folder) / "folder-chooser.png").string()});

    const tk::Window entry(tk, w + ".contents.f2.ent");
    test::xdotool({"mousemove", std::to_string(entry.rootx() + entry.width() / 2),
                   std::to_string(entry.rooty() + entry.height() / 2), "click", "--repeat", "3", "--delay",
                   "80", "1"});
    test::xdotool({"type", "--delay", "5", other.string()});
    test::xdotool({"key", "Return"});
    test::xdotool({"key", "Return"});
    answered = true;
  };
  tk.after(20ms, look);
  click(tk::Window(tk, ".main.input.folder.browse"));
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return answered && tk.get_var(test::probe(*app).folder_var()).str() == other.string(); },
      30s))
      << tk.get_var(test::probe(*app).folder_var()).str();
  EXPECT_EQ(seen.title, "Папка для загрузок");
  EXPECT_EQ(seen.entry, parent.string());
  EXPECT_EQ(seen.ok, "ОК");
  EXPECT_EQ(seen.cancel, "Отмена");
  EXPECT_EQ(seen.label, "Папка:");
  EXPECT_EQ(seen.hidden, "Показывать скрытые папки");
  EXPECT_EQ(seen.canvas, std::string(SURFACE_2));
  EXPECT_EQ(load_settings(folders.settings()).options.folder, other.string());
}

TEST_F(AppWindow, AStoppedDownloadIsCountedInTheSummary) {
  LocalServer server(ServerConfig{.root = test::app_media(), .rate = 8000});
  start(/*parallel=*/1);
  test::add_links(*app, server.url("/big.mp4") + "\n" + server.url("/big2.mp4"));
  ASSERT_TRUE(test::wait_until(tk, [&] { return summary() == "Загружается 1 · В очереди 1"; }));
  // The queued one is stopped with its card's button.
  Job& queued = *test::job_of(*app, 2);
  ASSERT_TRUE(queued.card);
  click(queued.card->primary_button);
  ASSERT_TRUE(test::wait_until(tk, [&] { return queued.state == STOPPED; }));
  EXPECT_TRUE(test::wait_until(tk, [&] { return summary() == "Загружается 1 · Остановлено 1"; }))
      << summary();
}

// A folder that cannot be made is said in Russian; the system's own text
// goes to the program log.
TEST_F(AppWindow, AFolderThatCannotBeMadeIsSaidInRussian) {
  start();
  const fs::path file = folders.dir / "file";
  test::write_file(file, "a file where the folder should be");
  const std::string folder = (file / "downloads").string();
  type_folder(folder);
  test::put_links(*app, "https://example.com/v");
  click(test::probe(*app).download_button());
  ASSERT_TRUE(dialog_seen());
  EXPECT_EQ(dialogs->seen[0].message,
            "Не удалось создать папку загрузок:\nНа месте папки лежит файл.\n\n" + folder);
  dialogs->seen.clear();
  EXPECT_TRUE(logged("Не удалось создать папку загрузок «" + folder +
                     "»: " + std::make_error_code(std::errc::not_a_directory).message()));
  EXPECT_TRUE(test::probe(*app).jobs().empty());
}

// A file or folder that the desktop has no program for: the real xdg-open,
// with no handler anywhere, gives up after a while; the window says so.
TEST_F(AppWindow, OpeningWithNoProgramForItIsSaidInRussian) {
  const test::TempDir xdg;
  fs::create_directories(xdg / "config");
  fs::create_directories(xdg / "data");
  fs::create_directories(xdg / "dirs");
  const test::ScopedEnv config("XDG_CONFIG_HOME", (xdg / "config").string()),
      data("XDG_DATA_HOME", (xdg / "data").string()), dirs("XDG_DATA_DIRS", (xdg / "dirs").string()),
      desktop("XDG_CURRENT_DESKTOP", std::nullopt), browser("BROWSER", std::nullopt),
      bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  start();
  const fs::path file = folders.downloads() / "clip.mp4";
  test::write_file(file, "video");
  ASSERT_TRUE(
      test::probe(*app).queue().add_job("https://example.com/v", test::probe(*app).settings().options));
  Job& job = *test::job_of(*app, 1);
  job.state = std::string(DONE);
  job.progress.files.push_back(platform::to_utf8(file));
  test::probe(*app).queue().refresh_row(job);
  test::settle(tk);

  // ▶ opens the file. (The message is pictured before it is answered.)
  dialogs->press = [this](const tk::Window& button) {
    screenshot("open-failure.png");
    button.call("invoke");
  };
  click(job.card->primary_button);
  ASSERT_TRUE(dialog_seen());
  dialogs->press = [](const tk::Window& button) { button.call("invoke"); };
  EXPECT_EQ(dialogs->seen[0].message,
            "Не удалось открыть файл:\nНет программы, которая открывает такие файлы.");
  dialogs->seen.clear();
  EXPECT_TRUE(logged("Не удалось открыть файл: xdg-open «" + file.string() + "» завершился с кодом 3"));

  // "Открыть" opens the download folder.
  click(tk::Window(tk, ".main.input.folder.open"));
  ASSERT_TRUE(dialog_seen());
  EXPECT_EQ(dialogs->seen[0].message,
            "Не удалось открыть папку:\nНет программы, которая открывает такие файлы.");
  dialogs->seen.clear();
}

// A download that yt-dlp refuses, sent with Return: the card gives the hint.
TEST_F(AppWindow, ATruncatedLinkGetsAHint) {
  start();
  click(test::probe(*app).url_text());
  const std::string link = "https://www.youtube.com/watch?v=abc";
  test::xdotool({"type", "--delay", "5", link});
  ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).url_input().get() == link; }));
  test::xdotool({"key", "Return"});
  ASSERT_TRUE(test::wait_until(tk, [&] { return test::job_of(*app, 1) != nullptr; }));
  const Job& job = *test::job_of(*app, 1);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return job.state == FAILED; }, 120s));
  EXPECT_EQ(test::status_of(job), "Ссылка обрезана: скопируйте её целиком и добавьте снова.");
}

// yt-dlp's update without a network: the last line says why in Russian.
TEST_F(AppWindow, AnUpdateWithoutNetworkSaysWhyInRussian) {
#ifdef _WIN32
  const std::string ytdlp_name = "yt-dlp.exe", standin = "ytdlp_update_standin.exe";
#else
  const std::string ytdlp_name = "yt-dlp", standin = "ytdlp_update_standin";
#endif
  const fs::path bin = folders.dir / "bin";
  fs::create_directories(bin);
  fs::copy_file(test::build_dir() / "tests" / standin, bin / ytdlp_name);
  test::write_file(bin / "standin-update", "offline");
  start(2, bin);
  ASSERT_TRUE(test::wait_for_engine_check(tk, *app));
  click(test::probe(*app).update_button());
  ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).updating(); }));
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return !test::probe(*app).updating(); }, 60s));
  const auto& log = test::probe(*app).app_log().entries();
  ASSERT_GE(log.size(), 2u);
  EXPECT_THAT(log[log.size() - 2], HasSubstr("Name or service not known"));
  EXPECT_EQ(log.back(),
            "Обновление не удалось (код 100). Сервер не найден: проверьте подключение к интернету, прокси и "
            "ссылку.");
}

// A leading "~" is the home folder; once the field is left, it shows the
// folder really used, and the download goes there.
TEST_F(AppWindow, ATildeInTheFolderFieldIsTheHomeFolderAndTheFieldShowsIt) {
  LocalServer server(ServerConfig{.root = test::app_media()});
  const fs::path home = folders.dir / "home";
  fs::create_directories(home);
  const test::ScopedEnv home_env("HOME", home.string());
  start();
  type_folder("  ~/video/../dl/ ");
  test::xdotool({"key", "Tab"});
  const std::string used = (home / "dl").string();
  EXPECT_TRUE(test::wait_until(tk, [&] { return tk.get_var(test::probe(*app).folder_var()).str() == used; }))
      << tk.get_var(test::probe(*app).folder_var()).str();
  EXPECT_EQ(load_settings(folders.settings()).options.folder, used);

  test::put_links(*app, server.url("/clip.mp4"));
  click(test::probe(*app).download_button());
  ASSERT_TRUE(test::wait_until(tk, [&] { return test::job_of(*app, 1) != nullptr; }));
  const Job& job = *test::job_of(*app, 1);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return job.state == DONE || job.state == FAILED; }, 120s));
  EXPECT_EQ(job.state, DONE) << test::status_of(job);
  EXPECT_TRUE(fs::is_regular_file(home / "dl" / "clip [clip].mp4"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "~"));
}

// Clipboards of every size another program may hold, as xclip serves them:
// at once up to its largest request, in pieces (INCR) beyond. "Вставить"
// takes the links out of each.
TEST_F(AppWindow, LargeClipboardsArePasted) {
  start();
  for (const std::size_t size : {std::size_t{500'000}, std::size_t{1'000'000}, std::size_t{16'000'000}}) {
    SCOPED_TRACE(size);
    std::string data = "https://first.example/a слова\n";
    while (data.size() < size) data += "просто текст без ссылок, строка за строкой; ";
    data += "\nhttps://last.example/z";
    test::put_links(*app, "");
    test::XclipOwner owner(data);
    test::settle(tk);
    click(test::probe(*app).paste_button());
    EXPECT_TRUE(test::wait_until(
        tk,
        [&] {
          return !test::probe(*app).url_input().get().empty() || test::probe(*app).notice_label().mapped();
        },
        30s));
    EXPECT_EQ(test::probe(*app).url_input().get(), "https://first.example/a\nhttps://last.example/z")
        << test::probe(*app).notice_label().cget("-text").str();
  }
}

// The program log tells what a user would look for: the start, the tools,
// each job's way, the folder and the settings saved. The panel, opened with
// its button, shows it.
TEST_F(AppWindow, TheProgramLogTellsTheStartTheToolsTheJobsAndTheSettings) {
  LocalServer server(ServerConfig{.root = test::app_media()});
  start();
  ASSERT_TRUE(test::wait_for_engine_check(tk, *app));
  const Tools& tools = test::probe(*app).tools();
  ASSERT_TRUE(tools.ytdlp);
  EXPECT_TRUE(logged("Запуск Pelmora. Настройки: " + folders.settings().string() +
                     ". Папка загрузок: " + folders.downloads().string()));
  EXPECT_TRUE(logged("Найден yt-dlp: " + *tools.ytdlp));
  if (tools.ffmpeg) {
    EXPECT_TRUE(logged("Найден ffmpeg: " + *tools.ffmpeg));
  }
  const auto& entries = test::probe(*app).app_log().entries();
  // The version once, though the check reports it twice.
  EXPECT_EQ(
      std::ranges::count_if(entries, [](const std::string& e) { return e.starts_with("Версия yt-dlp: 20"); }),
      1);

  // The folder, typed and left.
  const std::string folder = (folders.dir / "other").string();
  type_folder(folder);
  test::xdotool({"key", "Tab"});
  EXPECT_TRUE(logged("Папка загрузок: " + folder));
  EXPECT_TRUE(logged("Настройки сохранены: " + folders.settings().string()));

  // A download that ends well and one that fails, sent with Return.
  click(test::probe(*app).url_text());
  const std::string good = server.url("/clip.mp4"), bad = "https://www.youtube.com/watch?v=abc";
  test::xdotool({"type", "--delay", "5", good + " " + bad});
  ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).url_input().get() == good + " " + bad; }));
  test::xdotool({"key", "Return"});
  ASSERT_TRUE(test::wait_until(tk, [&] { return test::job_of(*app, 2) != nullptr; }));
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return test::job_of(*app, 1)->state == DONE && test::job_of(*app, 2)->state == FAILED; },
      120s));
  EXPECT_TRUE(logged("Загрузка job1 добавлена: " + good));
  EXPECT_TRUE(logged("Загрузка job2 добавлена: " + bad));
  EXPECT_TRUE(logged("Загрузка job1 началась."));
  EXPECT_TRUE(logged("Загрузка job1 завершена, файлов: 1."));
  EXPECT_TRUE(logged("Загрузка job2 не удалась: Ссылка обрезана: скопируйте её целиком и добавьте снова."));

  // The panel shows the program's log.
  click(tk::Window(tk, ".main.header.log"));
  ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).log_text().mapped(); }));
  const std::string shown = test::probe(*app).log_text().call("get", "1.0", "end").str();
  EXPECT_THAT(shown, HasSubstr("Найден yt-dlp: " + *tools.ytdlp));
  EXPECT_THAT(shown, HasSubstr("Загрузка job1 завершена, файлов: 1."));
  test::settle(tk);
  screenshot("program-log.png");
}

}  // namespace
}  // namespace pelmora
