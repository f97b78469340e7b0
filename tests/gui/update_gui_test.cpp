// The footer's tool status line and yt-dlp's self-update, on the App with
// the real Tk: a stand-in yt-dlp (ytdlp_update_standin.cpp) that updates itself the
// way yt-dlp does and then succeeds, hangs or fails, and a local release
// server. After every update the yt-dlp in place must still run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/app_test_support.h"
#include "theme/theme.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LocalServer;
using test::ServerConfig;
using test::ServerRoute;
using testing::HasSubstr;

#ifdef _WIN32
constexpr const char* kYtdlpName = "yt-dlp.exe";
constexpr const char* kStandIn = "ytdlp_update_standin.exe";
#else
constexpr const char* kYtdlpName = "yt-dlp";
constexpr const char* kStandIn = "ytdlp_update_standin";
#endif

constexpr const char* kOldVersion = "2025.01.01";
constexpr const char* kNewVersion = "2099.01.01";
const std::string kGitHubMessage =
    "GitHub долго не отвечает, обновление отменено. Прежняя версия на месте. Нажмите кнопку ещё раз или "
    "укажите "
    "прокси в настройках.";

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

class Update : public testing::Test {
 protected:
  // The stand-in as the tools' yt-dlp, in a bin folder of this test, doing
  // `mode` when asked to update itself.
  void start(const std::string& mode, const std::string& release_api = "http://127.0.0.1:9",
             bool with_ytdlp = true) {
    fs::create_directories(bin());
    if (with_ytdlp) {
      fs::copy_file(test::build_dir() / "tests" / kStandIn, ytdlp());
      test::write_file(bin() / "standin-update", mode);
    }
    folders.write_settings(1);
    AppPaths paths = folders.paths(bin());
    paths.release_api = release_api;
    app = std::make_unique<App>(tk, paths);
    // Only an updater that hangs should meet the limit; the others get room
    // for a slow machine (10,000 lines through Wine's pipes take seconds).
    test::probe(*app).update_timeout() = mode == "hang" ? 3s : 60s;
    test::probe(*app).update_exit_grace() = 1500ms;
    dialogs = std::make_unique<test::Dialogs>(tk);
  }
  void TearDown() override {
    if (app) {
      test::stop_all_jobs(*app);
      if (test::probe(*app).update_task()) {
        test::probe(*app).update_task()->stop();
        test::probe(*app).update_task()->wait(10s);
      }
    }
    if (dialogs)
      for (const auto& f : dialogs->failures) ADD_FAILURE() << f;
    dialogs.reset();
    app.reset();
  }

  fs::path bin() const { return folders.dir / "bin"; }
  fs::path ytdlp() const { return bin() / kYtdlpName; }
  fs::path old_copy() const { return bin() / (std::string(kYtdlpName) + ".old"); }

  // What the yt-dlp in place answers to --version; empty when it does not
  // run.
  std::string version_in_place() {
    std::string out;
    if (test::run({ytdlp().string(), "--version"}, &out) != 0) return "";
    return trimmed(out);
  }
  std::vector<std::string> app_log() const {
    return {test::probe(*app).app_log().entries().begin(), test::probe(*app).app_log().entries().end()};
  }
  std::string status() const { return test::probe(*app).engine_label().cget("-text").str(); }
  std::string status_color() const { return test::probe(*app).engine_label().cget("-foreground").str(); }
  bool button_disabled() const {
    return test::probe(*app).update_button().call("instate", "disabled").to_bool();
  }
  std::string base_tail() const {
    return std::string(" · ffmpeg: ") + (test::probe(*app).tools().ffmpeg ? "есть" : "нет") + " · JS: " +
           (test::probe(*app).tools().js_runtime ? test::probe(*app).tools().js_runtime->name : "нет");
  }
  // Waits, pumping events, until both "engine" events of the check started
  // at construction are handled.
  bool wait_for_check(std::chrono::seconds limit = 20s) {
    return test::wait_until(
        tk, [&] { return test::probe(*app).engine_events() >= 2; }, limit);
  }

  test::AppFolders folders;
  tk::Interp tk;
  std::unique_ptr<App> app;
  std::unique_ptr<test::Dialogs> dialogs;
};

