// The fix buttons of failed cards and the watchdog, under real input on a
// private display with a window manager. A stand-in yt-dlp
// (ytdlp_update_standin.cpp) prints yt-dlp's own error lines, as its source
// words them, and writes down the arguments of every run, so that a retry and
// what it was given can be seen; the update fix runs the stand-in's
// self-update.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/error_hints.h"
#include "engine/temp_dirs.h"
#include "gui/app_test_support.h"
#include "gui/settings_dialog.h"
#include "platform/run_capture.h"
#include "support/desktop.h"
#include "support/scoped_env.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;

const std::string kNoFormat =
    "ERROR: [generic] clip: Requested format is not available. Use --list-formats for a list of available "
    "formats";

class AppFixes : public testing::Test {
 protected:
  static void SetUpTestSuite() { desk_ = new test::PrivateDesktop(/*window_manager=*/true); }
  static void TearDownTestSuite() {
    delete desk_;
    desk_ = nullptr;
  }

  void TearDown() override {
    if (!chooser_.id.empty()) tk.cancel(chooser_);
    if (app) test::stop_all_jobs(*app);
    if (app && test::probe(*app).update_task()) {
      test::probe(*app).update_task()->stop();
      test::probe(*app).update_task()->wait(10s);
    }
    if (dialogs)
      for (const auto& f : dialogs->failures) ADD_FAILURE() << f;
    dialogs.reset();
    app.reset();
  }

  // The App with the stand-in as its yt-dlp, which prints `lines` (in
  // `mode`, see the stand-in) for every download; one download at a time.
  void start(const std::string& lines, const std::string& mode = "lines") {
    fs::create_directories(bin());
    fs::copy_file(test::build_dir() / "tests" / "ytdlp_update_standin", bin() / "yt-dlp");
    test::write_file(bin() / "standin-download", mode);
    test::write_file(bin() / "standin-lines", lines);
    folders.write_settings(1);
    fs::create_directories(folders.downloads());
    app = std::make_unique<App>(tk, folders.paths(bin()));
    dialogs = std::make_unique<test::Dialogs>(tk);
    ASSERT_TRUE(test::wait_until(tk, [&] { return test::probe(*app).root().mapped(); }));
    test::settle(tk);
  }
  fs::path bin() const { return folders.dir / "bin"; }
  // The arguments of every download the stand-in ran, one line each. A
  // line the stand-in is still writing (its arguments are longer than one
  // write) is not counted until its end is there.
  std::vector<std::string> runs() const {
    std::vector<std::string> out;
    if (!fs::exists(bin() / "standin-runs")) return out;
    const std::string text = test::read_file(bin() / "standin-runs");
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      out.push_back(text.substr(at, end - at));
    return out;
  }

