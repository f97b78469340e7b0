// Bad input and faults around the App: a yt-dlp that floods the window with
// output, download and data folders that cannot be made, and closing while a
// cover fetch hangs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/ytdlp_args.h"
#include "gui/app_test_support.h"
#include "gui/event_pump.h"
#include "support/poll.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LocalServer;
using test::ServerConfig;
using testing::StartsWith;

class AppFaults : public testing::Test {
 protected:
  void start(fs::path bin = test::build_dir() / "bin") {
    if (!fs::exists(folders.settings()) && !fs::exists(folders.data())) folders.write_settings();
    app = std::make_unique<App>(tk, folders.paths(std::move(bin)));
    dialogs = std::make_unique<test::Dialogs>(tk);
    ASSERT_TRUE(test::wait_for_engine_check(tk, *app));
  }
  void TearDown() override {
    if (app) test::stop_all_jobs(*app);
    if (dialogs) {
      for (const auto& d : dialogs->seen) ADD_FAILURE() << "unexpected dialog: " << d.message;
    }
    dialogs.reset();
    app.reset();
  }
  std::vector<std::string> app_log_lines_starting(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : test::probe(*app).app_log().entries())
      if (line.starts_with(prefix)) found.push_back(line);
    return found;
  }

  test::AppFolders folders;
  tk::Interp tk;
  std::unique_ptr<App> app;
  std::unique_ptr<test::Dialogs> dialogs;
};

// A stand-in for yt-dlp (a real run cannot be made to do this): 100,000
// numbered lines at once, three lines of a megabyte, and a line with bytes
// that are not UTF-8 among Cyrillic letters.
constexpr const char* kFlood = R"(#!/usr/bin/python3
import sys
out = sys.stdout.buffer
out.write(b"".join(b"line %d\n" % i for i in range(100000)))
for k in range(3):
    out.write(b"%d" % k + b"x" * 999999 + b"\n")
out.write(b"bad \xff\xfe end \xd0 \xd0\x9f\xd1\x80\xd0\xb8\n")
out.flush()
)";

TEST_F(AppFaults, AFloodOfOutputIsTakenInTicksOfAtMost5000AndNothingIsLost) {
  const fs::path bin = folders.dir / "bin";
  test::write_file(bin / "yt-dlp", kFlood, /*executable=*/true);
  start(bin);
  test::add_links(*app, "https://example.com/flood");
  const Job& job = *test::job_of(*app, 1);
  ASSERT_EQ(job.state, RUNNING);
  // The window takes nothing until more than a tick's lines wait: then the
  // output has come faster than the window takes it, however busy the
  // machine is.
  ASSERT_TRUE(test::poll_until(
      [&] { return test::probe(*app).events()->lines_waiting(job.iid) > EventPump::EVENTS_PER_TICK; }, 120s));

  // The pump handles lines in order and logs each: the number on the newest
  // line of the log tells how many have been handled. A tick is one event of
  // the loop, so every change seen is one tick's work.
  auto handled = [&]() -> long {
    const std::string& last = job.log.entries().back();
    return last.starts_with("line ") ? std::stol(last.substr(5)) + 1 : -1;
  };
  std::vector<long> per_tick;
  long seen = 0;
  ASSERT_TRUE(test::wait_until(
      tk,
      [&] {
        const long now = handled();
        if (now > seen) per_tick.push_back(now - seen);
        if (now > 0) seen = now;
        return job.state == DONE;
      },
      120s));
  ASSERT_FALSE(per_tick.empty());
  EXPECT_EQ(per_tick.front(), 5000);
  EXPECT_LE(*std::max_element(per_tick.begin(), per_tick.end()), 5000);
  EXPECT_EQ(seen, 100000);

  // The log keeps its last 2000 lines: the end of the numbered lines, the
  // first 4 KiB of each of the three long lines (its last three bytes the
  // ellipsis), and the bad bytes as U+FFFD alone.
  std::vector<std::string> expected;
  for (int i = 98004; i < 100000; ++i) expected.push_back("line " + std::to_string(i));
  for (int k = 0; k < 3; ++k) expected.push_back(std::to_string(k) + std::string(4092, 'x') + "\u2026");
  expected.push_back("bad \xEF\xBF\xBD\xEF\xBF\xBD end \xEF\xBF\xBD \xD0\x9F\xD1\x80\xD0\xB8");
  ASSERT_EQ(job.log.size(), 2000u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (job.log.entries()[i] != expected[i]) {
      ADD_FAILURE() << "log line " << i << " differs: " << job.log.entries()[i].substr(0, 80) << " ("
                    << job.log.entries()[i].size() << " bytes)";
      break;
    }
  }
  EXPECT_EQ(test::status_of(job), "Готово");
}

