// The App under real input on a private display with a window manager: a
// link typed and sent with Return, the close request with downloads
// running, and a fault in a button handler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/app_test_support.h"
#include "support/desktop.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LocalServer;
using test::ServerConfig;
using testing::ElementsAre;
using testing::HasSubstr;

class AppInput : public testing::Test {
 protected:
  // One display for the program: Tk keeps its connection to it.
  static void SetUpTestSuite() { desk_ = new test::PrivateDesktop(/*window_manager=*/true); }
  static void TearDownTestSuite() {
    delete desk_;
    desk_ = nullptr;
  }

  void start(int parallel = 2, const std::string& geometry = "") {
    folders.write_settings(parallel, geometry);
    app = std::make_unique<App>(tk, folders.paths());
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

  // Moves the pointer to the middle of `w` and clicks there.
  void click(const tk::Window& w) {
    test::xdotool({"mousemove", std::to_string(w.rootx() + w.width() / 2),
                   std::to_string(w.rooty() + w.height() / 2), "click", "1"});
  }
  bool closed() {
    try {
      return !tk.window_exists(".");
    } catch (const tk::TclError&) {
      return true;  // the application has been destroyed
    }
  }

  static inline test::PrivateDesktop* desk_ = nullptr;
  test::AppFolders folders;
  tk::Interp tk;
  std::unique_ptr<App> app;
  std::unique_ptr<test::Dialogs> dialogs;
};

TEST_F(AppInput, ALinkTypedAndSentWithReturnIsDownloaded) {
  // Slow enough that the download spans many ticks of the pump.
  LocalServer server(ServerConfig{.root = test::app_media(), .rate = 10000});
  start();
  click(test::probe(*app).url_text());
  ASSERT_TRUE(
      test::wait_until(tk, [&] { return tk.call("focus").str() == test::probe(*app).url_text().path(); }));
  const std::string link = server.url("/clip.mp4");
  test::xdotool({"type", "--delay", "5", link});
  ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).url_input().get() == link; }));
  test::xdotool({"key", "Return"});
  ASSERT_TRUE(test::wait_until(tk, [&] { return !test::probe(*app).jobs().empty(); }));
  // Return sent the link and left no line break behind.
  EXPECT_EQ(test::probe(*app).url_input().get(), "");

  const Job& job = *test::job_of(*app, 1);
  std::vector<std::string> trail;
  ASSERT_TRUE(test::wait_until(
      tk,
      [&] {
        const std::string status = test::status_of(job);
        if (trail.empty() || trail.back() != status) trail.push_back(status);
        return job.state == DONE || job.state == FAILED;
      },
      120s));
  EXPECT_EQ(trail.front(), "Получение данных…");
  EXPECT_TRUE(test::in_order(trail, {"Получение данных…", "Загрузка", "Готово"}))
      << testing::PrintToString(trail);
  EXPECT_EQ(trail.back(), "Готово");
  EXPECT_TRUE(fs::is_regular_file(folders.downloads() / "clip [clip].mp4"));
  ASSERT_TRUE(job.temp_dir);
  EXPECT_FALSE(fs::exists(*job.temp_dir));
  EXPECT_FALSE(fs::exists(folders.downloads() / ".pelmora-tmp"));
}

// The window is first drawn with input methods off; they are on again once
// it shows, and the link field that has the focus takes typed text.
TEST_F(AppInput, InputMethodsAreOnAgainOnceTheWindowShows) {
  if (!tk.call("tk", "useinputmethods").to_bool()) GTEST_SKIP() << "this display offers no input method";
  start();
  EXPECT_TRUE(tk.call("tk", "useinputmethods").to_bool());
  ASSERT_TRUE(
      test::wait_until(tk, [&] { return tk.call("focus").str() == test::probe(*app).url_text().path(); }));
  test::xdotool({"type", "--delay", "5", "abc"});
  EXPECT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).url_input().get() == "abc"; }));
}

