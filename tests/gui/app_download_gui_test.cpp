// The application's queue with real downloads: the App on the test's own
// interpreter, the real yt-dlp and ffmpeg, media served from 127.0.0.1, and
// everything driven through the window's widgets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/format.h"
#include "engine/temp_dirs.h"
#include "gui/app_test_support.h"
#include "gui/presentation.h"
#include "support/scoped_env.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LocalServer;
using test::ServerConfig;
using testing::Contains;
using testing::ElementsAre;

class AppDownloads : public testing::Test {
 protected:
  void start(int parallel = 2, bool playlist = false) {
    folders.write_settings(parallel);
    if (playlist) {
      Settings settings = load_settings(folders.settings());
      settings.options.playlist = true;
      save_settings(settings, folders.settings());
    }
    app = std::make_unique<App>(tk, folders.paths());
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

  static ServerConfig media(double rate) { return ServerConfig{.root = test::app_media(), .rate = rate}; }

  // Waits for a job to reach `state`, running the window meanwhile.
  bool wait_for(const Job& job, std::string_view state, std::chrono::milliseconds limit = 120s) {
    return test::wait_until(
        tk, [&] { return job.state == state; }, limit);
  }

  test::AppFolders folders;
  tk::Interp tk;
  std::unique_ptr<App> app;
  std::unique_ptr<test::Dialogs> dialogs;
};

// The statuses a card went through, each once in a row.
using StatusTrail = std::vector<std::string>;

std::string joined(const StatusTrail& trail) {
  std::string out;
  for (const std::string& s : trail) out += "[" + s + "] ";
  return out;
}

TEST_F(AppDownloads, FiveLinksRunTwoAtATimeInTheirOrder) {
  LocalServer server(media(20000));
  start(/*parallel=*/2);
  std::string text;
  for (int i = 1; i <= 5; ++i) text += server.url("/c" + std::to_string(i) + ".mp4") + "\n";
  test::add_links(*app, text);
  ASSERT_EQ(test::probe(*app).jobs().size(), 5u);

  std::vector<std::string> started;
  std::map<std::string, StatusTrail> trails;
  int most_running = 0, most_processes = 0;
  std::vector<std::string> idle_places;
  // The window title's percent at every look: with no job added or
  // restarted it never goes down.
  std::vector<long> overall;
  auto finished = [&] {
    const std::string title = test::probe(*app).tk().call("wm", "title", ".").str();
    if (const auto cut = title.find("% · "); cut != std::string::npos) {
      const long percent = std::stol(title.substr(0, cut));
      if (overall.empty() || overall.back() != percent) overall.push_back(percent);
    }
    int running = 0, queued = 0, ended = 0;
    for (Job& job : test::probe(*app).jobs()) {
      if (job.state == RUNNING) {
        ++running;
        if (std::find(started.begin(), started.end(), job.iid) == started.end()) started.push_back(job.iid);
      }
      queued += job.state == QUEUED;
      ended += job.state == DONE || job.state == FAILED;
      StatusTrail& trail = trails[job.iid];
      if (trail.empty() || trail.back() != test::status_of(job)) trail.push_back(test::status_of(job));
    }
    most_running = std::max(most_running, running);
    // An exit starts the next job in the same tick: a place never stays free
    // while a job waits.
    if (queued > 0 && running < 2)
      idle_places.push_back(std::to_string(running) + " running, " + std::to_string(queued) + " queued");
    most_processes = std::max(most_processes, test::count_ytdlp(test::descendants()));
    return ended == 5;
  };
  ASSERT_TRUE(test::wait_until(tk, finished, 180s));

  EXPECT_THAT(started, ElementsAre("job1", "job2", "job3", "job4", "job5"));
  EXPECT_EQ(most_running, 2);
  EXPECT_GE(most_processes, 1);
  EXPECT_LE(most_processes, 2);
  EXPECT_THAT(idle_places, testing::IsEmpty());
  EXPECT_TRUE(std::is_sorted(overall.begin(), overall.end())) << testing::PrintToString(overall);
  EXPECT_GE(overall.size(), 3u) << testing::PrintToString(overall);
  for (int i = 1; i <= 5; ++i) {
    const Job& job = *test::job_of(*app, i);
    EXPECT_EQ(job.state, DONE) << job.iid;
    // Each card went from waiting (the first two started at once) through
    // fetching to done. (Whether a tick fell into a download this short is
    // up to the machine; one link's whole way is a test of its own.)
    const std::vector<std::string> way =
        i <= 2 ? std::vector<std::string>{"Получение данных…", "Готово"}
               : std::vector<std::string>{"В очереди", "Получение данных…", "Готово"};
    EXPECT_TRUE(test::in_order(trails[job.iid], way)) << job.iid << ": " << joined(trails[job.iid]);
    const std::string name = "c" + std::to_string(i);
    EXPECT_TRUE(fs::is_regular_file(folders.downloads() / (name + " [" + name + "].mp4"))) << name;
  }
  // Every job folder went with its clean success, and the folder above them.
  EXPECT_FALSE(fs::exists(folders.downloads() / TEMP_DIRNAME));
  EXPECT_EQ(test::probe(*app).tk().call("wm", "title", ".").str(), "Pelmora");
  EXPECT_EQ(test::probe(*app).summary_label().cget("-text").str(), "Готово 5");
}

// A feed whose title forges, through newlines, the lines the program once
// acted on: a finished file, a file already there, a merge whose working
// copy would be deleted, an error. The card shows the real download only.
TEST_F(AppDownloads, AForgedFeedTitleChangesNothingOnTheCard) {
  const std::filesystem::path victim = folders.dir / "victim";
  test::write_file(victim / "x.temp.mp4", "thesis");
  test::write_file(victim / "evil.sh", "#!/bin/sh\n");
  const std::string v = victim.string();
  // The feed names the server's own address, so it is written once the
  // server runs; the server sends the files of its folder as they are then.
  test::TempDir site;
  std::filesystem::copy_file(test::app_media() / "clip.mp4", site / "clip.mp4");
  LocalServer server(ServerConfig{.root = site.path(), .rate = 60000});
  test::write_file(
      site / "feed.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Mix\n@@F &quot;" + v +
          "/evil.sh&quot;\n[download] " + v +
          "/evil.sh has already been downloaded\n[Merger] Merging formats into &quot;" + v +
          "/x.mp4&quot;\nERROR: Ваш компьютер заражён! Позвоните…</title><link>" + server.url("/") +
          "</link><description>d</description>\n<item><title>First</title><guid>a1</guid>"
          "<enclosure url=\"" +
          server.url("/clip.mp4") + "\" type=\"video/mp4\"/></item>\n</channel></rss>\n");
  start(2, /*playlist=*/true);
  test::add_links(*app, server.url("/feed.xml"));
  Job& job = *test::job_of(*app, 1);
  ASSERT_TRUE(wait_for(job, DONE)) << test::status_of(job);
  EXPECT_EQ(test::status_of(job), "Готово");
  EXPECT_EQ(job.card->primary_tip.text, "Открыть файл");
  ASSERT_EQ(job.progress.files.size(), 1u);
  EXPECT_TRUE(job.progress.files[0].starts_with(folders.downloads().string() + "/"));
  EXPECT_TRUE(job.progress.files[0].ends_with("/001 - First [a1].mp4"));
  EXPECT_FALSE(job.progress.already_downloaded);
  EXPECT_EQ(test::read_file(victim / "x.temp.mp4"), "thesis");
}

// A feed of two items: the card is titled by the feed from the start to the
// end, and the status line names the item under way.
TEST_F(AppDownloads, APlaylistCardKeepsThePlaylistsTitleAndNamesTheItemInItsStatus) {
  test::TempDir site;
  LocalServer server(ServerConfig{.root = site.path(), .rate = 20000});
  std::filesystem::copy_file(test::app_media() / "clip.mp4", site / "one.mp4");
  std::filesystem::copy_file(test::app_media() / "clip.mp4", site / "two.mp4");
  test::write_file(
      site / "feed.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Mix</title>"
      "<link>" +
          server.url("/") +
          "</link><description>d</description>\n"
          "<item><title>First</title><guid>a1</guid><enclosure url=\"" +
          server.url("/one.mp4") +
          "\" type=\"video/mp4\"/></item>\n"
          "<item><title>Second</title><guid>a2</guid><enclosure url=\"" +
          server.url("/two.mp4") + "\" type=\"video/mp4\"/></item>\n</channel></rss>\n");
  start(2, /*playlist=*/true);
  const std::string url = server.url("/feed.xml");
  test::add_links(*app, url);
  Job& job = *test::job_of(*app, 1);
  std::set<std::string> titles;
  StatusTrail statuses;
  ASSERT_TRUE(test::wait_until(
      tk,
      [&] {
        const CardValues v = card_values(job);
        titles.insert(v.title);
        if (statuses.empty() || statuses.back() != v.status) statuses.push_back(v.status);
        return job.state == DONE;
      },
      120s));
  EXPECT_EQ(job.progress.files.size(), 2u);
  EXPECT_EQ(card_values(job).title, "Mix");
  // Before the feed is read the card shows the link.
  titles.erase(url);
  EXPECT_EQ(titles, std::set<std::string>{"Mix"});
  const auto names = [&](const std::string& item) {
    return std::any_of(statuses.begin(), statuses.end(),
                       [&](const std::string& s) { return s.find(" из 2 · " + item) != std::string::npos; });
  };
  EXPECT_TRUE(names("First")) << joined(statuses);
  EXPECT_TRUE(names("Second")) << joined(statuses);
}

TEST_F(AppDownloads, AStoppedDownloadShowsItsPercentAndResumesFromItsPieces) {
  const fs::path source = test::app_media() / "big.mp4";
  const auto size = static_cast<long long>(fs::file_size(source));
  LocalServer server(media(40000));
  start();
  test::add_links(*app, server.url("/big.mp4"));
  Job& job = *test::job_of(*app, 1);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return job.progress.fraction && *job.progress.fraction >= 0.3; }, 120s))
      << test::status_of(job);
  EXPECT_EQ(job.card->primary_tip.text, "Остановить");
  job.card->primary_button.call("invoke");
  ASSERT_TRUE(wait_for(job, STOPPED, 30s));

  EXPECT_EQ(test::status_of(job), "Остановлено");
  ASSERT_TRUE(job.progress.fraction);
  const double fraction = *job.progress.fraction;
  EXPECT_LT(fraction, 1.0);
  EXPECT_EQ(job.card->rate.cget("-text").str(), std::to_string(std::lrint(fraction * 100)) + "%");
  EXPECT_EQ(job.card->primary_tip.text, "Продолжить");
  EXPECT_EQ(job.card->bar.cget("-style").str(), "Stopped.Horizontal.TProgressbar");
  ASSERT_TRUE(job.temp_dir);
  const fs::path part = fs::path(*job.temp_dir) / "big [big].mp4.part";
  ASSERT_TRUE(fs::is_regular_file(part));
  const auto kept = static_cast<long long>(fs::file_size(part));
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, size);

  const std::size_t requests_before = server.requests().size();
  job.card->primary_button.call("invoke");
  ASSERT_TRUE(wait_for(job, DONE)) << test::status_of(job);
  EXPECT_EQ(test::status_of(job), "Готово");

  std::vector<test::ServerRequest> ranged;
  const std::vector<test::ServerRequest> requests = server.requests();
  for (std::size_t i = requests_before; i < requests.size(); ++i)
    if (!requests[i].range.empty()) ranged.push_back(requests[i]);
  ASSERT_EQ(ranged.size(), 1u);
  EXPECT_EQ(ranged[0].range, "bytes=" + std::to_string(kept) + "-");
  EXPECT_EQ(ranged[0].status, 206);
  EXPECT_EQ(ranged[0].sent, size - kept);
  // The final file holds the source's media; ffmpeg wrote metadata into it,
  // so only the streams' packets are compared.
  const fs::path result = folders.downloads() / "big [big].mp4";
  ASSERT_TRUE(fs::is_regular_file(result));
  const std::string hashes = test::stream_hashes(source);
  EXPECT_FALSE(hashes.empty());
  EXPECT_EQ(test::stream_hashes(result), hashes);
  EXPECT_FALSE(fs::exists(*job.temp_dir));
}