// A window taller than the 32767 pixels an X window may have makes the
// server refuse what Tk asks for it (BadAlloc). That is a fault like any
// other: in the crash log, the application log and the program's dialog, and
// the program and its queue go on.
TEST_F(AppFaults, AWindowTallerThanXAllowsIsReportedAndTheQueueGoesOn) {
  start();
  const tk::Window tall =
      test::probe(*app).root().create("ttk::frame", "tall", {{"-width", 10}, {"-height", 40000}});
  tk.call("place", tall.path(), "-x", 0, "-y", 0);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return !dialogs->seen.empty(); }, 60s))
      << "no fault was reported";
  tall.destroy();

  const std::string message = "BadAlloc (insufficient resources for operation) in X_CreatePixmap";
  EXPECT_EQ(dialogs->seen[0].message,
            "Внутренняя ошибка: " + message + "\n\nПодробности в файле:\n" + folders.crash_log().string());
  EXPECT_EQ(dialogs->seen.size(), 1u);
  const std::string crash_log = test::read_file(folders.crash_log());
  EXPECT_NE(crash_log.find("XError: " + message), std::string::npos) << crash_log;
  EXPECT_EQ(app_log_lines_starting("XError: " + message).size(), 1u);
  dialogs->seen.clear();

  // The program goes on: a link added now is a job with a card.
  test::add_links(*app, "https://example.com/after");
  EXPECT_EQ(test::probe(*app).jobs().size(), 1u);
  EXPECT_TRUE(test::job_of(*app, 1)->card);
  test::settle(tk);
  EXPECT_TRUE(test::probe(*app).window_alive());
}

TEST_F(AppFaults, ADownloadFolderThatCannotBeMadeIsReportedInTheUsersWords) {
  start();
  const fs::path file = folders.dir / "file";
  test::write_file(file, "a file where the folder should be");
  const std::string link = "https://example.com/v";
  for (const fs::path& folder : {file, file / "Загрузки"}) {
    SCOPED_TRACE(folder.string());
    std::error_code system;
    fs::create_directories(folder, system);
    ASSERT_TRUE(system);
    tk.set_var(test::probe(*app).folder_var(), folder.string());
    test::add_links(*app, link);
    ASSERT_EQ(dialogs->seen.size(), 1u);
    EXPECT_EQ(dialogs->seen[0].title, "Pelmora");
    EXPECT_EQ(dialogs->seen[0].message,
              "Не удалось создать папку загрузок:\nНа месте папки лежит файл.\n\n" + folder.string());
    // The system's own text is kept in the log.
    EXPECT_EQ(test::probe(*app).app_log().entries().back(),
              "Не удалось создать папку загрузок «" + folder.string() + "»: " + system.message());
    dialogs->seen.clear();
    EXPECT_TRUE(test::probe(*app).jobs().empty());
    EXPECT_EQ(test::probe(*app).url_input().get(), link);
  }
  // The chosen folder was saved all the same, before the check.
  EXPECT_EQ(load_settings(folders.settings()).options.folder, (file / "Загрузки").string());
}

// The first failed save of a run is also said in a message, once: the same
// failure comes back with every change.
TEST_F(AppFaults, SettingsThatCannotBeSavedAreSaidOnceAndTheProgramGoesOn) {
  // The data folder is missing at first (it is made by the first save), then
  // a file stands where it should be.
  start();
  fs::remove_all(folders.data());
  test::probe(*app).h264_check().call("invoke");
  EXPECT_TRUE(fs::is_regular_file(folders.settings()));
  EXPECT_TRUE(app_log_lines_starting("Не удалось сохранить настройки").empty());

  fs::remove_all(folders.data());
  test::write_file(folders.data(), "a file where the folder should be");
  test::probe(*app).h264_check().call("invoke");
  const auto lines = app_log_lines_starting("Не удалось сохранить настройки: ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_GT(lines[0].size(), std::string("Не удалось сохранить настройки: ").size());
  ASSERT_EQ(dialogs->seen.size(), 1u);
  EXPECT_EQ(dialogs->seen[0].message,
            lines[0] + "\n\nИзменения настроек не сохранятся, пока это не будет исправлено.");
  dialogs->seen.clear();

  // The program goes on: links are added and the window closes (logging the
  // failed save once more).
  test::probe(*app).updating() = true;
  test::add_links(*app, "https://example.com/v");
  EXPECT_EQ(test::probe(*app).jobs().size(), 1u);
  test::probe(*app).on_close();
  EXPECT_EQ(app_log_lines_starting("Не удалось сохранить настройки: ").size(), 3u);
  EXPECT_TRUE(dialogs->seen.empty());
}

// A damaged settings file is put aside before anything can overwrite it, and
// the user learns at start where it went; closing then saves a new file.
TEST_F(AppFaults, ADamagedSettingsFileIsKeptAndNamedOnceAtStart) {
  test::write_file(folders.settings(), "{\"parallel\": 4, \"options\": {\"folder\": \"/srv/Видео\"},}");
  dialogs = std::make_unique<test::Dialogs>(tk);
  app = std::make_unique<App>(tk, folders.paths());
  ASSERT_TRUE(test::wait_for_engine_check(tk, *app));
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(folders.data()))
    if (entry.path().filename() != "settings.json") kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_THAT(kept[0].filename().string(),
              testing::MatchesRegex(R"(settings\.json\.broken-[0-9]{8}-[0-9]{6})"));
  EXPECT_EQ(test::read_file(kept[0]), "{\"parallel\": 4, \"options\": {\"folder\": \"/srv/Видео\"},}");
  const std::string message =
      "Файл настроек не удалось прочитать: в нём ошибка формата JSON.\nДействуют настройки по умолчанию.\n\n"
      "Прежний файл сохранён как:\n" +
      kept[0].string();
  ASSERT_EQ(dialogs->seen.size(), 1u);
  EXPECT_EQ(dialogs->seen[0].message, message);
  dialogs->seen.clear();
  EXPECT_EQ(app_log_lines_starting("Файл настроек не удалось прочитать"), std::vector<std::string>{message});
  EXPECT_EQ(test::probe(*app).settings().parallel, 2);

  test::probe(*app).on_close();
  EXPECT_EQ(load_settings(folders.settings()).parallel, 2);
  EXPECT_EQ(test::read_file(kept[0]), "{\"parallel\": 4, \"options\": {\"folder\": \"/srv/Видео\"},}");
  EXPECT_TRUE(dialogs->seen.empty());
}