  // Adds one link and waits until its job has failed and shows `label` as
  // its first fix.
  Job& failed_with_fix(const std::string& label, const std::string& state = std::string(FAILED)) {
    test::add_links(*app, "https://example.com/watch?v=clip");
    Job* job = test::job_of(*app, 1);
    EXPECT_TRUE(job);
    EXPECT_TRUE(test::wait_until(
        tk, [&] { return job->state == state && job->card && fix_shown(*job, 0) == label; }, 30s))
        << job->state << " " << job->hint;
    return *job;
  }
  // The text of the job's fix button `index` while it is on screen.
  std::string fix_shown(const Job& job, int index) {
    if (!job.card) return "";
    const tk::Window& button = job.card->fix_buttons[static_cast<std::size_t>(index)];
    return button.mapped() ? button.cget("-text").str() : "";
  }
  void click(const tk::Window& w) {
    test::settle(tk);
    test::xdotool({"mousemove", std::to_string(w.rootx() + w.width() / 2),
                   std::to_string(w.rooty() + w.height() / 2), "click", "1"});
  }
  void click_fix(const Job& job, int index = 0) {
    ASSERT_TRUE(job.card);
    click(job.card->fix_buttons[static_cast<std::size_t>(index)]);
  }
  // Answers the next of Tk's own choosers (`path`) as a user would: once it
  // shows with the focus in it, types `text` over what its entry holds and
  // presses Return, `returns` times in all. The chooser is modal and runs
  // the event loop inside the click that opened it, so a timer does it.
  void answer_chooser(const std::string& path, const std::string& text, int returns) {
    chooser_ = tk.after(100ms, [this, path, text, returns] {
      const std::string focus = tk.call("focus").str();
      const bool shown = tk.window_exists(path) && tk.call("winfo", "viewable", path).to_bool() &&
                         focus.starts_with(path) && tk.call("winfo", "class", focus).str().ends_with("Entry");
      if (!shown && chooser_returns_ == 0) return answer_chooser(path, text, returns);
      if (!shown) return;  // answered and gone
      if (chooser_returns_ == 0) {
        test::xdotool({"key", "--clearmodifiers", "End", "shift+Home", "BackSpace"});
        test::xdotool({"type", "--delay", "5", text});
      }
      if (chooser_returns_ < returns) {
        test::xdotool({"key", "Return"});
        ++chooser_returns_;
      }
      answer_chooser(path, text, returns);
    });
  }
  bool runs_reach(std::size_t n, std::chrono::milliseconds limit = 30s) {
    return test::wait_until(
        tk, [&] { return runs().size() >= n; }, limit);
  }

  static test::PrivateDesktop* desk_;
  tk::Interp tk;
  test::AppFolders folders;
  std::unique_ptr<App> app;
  std::unique_ptr<test::Dialogs> dialogs;
  tk::Timer chooser_;
  int chooser_returns_ = 0;
};
test::PrivateDesktop* AppFixes::desk_ = nullptr;

TEST_F(AppFixes, NoNetworkRetries) {
  start(
      "[generic] Extracting URL: https://example.com/watch?v=clip\n"
      "ERROR: [generic] clip: Unable to download webpage: <urlopen error [Errno -3] Temporary failure in "
      "name resolution> (caused by TransportError(\"<urlopen error [Errno -3] Temporary failure in name "
      "resolution>\"))");
  Job& job = failed_with_fix("Повторить");
  EXPECT_EQ(job.fix, HintFix::retry);
  // The temporary folder is kept: the retry continues from it.
  const std::string temp = *job.temp_dir;
  test::write_file(bin() / "standin-succeed", "");
  click_fix(job);
  ASSERT_TRUE(runs_reach(2));
  EXPECT_THAT(runs()[1], HasSubstr("temp:" + temp));
  EXPECT_TRUE(test::wait_until(
      tk, [&] { return job.state == DONE; }, 20s));
  EXPECT_EQ(test::probe(*app).jobs().size(), 1u);
}

TEST_F(AppFixes, SignInOpensTheCookiesSettingsAndRetriesAfterSave) {
  start(
      "ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm you’re not a bot. Use --cookies-from-browser or "
      "--cookies for the authentication. See  "
      "https://github.com/yt-dlp/yt-dlp/wiki/FAQ#how-do-i-pass-cookies-to-yt-dlp  for how to manually pass "
      "cookies");
  Job& job = failed_with_fix("Настроить cookies");
  click_fix(job);
  ASSERT_TRUE(test::wait_until(
      tk,
      [&] { return test::probe(*app).settings_dialog() && test::probe(*app).settings_dialog()->is_open(); },
      10s));
  auto dialog = test::probe(*test::probe(*app).settings_dialog());
  // The cookies row has the focus.
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return tk.call("focus").str() == dialog.browser_box().path(); }, 10s));
  tk.set_var(dialog.browser_var(), "Chrome");
  EXPECT_EQ(runs().size(), 1u);
  click(dialog.save_button());
  ASSERT_TRUE(runs_reach(2));
  EXPECT_THAT(runs()[1], HasSubstr("--cookies-from-browser chrome"));
  EXPECT_EQ(test::probe(*app).settings().options.cookies_browser, "chrome");
  EXPECT_EQ(load_settings(folders.settings()).options.cookies_browser, "chrome");
}