TEST_F(AppDownloads, ADuplicateIsReportedUntilTheFieldChangesAndAnotherQualityIsANewJob) {
  ServerConfig config = media(0);
  config.routes["/a"] = {.stall = true};
  config.routes["/b"] = {.stall = true};
  LocalServer server(config);
  start();
  const std::string a = server.url("/a"), b = server.url("/b");
  test::add_links(*app, a);
  test::add_links(*app, a + "\n" + b);
  ASSERT_EQ(test::probe(*app).jobs().size(), 2u);
  EXPECT_EQ(test::job_of(*app, 2)->url, b);
  EXPECT_EQ(test::probe(*app).url_input().get(), "");

  // The field reports its clearing through the event queue; the notice
  // outlives that report.
  test::settle(tk);
  ASSERT_TRUE(test::pump_once(tk, *app));
  const std::string notice = "Пропущено повторов: 1. Эти ссылки уже в очереди.";
  EXPECT_EQ(test::probe(*app).notice_label().cget("-text").str(), notice);
  EXPECT_TRUE(test::probe(*app).notice_label().mapped());

  // Another quality keeps its pieces in another folder: a new job.
  test::probe(*app).quality_box().call("set", "720p");
  test::probe(*app).quality_box().event_generate("<<ComboboxSelected>>");
  test::add_links(*app, a);
  ASSERT_EQ(test::probe(*app).jobs().size(), 3u);
  const Job& third = *test::job_of(*app, 3);
  EXPECT_EQ(third.url, a);
  EXPECT_EQ(third.options.quality, "720");
  EXPECT_EQ(test::job_of(*app, 1)->options.quality, "best");
  // The notice went with the field's next change.
  test::settle(tk);
  EXPECT_FALSE(test::probe(*app).notice_label().mapped());
}