// A stand-in for a yt-dlp that ignores the polite request to end, with a
// child of its own.
constexpr const char* kStubborn = R"(#!/bin/sh
[ "$1" = --version ] && echo 2025.01.01 && exit 0
trap '' TERM
sleep 1000 &
echo "[download] Destination: somewhere"
wait
)";

TEST_F(AppFaults, ClosingWhileAProcessIgnoresSigtermStillEndsItsWholeTree) {
  const fs::path bin = folders.dir / "bin";
  test::write_file(bin / "yt-dlp", kStubborn, /*executable=*/true);
  start(bin);
  test::add_links(*app, "https://example.com/stubborn");
  const Job& job = *test::job_of(*app, 1);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return !job.log.empty() && job.log.entries().back() == "[download] Destination: somewhere"; },
      30s));
  ASSERT_FALSE(test::descendants().empty());

  dialogs->answers = {1};
  test::probe(*app).on_close();
  ASSERT_EQ(dialogs->seen.size(), 1u);
  EXPECT_THAT(dialogs->seen[0].message, StartsWith("Идёт загрузок: 1. Прервать и выйти?"));
  dialogs->seen.clear();
  EXPECT_THROW(tk.window_exists("."), tk::TclError);  // the application is gone
  EXPECT_THAT(test::descendants(), testing::IsEmpty());
}

TEST_F(AppFaults, ClosingWhileACoverFetchHangsEndsAtOnceAndLeavesNoProcess) {
  ServerConfig config;
  config.routes["/cover.jpg"] = {.stall = true};
  LocalServer server(config);
  start();
  test::probe(*app).updating() = true;
  test::add_links(*app, "https://example.com/v");
  test::probe(*app).events()->post(
      LineEvent{"job1", line_prefix(test::probe(*app).jobs().find("job1")->progress.token(), VIDEO_LINE) +
                            nlohmann::json{{"thumbnail", server.url("/cover.jpg")}}.dump()});
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return !server.requests().empty(); }, 30s));

  test::probe(*app).on_close();
  EXPECT_THROW(tk.window_exists("."), tk::TclError);  // the application is gone
  for (const test::ProcessInfo& p : test::descendants())
    EXPECT_FALSE(p.is_ytdlp() || p.is_ffmpeg()) << p.argv[0];
  EXPECT_FALSE(load_settings(folders.settings()).geometry.empty());
  // The pump ended with the window: nothing is left to fire.
  dialogs.reset();
  EXPECT_EQ(tk.call("after", "info").str(), "");
}

// The user closes the window while it is first drawn (a slow machine): the
// close request is handled inside start-up's own update, and start-up ends
// quietly instead of failing on a window that is gone.
TEST_F(AppFaults, AClosingRequestWhileTheWindowIsFirstDrawnEndsTheProgramCleanly) {
  folders.write_settings();
  // Sends the close request from the first timer that finds it set up: the
  // protocol handler is registered just before the window is shown.
  std::function<void()> close_when_ready;
  close_when_ready = [&] {
    const std::string handler = tk.call("wm", "protocol", ".", "WM_DELETE_WINDOW").str();
    if (handler.empty())
      tk.after(std::chrono::milliseconds(0), close_when_ready);
    else
      tk.call(handler);
  };
  tk.after(std::chrono::milliseconds(0), close_when_ready);
  ASSERT_NO_THROW(app = std::make_unique<App>(tk, folders.paths()));
  EXPECT_FALSE(test::probe(*app).window_alive());
  EXPECT_FALSE(fs::exists(folders.crash_log()));
  EXPECT_FALSE(load_settings(folders.settings()).geometry.empty());
}

}  // namespace
}  // namespace pelmora