struct UpdateCase {
  const char* mode;
  std::string closing;  // the application log's last line
  const char* version;  // what --version of the file in place says afterwards
};

class UpdateOutcome : public Update, public testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateOutcome, EndsWithItsMessageAndAWorkingYtdlp) {
  const UpdateCase& c = GetParam();
  start(c.mode);
  ASSERT_TRUE(wait_for_check());
  ASSERT_FALSE(button_disabled());
  test::probe(*app).update_button().call("invoke");
  EXPECT_TRUE(test::probe(*app).updating());
  EXPECT_TRUE(button_disabled());
  EXPECT_EQ(status(), "Обновление yt-dlp…");
  EXPECT_TRUE(test::probe(*app).log_visible());
  const auto began = std::chrono::steady_clock::now();
  // No case outlasts its limit by more than the stop's grace.
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return !test::probe(*app).updating(); }, test::probe(*app).update_timeout() + 30s))
      << c.mode;
  EXPECT_LT(std::chrono::steady_clock::now() - began, test::probe(*app).update_timeout() + 15s) << c.mode;

  const std::vector<std::string> log = app_log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), c.closing) << c.mode;
  // (Only the last LOG_LIMIT lines are kept, so a flood pushes the first out.)
  if (log.size() < LOG_LIMIT) {
    EXPECT_TRUE(test::in_order(
        log, {"Обновление yt-dlp: " + test::probe(*app).tools().ytdlp.value_or("?"), c.closing}));
  }
  EXPECT_EQ(std::count(log.begin(), log.end(), c.closing), 1) << c.mode;
  EXPECT_FALSE(fs::exists(old_copy())) << c.mode;
  EXPECT_EQ(version_in_place(), c.version) << c.mode;
  // The version is asked again and the button comes back.
  EXPECT_FALSE(button_disabled());
  EXPECT_TRUE(test::wait_until(
      tk, [&] { return status() == "yt-dlp " + std::string(c.version) + base_tail(); }, 20s))
      << status();
}

INSTANTIATE_TEST_SUITE_P(
    Stand_in, UpdateOutcome,
    testing::Values(
        UpdateCase{"success", "Обновление завершено.", kNewVersion},
        UpdateCase{"success-hang", "Обновление завершено.", kNewVersion},
        UpdateCase{"success-twice", "Обновление завершено.", kNewVersion},
        UpdateCase{"silent-zero", "yt-dlp не сообщил об обновлении, прежняя версия возвращена на место.",
                   kOldVersion},
        UpdateCase{"up-to-date", "yt-dlp не сообщил об обновлении. Его ответ указан выше.", kOldVersion},
        UpdateCase{"hang", kGitHubMessage, kOldVersion},
        UpdateCase{"fail", "Обновление не удалось (код 1). Причина указана выше.", kOldVersion},
        UpdateCase{"killed", "Обновление не удалось (код 137). Причина указана выше.", kOldVersion},
        UpdateCase{"flood", "Обновление завершено.", kNewVersion},
        UpdateCase{"bytes", "Обновление завершено.", kNewVersion}),
    [](const testing::TestParamInfo<UpdateCase>& info) {
      std::string name = info.param.mode;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST_F(Update, OutputThatIsNotUtf8OrEndlessIsLoggedBoundedAndReadable) {
  start("flood");
  ASSERT_TRUE(wait_for_check());
  test::probe(*app).update_button().call("invoke");
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return !test::probe(*app).updating(); }, 90s));
  EXPECT_EQ(test::probe(*app).app_log().size(), LOG_LIMIT);
  EXPECT_EQ(app_log().back(), "Обновление завершено.");
  const long lines = std::stol(test::probe(*app).log_text().call("index", "end-1c").str()) - 1;
  EXPECT_LE(lines, static_cast<long>(LOG_LIMIT));
}

TEST_F(Update, BytesThatAreNotUtf8ArriveAsReplacementCharacters) {
  start("bytes");
  ASSERT_TRUE(wait_for_check());
  test::probe(*app).update_button().call("invoke");
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return !test::probe(*app).updating(); }, 30s));
  const std::vector<std::string> log = app_log();
  const auto line =
      std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("bytes "); });
  ASSERT_NE(line, log.end());
  EXPECT_THAT(*line, HasSubstr("\xEF\xBF\xBD"));
  EXPECT_THAT(test::probe(*app).log_text().call("get", "1.0", "end").str(), HasSubstr(*line));
}