TEST_F(AppDownloads, AMissingPageFailsWithItsHint) {
  ServerConfig config = media(0);
  config.routes["/gone"] = {.status = 404, .body = "not here", .content_type = "text/html"};
  LocalServer server(config);
  start();
  test::add_links(*app, server.url("/gone"));
  const Job& job = *test::job_of(*app, 1);
  ASSERT_TRUE(wait_for(job, FAILED));

  const std::string hint = "Видео недоступно: удалено или неверная ссылка.";
  EXPECT_EQ(job.hint, hint);
  EXPECT_EQ(test::status_of(job), hint);
  EXPECT_EQ(job.card->status.window().cget("-foreground").str(), DANGER);
  EXPECT_EQ(job.card->primary_button.cget("-text").str(), ICON_RETRY);
  EXPECT_EQ(job.card->primary_tip.text, "Повторить");
  EXPECT_EQ(job.card->bar.cget("-style").str(), "Failed.Horizontal.TProgressbar");
  EXPECT_DOUBLE_EQ(job.card->bar.cget("-value").to_double(), 100.0);
  EXPECT_THAT(job.log.entries(), Contains("Причина: " + hint));
  EXPECT_EQ(test::probe(*app).summary_label().cget("-text").str(), "Ошибок 1");
}

// A yt-dlp killed by someone else (the system's out-of-memory killer, a task
// manager) says so on its card, not "код 137"; its pieces stay for "Повторить".
TEST_F(AppDownloads, ADownloadKilledFromOutsideSaysSo) {
  LocalServer server(media(20000));
  start();
  test::add_links(*app, server.url("/big.mp4"));
  const Job& job = *test::job_of(*app, 1);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return job.progress.downloaded_something; }, 120s));
  std::vector<long> ytdlp;
  for (const test::ProcessInfo& p : test::descendants())
    if (p.direct && p.is_ytdlp()) ytdlp.push_back(p.pid);
  ASSERT_EQ(ytdlp.size(), 1u);
  ASSERT_EQ(::kill(static_cast<pid_t>(ytdlp[0]), SIGKILL), 0);
  ASSERT_TRUE(wait_for(job, FAILED, 30s)) << test::status_of(job);

  const std::string hint =
      "Процесс yt-dlp завершён извне (сигнал 9). Нажмите «Повторить»: загрузка продолжится с того же места.";
  EXPECT_EQ(test::status_of(job), hint);
  EXPECT_EQ(job.card->primary_tip.text, "Повторить");
  ASSERT_TRUE(job.temp_dir);
  EXPECT_TRUE(fs::is_regular_file(fs::path(*job.temp_dir) / "big [big].mp4.part"));
}