TEST_F(AppFixes, UnreadableChromeCookiesTakeFirefoxWhenItHasAProfile) {
  test::TempDir home;
  test::write_file(home / ".mozilla" / "firefox" / "abcd1234.default-release" / "cookies.sqlite", "");
  test::ScopedEnv home_env("HOME", home.path().string());
  test::ScopedEnv xdg_env("XDG_CONFIG_HOME", (home / ".config").string());
  start(
      "ERROR: Could not copy Chrome cookie database. See  https://github.com/yt-dlp/yt-dlp/issues/7271  "
      "for more info");
  Job& job = failed_with_fix("Взять из Firefox");
  click_fix(job);
  ASSERT_TRUE(runs_reach(2));
  EXPECT_THAT(runs()[1], HasSubstr("--cookies-from-browser firefox"));
  EXPECT_EQ(load_settings(folders.settings()).options.cookies_browser, "firefox");
}

TEST_F(AppFixes, UnreadableCookiesWithoutFirefoxTakeAFile) {
  test::TempDir home;
  test::ScopedEnv home_env("HOME", home.path().string());
  test::ScopedEnv xdg_env("XDG_CONFIG_HOME", (home / ".config").string());
  const fs::path cookies = home / "cookies.txt";
  test::write_file(cookies, "# Netscape HTTP Cookie File\n");
  start(
      "ERROR: Failed to decrypt with DPAPI. See  https://github.com/yt-dlp/yt-dlp/issues/10927  for more "
      "info");
  Job& job = failed_with_fix("Выбрать файл cookies");
  answer_chooser(".__tk_filedialog", cookies.string(), 1);
  click_fix(job);
  ASSERT_TRUE(runs_reach(2));
  EXPECT_THAT(runs()[1], HasSubstr("--cookies " + cookies.string()));
  const Settings saved = load_settings(folders.settings());
  EXPECT_EQ(saved.options.cookies_file, cookies.string());
  EXPECT_EQ(saved.options.cookies_browser, "");
}

TEST_F(AppFixes, AFormatThatIsGoneUpdatesYtdlpThenRetries) {
  start(kNoFormat);
  Job& job = failed_with_fix("Обновить yt-dlp");
  click_fix(job);
  // The stand-in replaced itself with its newer copy, which runs the retry.
  ASSERT_TRUE(runs_reach(2, 60s));
  const auto& log = test::probe(*app).app_log().entries();
  EXPECT_TRUE(std::find(log.begin(), log.end(), "Обновление завершено.") != log.end());
  EXPECT_TRUE(std::find(job.log.entries().begin(), job.log.entries().end(), "yt-dlp обновлён: повтор.") !=
              job.log.entries().end());
  // The retry is the updated copy's run: the stand-in put its new version in.
  std::string version;
  test::run({(bin() / "yt-dlp").string(), "--version"}, &version);
  EXPECT_EQ(version, "2099.01.01\n");
}

TEST_F(AppFixes, AMissingJavaScriptRuntimeShowsTheInstallCommandToCopy) {
  start(
      "WARNING: [youtube] No supported JavaScript runtime could be found. Only deno is enabled by default; "
      "to use another runtime add  --js-runtimes RUNTIME[:PATH]  to your command/config. YouTube extraction "
      "without a JS runtime has been deprecated, and some formats may be missing. See  "
      "https://github.com/yt-dlp/yt-dlp/wiki/EJS  for details on installing one\n" +
      kNoFormat);
  Job& job = failed_with_fix("Как установить");
  EXPECT_EQ(job.hint, JS_RUNTIME_HINT);
  // The dialog's first button, pressed by a real click.
  dialogs->answers = {1};
  dialogs->press = [this](const tk::Window& button) { click(button); };
  click_fix(job);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return !dialogs->seen.empty() && !tk.window_exists(".dialog1"); }, 20s));
  EXPECT_THAT(dialogs->seen[0].message, HasSubstr(std::string(JS_RUNTIME_INSTALL)));
  EXPECT_EQ(dialogs->seen[0].buttons, (std::vector<std::string>{"Копировать команду", "Закрыть"}));
  // xclip asks this program, whose event loop must run meanwhile.
  auto out = std::async(std::launch::async, [] {
    return platform::run_capture({test::require_tool("xclip").string(), "-o", "-selection", "clipboard"},
                                 10s);
  });
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return out.wait_for(0s) == std::future_status::ready; }, 15s));
  const auto copied = out.get();
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->out, JS_RUNTIME_INSTALL);
  dialogs->seen.clear();
}