// The status line against a local release server: the version first reads
// "…", then the installed one; only a release that reads as a newer version
// is announced, and whatever else the server says is never shown.
struct ReleaseCase {
  const char* name;
  ServerRoute route;
  bool announced;
};

ServerRoute json_route(const std::string& body) {
  return ServerRoute{.body = body, .content_type = "application/json"};
}

class StatusLine : public Update, public testing::WithParamInterface<ReleaseCase> {};

TEST_P(StatusLine, AnnouncesOnlyANewerRelease) {
  const ReleaseCase& c = GetParam();
  LocalServer server(ServerConfig{.routes = {{"/api/repos/yt-dlp/yt-dlp/releases/latest", c.route}}});
  test::write_file(bin() / "standin-version-gate", "");
  start("success", server.url("/api"));
  // The version is not known yet: the stand-in answers once it may.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(test::pump_once(tk, *app));
  EXPECT_EQ(status(), "yt-dlp …" + base_tail());
  test::write_file(bin() / "version-open", "");
  ASSERT_TRUE(wait_for_check());
  const std::string base = "yt-dlp " + std::string(kOldVersion) + base_tail();
  if (c.announced) {
    EXPECT_EQ(status(), "Доступна новая версия yt-dlp: 2099.12.31 · " + base);
    EXPECT_EQ(status_color(), ACCENT);
    EXPECT_EQ(test::probe(*app).update_button().cget("-style").str(), "Notice.TButton");
  } else {
    EXPECT_EQ(status(), base);
    EXPECT_EQ(status_color(), TEXT_3);
    EXPECT_EQ(test::probe(*app).update_button().cget("-style").str(), "TButton");
  }
  EXPECT_FALSE(button_disabled());
}

INSTANTIATE_TEST_SUITE_P(
    Releases, StatusLine,
    testing::Values(ReleaseCase{"newer", json_route(R"({"tag_name": "2099.12.31"})"), true},
                    ReleaseCase{"equal", json_route(R"({"tag_name": "2025.01.01"})"), false},
                    ReleaseCase{"older", json_route(R"({"tag_name": "2024.12.31"})"), false},
                    ReleaseCase{"server_error",
                                ServerRoute{.status = 500, .body = R"({"tag_name": "2099.12.31"})"}, false},
                    ReleaseCase{"html",
                                ServerRoute{.body = "<html><body>2099.12.31</body></html>",
                                            .content_type = "text/html"},
                                false},
                    ReleaseCase{"number", json_route(R"({"tag_name": 2099.1231})"), false},
                    ReleaseCase{"empty", json_route(R"({"tag_name": ""})"), false},
                    ReleaseCase{"path", json_route(R"({"tag_name": "../../x"})"), false},
                    ReleaseCase{"script", json_route(R"({"tag_name": "[exec touch x] 2099"})"), false}),
    [](const testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

TEST_F(Update, AReleaseServerThatNeverAnswersAnnouncesNothing) {
  LocalServer server(
      ServerConfig{.routes = {{"/stall/repos/yt-dlp/yt-dlp/releases/latest", {.stall = true}}}});
  start("success", server.url("/stall"));
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return test::probe(*app).engine_events() >= 1; }, 20s));
  const std::string base = "yt-dlp " + std::string(kOldVersion) + base_tail();
  EXPECT_EQ(status(), base);
  // The query gives up after its 10 s.
  ASSERT_TRUE(wait_for_check(30s));
  EXPECT_EQ(status(), base);
  EXPECT_EQ(test::probe(*app).update_button().cget("-style").str(), "TButton");
}