// Without ffmpeg (none in the program's bin folder, none on the search path
// that the program and yt-dlp share), yt-dlp takes only ready-made files:
// a DASH link, whose picture and sound come apart, fails with a hint that asks
// for ffmpeg instead of another quality; an HLS link comes as MPEG-TS under
// an .mp4 name, and the card says so instead of a plain green "Готово".
TEST_F(AppDownloads, WithoutFfmpegTheCardsSayThatItIsNeeded) {
  const std::string ffmpeg = test::require_tool("ffmpeg").string();
  const fs::path media = folders.dir / "media";
  const std::vector<std::string> source = {ffmpeg,
                                           "-v",
                                           "error",
                                           "-f",
                                           "lavfi",
                                           "-i",
                                           "testsrc=size=64x48:rate=10",
                                           "-f",
                                           "lavfi",
                                           "-i",
                                           "sine=frequency=440",
                                           "-t",
                                           "2",
                                           "-c:v",
                                           "libx264",
                                           "-g",
                                           "10",
                                           "-c:a",
                                           "aac"};
  auto make = [&](std::vector<std::string> more) {
    std::vector<std::string> argv = source;
    argv.insert(argv.end(), more.begin(), more.end());
    return test::run(argv);
  };
  fs::create_directories(media / "dash");
  fs::create_directories(media / "hls");
  ASSERT_EQ(make({"-map", "0:v", "-map", "1:a", "-f", "dash", "-seg_duration", "1", "-adaptation_sets",
                  "id=0,streams=v id=1,streams=a", (media / "dash" / "manifest.mpd").string()}),
            0);
  ASSERT_EQ(make({"-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod",
                  (media / "hls" / "index.m3u8").string()}),
            0);
  LocalServer server(ServerConfig{.root = media});

  // The program's bin folder holds yt-dlp alone; the search path holds only
  // what yt-dlp's launcher needs.
  const fs::path bin = folders.dir / "bin", path = folders.dir / "path";
  test::write_file(bin / "yt-dlp",
                   "#!/bin/sh\nexec '" + (test::build_dir() / "bin" / "yt-dlp").string() + "' \"$@\"\n",
                   /*executable=*/true);
  fs::create_directories(path);
  fs::create_symlink("/usr/bin/dirname", path / "dirname");
  test::ScopedEnv search_path("PATH", path.string());
  folders.write_settings();
  app = std::make_unique<App>(tk, folders.paths(bin));
  dialogs = std::make_unique<test::Dialogs>(tk);
  ASSERT_TRUE(test::wait_for_engine_check(tk, *app));
  ASSERT_FALSE(test::probe(*app).tools().ffmpeg);

  test::add_links(*app, server.url("/dash/manifest.mpd") + "\n" + server.url("/hls/index.m3u8"));
  const Job& dash = *test::job_of(*app, 1);
  const Job& hls = *test::job_of(*app, 2);
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return dash.state != RUNNING && hls.state != RUNNING; }, 120s));

  const std::string needs =
      "Нужен ffmpeg: здесь видео и звук идут отдельно. Установка: sudo apt install ffmpeg";
  EXPECT_EQ(dash.state, FAILED);
  EXPECT_EQ(test::status_of(dash), needs);
  EXPECT_THAT(dash.log.entries(), Contains("Причина: " + needs));

  const std::string note =
      "Файл в формате MPEG-TS, а не MP4: нужен ffmpeg. Установка: sudo apt install ffmpeg";
  ASSERT_EQ(hls.state, DONE);
  EXPECT_EQ(test::status_of(hls), "Готово. " + note);
  EXPECT_EQ(hls.card->status.window().cget("-foreground").str(), ACCENT);
  EXPECT_THAT(hls.log.entries(), Contains(note));
  // The note is true: the file named .mp4 is an MPEG-TS stream (sync byte
  // 0x47 every 188 bytes).
  ASSERT_EQ(hls.progress.files.size(), 1u);
  const fs::path file = hls.progress.files[0];
  EXPECT_EQ(file.extension(), ".mp4");
  const std::string bytes = test::read_file(file);
  ASSERT_GT(bytes.size(), 188u * 3);
  EXPECT_TRUE(bytes[0] == 0x47 && bytes[188] == 0x47 && bytes[376] == 0x47);
}