TEST_F(AppInput, ClosingWithTwoDownloadsAsksAndStopsThemAndTheNextStartRestoresTheWindow) {
  LocalServer server(ServerConfig{.root = test::app_media(), .rate = 8000});
  start(2, "1000x700+40+30");
  test::add_links(*app, server.url("/big.mp4") + "\n" + server.url("/big2.mp4"));
  ASSERT_TRUE(test::job_of(*app, 1) && test::job_of(*app, 2));
  Job& one = *test::job_of(*app, 1);
  Job& two = *test::job_of(*app, 2);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return one.progress.fraction && two.progress.fraction; }, 120s));

  // The buttons are clicked as a user would.
  dialogs->press = [this](const tk::Window& button) { click(button); };
  dialogs->answers = {2, 1};
  const std::string question =
      "Идёт загрузок: 2. Прервать и выйти?\n\nЧтобы продолжить позже, добавьте те же ссылки с теми же "
      "настройками.";

  // "Остаться" changes nothing.
  ASSERT_EQ(test::wmctrl({"-c", "Pelmora"}), 0);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return dialogs->seen.size() == 1; }, 30s));
  EXPECT_EQ(dialogs->seen[0].title, "Pelmora");
  EXPECT_EQ(dialogs->seen[0].message, question);
  EXPECT_THAT(dialogs->seen[0].buttons, ElementsAre("Прервать и выйти", "Остаться"));
  ASSERT_TRUE(test::wait_until(tk, [&] { return !tk.window_exists(".dialog1"); }));
  EXPECT_FALSE(closed());
  EXPECT_EQ(one.state, RUNNING);
  EXPECT_EQ(two.state, RUNNING);
  EXPECT_EQ(test::count_ytdlp(test::descendants()), 2);
  const double before = *one.progress.fraction;
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return *one.progress.fraction > before; }, 60s));

  // Confirming stops both, saves the window's place and ends the window.
  const std::string geometry = test::probe(*app).root().wm_geometry();
  const std::string temp_one = *one.temp_dir, temp_two = *two.temp_dir;
  ASSERT_EQ(test::wmctrl({"-c", "Pelmora"}), 0);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return closed(); }, 30s));
  ASSERT_EQ(dialogs->seen.size(), 2u);
  EXPECT_EQ(dialogs->seen[1].message, question);
  dialogs->seen.clear();
  for (const test::ProcessInfo& p : test::descendants())
    EXPECT_FALSE(p.is_ytdlp() || p.is_ffmpeg()) << p.argv[0];
  EXPECT_EQ(load_settings(folders.settings()).geometry, geometry);
  // The pieces stay for a later resume.
  EXPECT_FALSE(test::files_under(temp_one).empty());
  EXPECT_FALSE(test::files_under(temp_two).empty());

  // The next start puts the window where it was. The first program left no
  // timer behind: the second one's event loop would run it.
  dialogs.reset();
  app.reset();
  EXPECT_EQ(tk.call("after", "info").str(), "");
  tk::Interp next_tk;
  App next(next_tk, folders.paths());
  ASSERT_TRUE(test::wait_until(next_tk, [&] { return test::probe(next).root().mapped(); }));
  test::settle(next_tk);
  EXPECT_EQ(test::probe(next).root().wm_geometry(), geometry);
  EXPECT_EQ(test::probe(next).settings().geometry, geometry);
}

TEST_F(AppInput, AFaultInAButtonHandlerIsRecordedAndShownAndTheWindowGoesOn) {
  start();
  // The folder chooser fails as a broken toolkit library would.
  tk.call("proc", "::tk_chooseDirectory", "args", "error {chooser broken [exec touch x]}");
  dialogs->press = [](const tk::Window&) { test::xdotool({"key", "Return"}); };
  click(tk::Window(tk, ".main.input.folder.browse"));
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return dialogs->seen.size() == 1; }, 30s));
  ASSERT_TRUE(test::wait_until(tk, [&] { return !tk.window_exists(".dialog1"); }));

  const std::string path = folders.crash_log().string();
  EXPECT_EQ(dialogs->seen[0].message,
            "Внутренняя ошибка: chooser broken [exec touch x]\n\nПодробности в файле:\n" + path);
  dialogs->seen.clear();
  const std::string crash = test::read_file(folders.crash_log());
  EXPECT_THAT(crash, HasSubstr("chooser broken [exec touch x]"));
  EXPECT_THAT(crash, HasSubstr("\r\n"));
  ASSERT_FALSE(test::probe(*app).app_log().empty());
  EXPECT_THAT(test::probe(*app).app_log().entries().back(), HasSubstr("chooser broken [exec touch x]"));
  EXPECT_FALSE(fs::exists("x"));

  // The window goes on: "Скачать" with an empty field says what is missing.
  click(test::probe(*app).download_button());
  ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).notice_label().mapped(); }));
  EXPECT_EQ(test::probe(*app).notice_label().cget("-text").str(), "Вставьте ссылку на видео.");
}

}  // namespace
}  // namespace pelmora