TEST_F(Update, WithoutYtdlpTheLineSaysSoAndOffersToInstallIt) {
  start("success", "http://127.0.0.1:9", /*with_ytdlp=*/false);
  ASSERT_FALSE(test::probe(*app).tools().ytdlp)
      << "a yt-dlp on the search path: " << *test::probe(*app).tools().ytdlp;
  EXPECT_TRUE(button_disabled());
  ASSERT_TRUE(wait_for_check());
  // The check does not turn a missing yt-dlp into one that does not answer.
  EXPECT_EQ(status(), "yt-dlp: нет" + base_tail());
  test::probe(*app).engine().show_engine_info(std::nullopt, std::nullopt);
  EXPECT_EQ(status(), "yt-dlp: нет" + base_tail());
  EXPECT_TRUE(button_disabled());
  // Only one of the two buttons is placed in the footer.
  EXPECT_EQ(tk.call("grid", "info", test::probe(*app).update_button().path()).str(), "");
  EXPECT_EQ(test::probe(*app).install_button().cget("-text").str(), "Установить yt-dlp");
  EXPECT_NE(tk.call("grid", "info", test::probe(*app).install_button().path()).str(), "");
  EXPECT_THAT(app_log(), testing::Contains("Не найден yt-dlp: без него загрузка невозможна."));
}

TEST_F(Update, PressedDuringADownloadItAsksToWaitAndStartsNothing) {
  start("success");
  test::write_file(bin() / "standin-download", "hang");
  test::add_links(*app, "http://127.0.0.1:9/clip.mp4");
  ASSERT_TRUE(test::wait_until(tk, [&] { return test::job_of(*app, 1)->state == RUNNING; }));
  test::probe(*app).update_button().call("invoke");
  ASSERT_EQ(dialogs->seen.size(), 1u);
  EXPECT_EQ(dialogs->seen[0].message, "Дождитесь окончания загрузок или остановите их.");
  EXPECT_EQ(dialogs->seen[0].title, "Pelmora");
  EXPECT_FALSE(test::probe(*app).updating());
  EXPECT_FALSE(test::probe(*app).update_task());
  EXPECT_FALSE(fs::exists(old_copy()));
  EXPECT_EQ(version_in_place(), kOldVersion);
}

TEST_F(Update, LinksAddedDuringAnUpdateWaitForItsEnd) {
  start("gate");
  ASSERT_TRUE(wait_for_check());
  test::probe(*app).update_button().call("invoke");
  ASSERT_TRUE(test::probe(*app).updating());
  test::add_links(*app, "http://127.0.0.1:9/a.mp4 http://127.0.0.1:9/b.mp4");
  ASSERT_EQ(test::probe(*app).jobs().size(), 2u);
  // Several ticks of the pump go by and nothing starts.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(test::pump_once(tk, *app));
  EXPECT_EQ(test::job_of(*app, 1)->state, QUEUED);
  EXPECT_EQ(test::job_of(*app, 2)->state, QUEUED);
  test::write_file(bin() / "gate", "");
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return !test::probe(*app).updating(); }, 20s));
  // The downloads run (and the stand-in ends them at once) after the update.
  EXPECT_TRUE(test::wait_until(
      tk, [&] { return test::job_of(*app, 1)->state == DONE && test::job_of(*app, 2)->state == DONE; }, 20s));
  EXPECT_EQ(version_in_place(), kNewVersion);
}

TEST_F(Update, ClosingDuringAnUpdateStopsItAndPutsThePreviousYtdlpBack) {
  start("hang");
  test::probe(*app).update_timeout() = 600s;
  // The start's version check runs the same file; on Windows, a reader of
  // the file keeps the updater from moving it aside.
  ASSERT_TRUE(wait_for_check());
  test::probe(*app).update_button().call("invoke");
  // The stand-in has moved itself aside and left a broken copy in place.
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return fs::exists(old_copy()); }, 20s));
  const std::shared_ptr<platform::ProcessTask> task = test::probe(*app).update_task();
  test::probe(*app).on_close();
  EXPECT_TRUE(dialogs->seen.empty());
  bool closed = true;
  try {
    closed = !tk.window_exists(".");
  } catch (const tk::TclError&) {
    // The application is gone with its main window.
  }
  EXPECT_TRUE(closed);
  EXPECT_TRUE(task->stopped());
  EXPECT_FALSE(fs::exists(old_copy()));
  EXPECT_EQ(version_in_place(), kOldVersion);
}

}  // namespace
}  // namespace pelmora