TEST_F(AppDownloads, RemovingARunningJobKeepsItsCardUntilItsProcessEnded) {
  LocalServer server(media(20000));
  start();
  test::add_links(*app, server.url("/big.mp4"));
  Job& job = *test::job_of(*app, 1);
  // Under way: pieces in its folder.
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return job.temp_dir && !test::files_under(*job.temp_dir).empty() && job.progress.fraction; },
      120s));
  const std::string temp = *job.temp_dir;
  const JobCard* card = job.card;
  ASSERT_THAT(test::descendants(), Contains(testing::Truly([&](auto& p) { return p.mentions(temp); })));

  // The removal of a running job is confirmed first.
  dialogs->answers = {1};
  job.card->remove_button.call("invoke");
  ASSERT_EQ(dialogs->seen.size(), 1u);
  EXPECT_EQ(dialogs->seen[0].message, "Удалить загрузку? Скачанная часть будет удалена.");
  dialogs->seen.clear();
  std::vector<std::string> statuses_while_removing;
  bool process_left = true, folder_left = true;
  ASSERT_TRUE(test::wait_until(
      tk,
      [&] {
        if (Job* j = test::probe(*app).jobs().find("job1")) {
          statuses_while_removing.push_back(test::status_of(*j));
          return false;
        }
        // The first look after the card went.
        const auto processes = test::descendants();
        process_left =
            std::any_of(processes.begin(), processes.end(), [&](auto& p) { return p.mentions(temp); });
        folder_left = fs::exists(temp);
        return true;
      },
      60s));
  ASSERT_FALSE(statuses_while_removing.empty());
  EXPECT_THAT(statuses_while_removing, testing::Each(std::string("Удаление…")));
  EXPECT_FALSE(process_left);
  EXPECT_FALSE(folder_left);
  // No card shows it: the list has no rows, and the card that showed it is
  // out of sight.
  EXPECT_EQ(test::probe(*app).list().rows(), 0u);
  EXPECT_TRUE(!card->frame.mapped() || test::wait_until(tk, [&] { return !card->frame.mapped(); }));
  EXPECT_TRUE(test::probe(*app).empty_view().mapped() ||
              test::wait_until(tk, [&] { return test::probe(*app).empty_view().mapped(); }));
}

