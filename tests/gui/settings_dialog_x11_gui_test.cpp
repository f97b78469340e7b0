// The settings window under real input on a private display with a window
// manager: typed values, the checks in their order, saving, Escape, the
// parallel limit raised with jobs waiting, and the cookies-file chooser.
#include "gui/settings_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "gui/app_test_support.h"
#include "support/desktop.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Drives the settings window with xdotool clicks and keystrokes on one desktop shared by the
// suite, while each test has its own folders, interpreter and App. A test calls start() first,
// then open(), and works on the returned probe through retype(), choose() and save(). xdotool only
// sends input, and Tk handles it when its events are pumped, so these helpers act and then wait
// for a visible result before the next step. TearDown() stops the jobs and turns each dialog
// recorded during the test into a failure.
class SettingsInput : public testing::Test {
 protected:
  // Runs before the first fixture is constructed, so the display is there when the `tk` member
  // connects to it.
  static void SetUpTestSuite() { desk_ = new test::PrivateDesktop(/*window_manager=*/true); }
  static void TearDownTestSuite() {
    delete desk_;
    desk_ = nullptr;
  }

  // The App with `settings` stored, the stand-in yt-dlp in its bin folder
  // (its downloads hang until stopped).
  void start(Settings settings) {
    fs::create_directories(bin());
    fs::copy_file(test::build_dir() / "tests" / "ytdlp_update_standin", bin() / "yt-dlp");
    test::write_file(bin() / "standin-download", "hang");
    // Overrides whatever folder the caller set, which keeps downloads inside this test's own
    // directory.
    settings.options.folder = folders.downloads().string();
    save_settings(settings, folders.settings());
    app = std::make_unique<App>(tk, folders.paths(bin()));
    dialogs = std::make_unique<test::Dialogs>(tk);
    // Clicks are aimed at screen coordinates, which mean nothing until the main window is mapped.
    // A failed ASSERT leaves only start(); the test body still goes on.
    ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).root().mapped(); }));
    test::settle(tk);
  }
  void TearDown() override {
    if (app) test::stop_all_jobs(*app);
    if (dialogs)
      for (const auto& d : dialogs->seen) ADD_FAILURE() << "unexpected dialog: " << d.message;
    dialogs.reset();
    app.reset();
  }
  fs::path bin() const { return folders.dir / "bin"; }

  // Aims at the widget's centre in screen coordinates: with rootx 100 and width 80 the pointer
  // goes to x = 140. The click is still unhandled when this returns.
  void click(const tk::Window& w) {
    test::xdotool({"mousemove", std::to_string(w.rootx() + w.width() / 2),
                   std::to_string(w.rooty() + w.height() / 2), "click", "1"});
  }
  // Opens the settings window with a click on the header's button.
  test::AppProbe::Dialog open() {
    click(tk::Window(tk, ".main.header.settings"));
    // The order of the conditions matters: the dialog pointer is tested before it is used. Being
    // open is not enough for a click, so the window must be viewable as well.
    EXPECT_TRUE(test::wait_until(tk, [&] {
      return test::probe(*app).settings_dialog() && test::probe(*app).settings_dialog()->is_open() &&
             tk.call("winfo", "viewable", test::probe(*test::probe(*app).settings_dialog()).window().path())
                 .to_bool();
    }));
    test::settle(tk);
    return test::probe(*test::probe(*app).settings_dialog());
  }
  bool dialog_open() {
    return test::probe(*app).settings_dialog() && test::probe(*app).settings_dialog()->is_open();
  }
  // Replaces the text of an entry by typing, as a user would.
  void retype(const tk::Window& entry, const std::string& text) {
    // Keys go to whichever widget has the focus, so typing waits until the entry has it.
    click(entry);
    EXPECT_TRUE(test::wait_until(tk, [&] { return tk.call("focus").str() == entry.path(); }));
    test::xdotool({"key", "End"});
    // Clears at most 60 characters, counted back from the end; on an emptied entry BackSpace does
    // nothing. A longer old text would leave a rest, and the comparison below would fail.
    test::xdotool({"key", "--repeat", "60", "--delay", "2", "BackSpace"});
    if (!text.empty()) test::xdotool({"type", "--delay", "5", text});
    EXPECT_TRUE(test::wait_until(tk, [&] { return entry.call("get").str() == text; }))
        << entry.call("get").str() << " for " << text;
  }
  // Opens a combo box's list with a click and clicks its entry `index`.
  void choose(const tk::Window& box, int index) {
    click(box);
    // The path of the listbox inside a ttk combobox's drop-down. Tk reports a width of 1 for a
    // window not laid out yet, hence the check for more than 1.
    const tk::Window list(tk, box.path() + ".popdown.f.l");
    ASSERT_TRUE(test::wait_until(tk, [&] {
      return list.exists() && tk.call("winfo", "viewable", list.path()).to_bool() && list.width() > 1;
    }));
    test::settle(tk);
    // A listbox answers x, y, width and height relative to itself, or nothing for an entry out of
    // view, which the size check catches. For 2 36 60 17 the click lands at 32, 44 from the list's
    // corner.
    const std::vector<tk::Obj> bbox = list.call("bbox", index).to_list();
    ASSERT_EQ(bbox.size(), 4u);
    test::xdotool({"mousemove", std::to_string(list.rootx() + bbox[0].to_int() + bbox[2].to_int() / 2),
                   std::to_string(list.rooty() + bbox[1].to_int() + bbox[3].to_int() / 2), "click", "1"});
  }
  std::string error_text() {
    return test::probe(*test::probe(*app).settings_dialog()).error_label().cget("-text").str();
  }
  // Clicks "Сохранить" and waits until the click has been handled.
  void save() {
    test::AppProbe::Dialog d = test::probe(*test::probe(*app).settings_dialog());
    const tk::Window error = d.error_label();
    // A marker that tells a new message from an old one: two refused saves in a row can give the
    // same text. A valid save closes the window instead, so that is tested first, before the label
    // is read.
    error.configure({{"-text", "(pending)"}});
    click(d.save_button());
    EXPECT_TRUE(
        test::wait_until(tk, [&] { return !dialog_open() || error.cget("-text").str() != "(pending)"; }));
  }

  static inline test::PrivateDesktop* desk_ = nullptr;
  test::AppFolders folders;
  tk::Interp tk;
  std::unique_ptr<App> app;
  std::unique_ptr<test::Dialogs> dialogs;
};