TEST_F(AppFixes, AFolderThatCannotBeWrittenMovesTheJobWithItsPartialData) {
  start(
      "[generic] Extracting URL: https://example.com/watch?v=clip\n"
      "ERROR: unable to open for writing: [Errno 13] Permission denied: '/srv/media/clip.mp4.part'");
  Job& job = failed_with_fix("Выбрать папку");
  // What an earlier run downloaded into the temporary folder.
  test::write_file(fs::path(*job.temp_dir) / "clip.mp4.part", "partial");
  // xdotool types Latin letters in the display's plain layout.
  const fs::path other = folders.dir / "other folder";
  fs::create_directories(other);
  answer_chooser(".__tk_choosedir", other.string(), 2);
  click_fix(job);
  ASSERT_TRUE(runs_reach(2));
  EXPECT_EQ(job.options.folder, other.string());
  EXPECT_THAT(runs()[1], HasSubstr("home:" + other.string()));
  EXPECT_EQ(*job.temp_dir, job_temp_dir(job.url, job.options));
  EXPECT_EQ(test::read_file(fs::path(*job.temp_dir) / "clip.mp4.part"), "partial");
}

// The watchdog: a run that prints nothing says so and offers a restart, which
// stops it and starts it again in the same temporary folder; a silent
// post-processing step waits longer before it offers one. The limits are
// shortened here (a minute and ten minutes in the program); the texts for
// them are the presentation's, tested with the real figures there.
TEST_F(AppFixes, ASilentRunSaysSoAndRestarts) {
  start("[generic] Extracting URL: https://example.com/watch?v=clip", "lines-hang");
  test::probe(*app).silent_after() = 2s;
  test::add_links(*app, "https://example.com/watch?v=clip");
  Job& job = *test::job_of(*app, 1);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return test::status_of(job).starts_with("Нет ответа 0:0"); }, 20s))
      << test::status_of(job);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return fix_shown(job, 0) == "Перезапустить"; }, 10s));
  EXPECT_EQ(job.state, RUNNING);
  click_fix(job);
  ASSERT_TRUE(runs_reach(2));
  EXPECT_THAT(runs()[1], HasSubstr("temp:" + *job.temp_dir));
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return job.state == RUNNING && job.task && !job.stop_requested(); }, 20s));
  EXPECT_EQ(test::probe(*app).jobs().size(), 1u);
}

TEST_F(AppFixes, SilentPostProcessingWaitsLongerForARestart) {
  start("[Merger] Merging formats into \"/nowhere/clip.mp4\"", "lines-hang");
  test::probe(*app).silent_after() = 1s;
  test::probe(*app).processing_stalled_after() = 5s;
  test::add_links(*app, "https://example.com/watch?v=clip");
  Job& job = *test::job_of(*app, 1);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return test::status_of(job).starts_with("Обработка… 0:0"); }, 20s))
      << test::status_of(job);
  EXPECT_EQ(fix_shown(job, 0), "");
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return fix_shown(job, 0) == "Перезапустить"; }, 20s));
  EXPECT_GE(job.silent_seconds.value_or(0), 5);
  EXPECT_EQ(job.state, RUNNING);
}

}  // namespace
}  // namespace pelmora