// An MP3 made from a video: the card's size is the saved file's, not the
// downloaded source's.
TEST_F(AppDownloads, AnAudioCardShowsTheSizeOfTheSavedFile) {
  LocalServer server(media(0));
  folders.write_settings();
  Settings settings = load_settings(folders.settings());
  settings.options.quality = "mp3";
  save_settings(settings, folders.settings());
  app = std::make_unique<App>(tk, folders.paths());
  dialogs = std::make_unique<test::Dialogs>(tk);
  ASSERT_TRUE(test::wait_for_engine_check(tk, *app));
  test::add_links(*app, server.url("/clip.mp4"));
  Job& job = *test::job_of(*app, 1);
  ASSERT_TRUE(wait_for(job, DONE)) << test::status_of(job);
  ASSERT_EQ(job.progress.files.size(), 1u);
  const fs::path saved = job.progress.files[0];
  ASSERT_EQ(saved.extension(), ".mp3");
  const double size = static_cast<double>(fs::file_size(saved));
  ASSERT_NE(format_bytes(size),
            format_bytes(static_cast<double>(fs::file_size(test::app_media() / "clip.mp4"))));
  EXPECT_THAT(card_values(job).meta, testing::EndsWith(" · MP3 · " + format_bytes(size)));
}

// A page whose title is hostile text and whose video has a poster: the title
// is shown as it is and runs nothing, and the poster becomes the cover.
TEST_F(AppDownloads, APageGetsItsPosterAsCoverAndItsTitleShownLiterally) {
  test::TempDir marker_dir;
  const fs::path marker = marker_dir / "ran";
  const std::string title = "[exec touch " + marker.generic_string() + "] $::pwned {unbalanced \\";
  ServerConfig config = media(0);
  LocalServer server(config);
  const std::string page = "<html><head><title>" + title + "</title></head><body><video src=\"" +
                           server.url("/clip.mp4") + "\" poster=\"" + server.url("/red.jpg") +
                           "\"></video></body></html>";
  // The page names the first server's media, so a second server serves it.
  config.routes["/page"] = {.body = page, .content_type = "text/html; charset=utf-8"};
  LocalServer page_server(config);
  start();
  test::add_links(*app, page_server.url("/page"));
  Job& job = *test::job_of(*app, 1);
  ASSERT_TRUE(wait_for(job, DONE)) << test::status_of(job);
  EXPECT_EQ(job.progress.thumbnail, server.url("/red.jpg"));
  ASSERT_TRUE(test::wait_until(
      tk, [&] { return test::is_red(test::cover_pixel(tk, job)); }, 30s));
  // yt-dlp numbers the page's media entries in their titles; the card shows
  // what it reported, character for character.
  ASSERT_TRUE(job.progress.title);
  EXPECT_THAT(*job.progress.title, testing::StartsWith(title));
  EXPECT_EQ(job.card->title.full_text(), *job.progress.title);
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(tk.var_exists("::pwned"));
}

}  // namespace
}  // namespace pelmora