TEST_F(SettingsInput, ChecksInOrderStoreNothingUntilValidAndThenTheTrimmedTexts) {
  start(Settings{});
  const std::string stored = test::read_file(folders.settings());
  test::AppProbe::Dialog d = open();
  const fs::path cookies = folders.dir / "cookies.txt";
  test::write_file(cookies, "# Netscape HTTP Cookie File\n");

  // All three fields start out wrong, so each save can show which check comes first.
  retype(d.proxy_entry(), "127.0.0.1:1080");
  retype(d.limit_entry(), "abc");
  retype(d.file_entry(), (folders.dir / "missing.txt").string());
  const std::pair<std::string, std::string> steps[] = {
      {"proxy", "Адрес прокси должен выглядеть так: socks5://127.0.0.1:1080 или http://host:port"},
      {"limit", "Ограничение скорости должно быть положительным числом."},
      {"file", "Файл cookies не найден."},
  };
  // Each round corrects just the field that was reported, so the next save reaches the next check.
  // The file stays wrong after the last round.
  for (const auto& [field, message] : steps) {
    save();
    EXPECT_EQ(error_text(), message) << field;
    EXPECT_EQ(test::read_file(folders.settings()), stored) << field;
    if (field == "proxy") retype(d.proxy_entry(), "  socks5://127.0.0.1:1080  ");
    if (field == "limit") retype(d.limit_entry(), " 1,5 ");
  }
  // A folder is no cookies file either.
  retype(d.file_entry(), folders.dir.path().string());
  save();
  EXPECT_EQ(error_text(), "Файл cookies не найден.");
  retype(d.file_entry(), " " + cookies.string() + " ");
  save();
  ASSERT_FALSE(dialog_open());
  const Settings saved = load_settings(folders.settings());
  EXPECT_EQ(saved.options.proxy, "socks5://127.0.0.1:1080");
  EXPECT_EQ(saved.options.speed_limit_mb, "1,5");
  EXPECT_EQ(saved.options.cookies_file, cookies.string());
  EXPECT_EQ(test::probe(*app).settings().options.speed_limit_mb, "1,5");
}

TEST_F(SettingsInput, EscapeAfterChangingEverythingLeavesTheSettingsAsTheyWere) {
  Settings s;
  s.options.proxy = "http://proxy:3128";
  s.options.speed_limit_mb = "2";
  s.options.cookies_browser = "firefox";
  start(s);
  const std::string stored = test::read_file(folders.settings());
  const Settings before = test::probe(*app).settings();
  test::AppProbe::Dialog d = open();
  retype(d.proxy_entry(), "socks5://other:1");
  retype(d.limit_entry(), "7");
  retype(d.file_entry(), "/etc/hostname");
  choose(d.parallel_box(), 2);
  ASSERT_TRUE(test::wait_until(tk, [&] { return d.parallel_box().call("get").str() != "1"; }));
  test::xdotool({"key", "Escape"});
  ASSERT_TRUE(test::wait_until(tk, [&] { return !dialog_open(); }));
  EXPECT_EQ(test::read_file(folders.settings()), stored);
  EXPECT_EQ(test::probe(*app).settings(), before);
}

TEST_F(SettingsInput, RaisingTheLimitFromOneToThreeStartsTwoQueuedJobs) {
  Settings s;
  s.parallel = 1;
  start(s);
  // Each started download hangs and keeps its place, so with a limit of 1 the other three links
  // stay queued.
  test::add_links(*app,
                  "http://127.0.0.1:9/a.mp4 http://127.0.0.1:9/b.mp4 http://127.0.0.1:9/c.mp4 "
                  "http://127.0.0.1:9/d.mp4");
  ASSERT_TRUE(test::wait_until(tk, [&] { return test::job_of(*app, 1)->state == RUNNING; }));
  EXPECT_EQ(test::job_of(*app, 2)->state, QUEUED);
  test::AppProbe::Dialog d = open();
  // Entries count from 0, so index 2 is the value 3.
  choose(d.parallel_box(), 2);
  ASSERT_TRUE(test::wait_until(tk, [&] { return d.parallel_box().call("get").str() == "3"; }));
  save();
  ASSERT_FALSE(dialog_open());
  EXPECT_EQ(test::probe(*app).settings().parallel, 3);
  // One job was running and the limit is now 3, so two places open: jobs 2 and 3 take them and job
  // 4 waits. There is no further wait here, so they must have started by the time save() returns.
  EXPECT_EQ(test::job_of(*app, 2)->state, RUNNING);
  EXPECT_EQ(test::job_of(*app, 3)->state, RUNNING);
  EXPECT_EQ(test::job_of(*app, 4)->state, QUEUED);
  EXPECT_EQ(load_settings(folders.settings()).parallel, 3);
}

TEST_F(SettingsInput, TheFileChooserFillsTheEntry) {
  start(Settings{});
  const fs::path cookies = folders.dir / "cookies.txt";
  test::write_file(cookies, "# Netscape HTTP Cookie File\n");
  test::AppProbe::Dialog d = open();
  // The chooser holds the event loop while it is open: another thread types
  // into it, as a user would (it only runs xdotool).
  std::thread typist([path = cookies.string()] {
    // (Without a chooser to type into, Escape ends whatever dialog is up.)
    if (test::xdotool({"search", "--sync", "--name", "cookies", "windowactivate", "--sync", "%1"}) != 0) {
      test::xdotool({"key", "Escape"});
      return;
    }
    // The search blocks until a window with a matching name appears, so the thread may start
    // before the click that opens the chooser. It has its own copy of the path and touches no Tk
    // object, as an interpreter belongs to its thread.
    test::xdotool({"type", "--delay", "5", path});
    test::xdotool({"key", "Return"});
  });
  click(d.browse_button());
  // EXPECT and not ASSERT: returning early would destroy a thread not yet joined, which terminates
  // the program.
  EXPECT_TRUE(test::wait_until(
      tk, [&] { return tk.get_var(d.file_var()).str() == cookies.string(); }, 20s));
  typist.join();
  // Choosing a file fills the entry without saving or closing the settings.
  EXPECT_TRUE(dialog_open());
}

TEST_F(SettingsInput, AnUnknownStoredBrowserShowsNoBrowserAndSavesTheEmptyKey) {
  Settings s;
  s.options.cookies_browser = "netscape";
  start(s);
  test::AppProbe::Dialog d = open();
  EXPECT_EQ(d.browser_box().call("get").str(), "Не использовать");
  // Saved without touching the box: what it shows replaces the unknown name in the file.
  save();
  ASSERT_FALSE(dialog_open());
  EXPECT_EQ(load_settings(folders.settings()).options.cookies_browser, "");
}

}  // namespace
}  // namespace pelmora
