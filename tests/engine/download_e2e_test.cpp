// Real downloads: yt-dlp with the program's command line, run by ProcessTask,
// every output line fed through Progress as the program does, against media
// that ffmpeg makes here and a server on 127.0.0.1 serves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/error_hints.h"
#include "engine/progress.h"
#include "engine/temp_dirs.h"
#include "engine/ytdlp_args.h"
#include "platform/process_task.h"
#include "support/support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LocalServer;
using test::ServerConfig;
using test::TempDir;
using testing::Contains;
using testing::StartsWith;

// Files under `dir`, at any depth.
std::vector<fs::path> files_under(const fs::path& dir) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) found.push_back(it->path());
  return found;
}

// What one run gave.
struct Outcome {
  std::vector<std::string> lines;  // every line, as the reader delivered it
  std::int64_t exit_code = 0;
  Progress progress;
  std::vector<double> fractions;  // the fraction after each line that had one
  bool stopped = false;
  // Checked on the reader thread whenever yt-dlp reported bytes still coming.
  int reports_while_downloading = 0;
  int reports_with_pieces_in_temp = 0;
  int reports_with_media_outside_temp = 0;
};

class DownloadE2e : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    media_ = new TempDir;
    const std::string ffmpeg = test::require_tool("ffmpeg").string();
    const fs::path m = media_->path();
    auto make = [&](std::vector<std::string> args) {
      std::vector<std::string> argv = {ffmpeg, "-v", "error", "-f", "lavfi", "-i"};
      argv.insert(argv.end(), args.begin(), args.end());
      ASSERT_EQ(test::run(argv), 0);
    };
    // Two seconds at 64x48, a key frame every second, so that the DASH and
    // HLS muxers can cut segments.
    const std::vector<std::string> av = {"testsrc=size=64x48:rate=10",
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
    auto with = [&](std::vector<std::string> more) {
      std::vector<std::string> args = av;
      args.insert(args.end(), more.begin(), more.end());
      return args;
    };
    make(with({(m / "clip.mp4").string()}));
    fs::create_directories(m / "dash");
    make(with({"-map", "0:v", "-map", "1:a", "-f", "dash", "-seg_duration", "1", "-adaptation_sets",
               "id=0,streams=v id=1,streams=a", (m / "dash" / "manifest.mpd").string()}));
    fs::create_directories(m / "hls");
    make(with(
        {"-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", (m / "hls" / "index.m3u8").string()}));
    fs::copy_file(m / "clip.mp4", m / "a1.mp4");
    fs::copy_file(m / "clip.mp4", m / "a2.mp4");
    // A larger lossless clip for stopping halfway.
    make(
        {"testsrc=size=160x120:rate=10", "-t", "3", "-c:v", "libx264", "-qp", "0", (m / "big.mp4").string()});
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }

  void SetUp() override {
    tools_ = {.ytdlp = test::require_tool("yt-dlp").string(),
              .ffmpeg = test::require_tool("ffmpeg").string(),
              .js_runtime = JsRuntime{"node", test::require_tool("node").string()}};
    opts_.folder = (work_ / "Загрузки").string();
  }

  // Runs one download to its end as the program does: ProcessTask's reader
  // hands the lines over, this thread (standing in for the event pump) feeds
  // them to a fresh Progress, whose token the run's arguments carry, and
  // tells it the exit status at the end. `stop_when` is asked after every
  // line; when it says so, the task is stopped.
  Outcome download(const std::string& url, std::function<bool(const Progress&)> stop_when = {}) {
    Outcome run;
    const std::string temp = job_temp_dir(url, opts_);
    std::vector<std::string> command = {*tools_.ytdlp};
    for (std::string& a : build_args(url, opts_, tools_, temp, run.progress.token()))
      command.push_back(std::move(a));
    const std::string progress_prefix = line_prefix(run.progress.token(), PROGRESS_LINE);
    const std::string file_prefix = line_prefix(run.progress.token(), FILE_LINE);

    struct Events {
      std::mutex mutex;
      std::condition_variable cv;
      std::deque<std::string> lines;
      std::optional<std::int64_t> exit;
      int downloading = 0, in_temp = 0, outside = 0;
      std::set<std::string> finished;  // paths of the "@@F " lines so far
    };
    auto events = std::make_shared<Events>();
    const fs::path temp_dir = temp, folder = opts_.folder;
    auto task = platform::ProcessTask::create(
        command,
        [events, temp_dir, folder, progress_prefix, file_prefix](const std::string& line) {
          // Where the pieces are while bytes are still coming: in the job
          // folder, and nothing in the download folder but finished files.
          int downloading = 0, in_temp = 0, outside = 0;
          if (line.starts_with(progress_prefix) && line.find("\"downloading\"") != std::string::npos) {
            downloading = 1;
            in_temp = !files_under(temp_dir).empty();
            std::lock_guard lock(events->mutex);
            for (const fs::path& f : files_under(folder))
              if (!f.string().starts_with(temp_dir.parent_path().string() + "/") &&
                  !events->finished.count(f.string()))
                outside = 1;
          }
          std::lock_guard lock(events->mutex);
          if (line.starts_with(file_prefix)) {
            const auto path = nlohmann::json::parse(line.substr(file_prefix.size()), nullptr, false);
            if (path.is_string()) events->finished.insert(path.get<std::string>());
          }
          events->lines.push_back(line);
          events->downloading += downloading;
          events->in_temp += in_temp;
          events->outside += outside;
          events->cv.notify_all();
        },
        [events](std::int64_t code) {
          std::lock_guard lock(events->mutex);
          events->exit = code;
          events->cv.notify_all();
        });
    task->start();

    bool stop_sent = false;
    const auto deadline = std::chrono::steady_clock::now() + 180s;
    for (;;) {
      std::unique_lock lock(events->mutex);
      if (!events->cv.wait_until(lock, deadline, [&] { return !events->lines.empty() || events->exit; })) {
        ADD_FAILURE() << "yt-dlp did not finish";
        lock.unlock();
        task->stop();
        task->wait(30s);
        break;
      }
      if (events->lines.empty()) {
        run.exit_code = *events->exit;
        run.reports_while_downloading = events->downloading;
        run.reports_with_pieces_in_temp = events->in_temp;
        run.reports_with_media_outside_temp = events->outside;
        run.progress.end(run.exit_code);
        break;
      }
      std::string line = std::move(events->lines.front());
      events->lines.pop_front();
      lock.unlock();
      run.progress.feed(line);
      run.lines.push_back(std::move(line));
      if (run.progress.fraction) run.fractions.push_back(*run.progress.fraction);
      if (stop_when && !stop_sent && stop_when(run.progress)) {
        task->stop();
        stop_sent = true;
      }
    }
    run.stopped = task->stopped();
    return run;
  }

  std::string log(const Outcome& run) {
    std::string text;
    for (const auto& l : run.lines) text += l + "\n";
    return text;
  }

  // The checks every complete run must pass.
  void expect_complete(const Outcome& run, const std::string& url, const std::vector<fs::path>& files) {
    SCOPED_TRACE(log(run));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.progress.errors.empty());
    ASSERT_FALSE(run.fractions.empty());
    EXPECT_TRUE(std::is_sorted(run.fractions.begin(), run.fractions.end())) << "the fraction went back";
    EXPECT_DOUBLE_EQ(run.fractions.back(), 1.0);
    std::vector<std::string> expected;
    for (const fs::path& f : files) expected.push_back((fs::path(opts_.folder) / f).string());
    EXPECT_EQ(run.progress.files, expected);
    for (const std::string& f : expected) EXPECT_TRUE(fs::is_regular_file(f)) << f;
    EXPECT_TRUE(run.progress.downloaded_something);
    // Unfinished pieces went to the job's own folder, and stayed there while
    // the download ran.
    const std::string temp = job_temp_dir(url, opts_);
    for (const std::string& line : run.lines) {
      if (line.starts_with("[download] Destination: ")) {
        EXPECT_THAT(line, StartsWith("[download] Destination: " + temp + "/"));
      }
    }
    EXPECT_GT(run.reports_while_downloading, 0);
    EXPECT_EQ(run.reports_with_pieces_in_temp, run.reports_while_downloading);
    EXPECT_EQ(run.reports_with_media_outside_temp, 0);
    // After a clean success the controller removes the job folder; nothing of
    // the job is left besides its files.
    remove_temp_dir(temp);
    EXPECT_FALSE(fs::exists(fs::path(opts_.folder) / ".pelmora-tmp"));
  }

  // A server slow enough that a download lasts about a second.
  LocalServer slow_server(double rate = 30000) {
    ServerConfig config;
    config.root = media_->path();
    config.rate = rate;
    return LocalServer(config);
  }

  static TempDir* media_;
  Tools tools_;
  Options opts_;
  TempDir work_;
};

TempDir* DownloadE2e::media_ = nullptr;

TEST_F(DownloadE2e, OneMp4File) {
  LocalServer server = slow_server();
  const std::string url = server.url("/clip.mp4");
  Outcome run = download(url);
  expect_complete(run, url, {"clip [clip].mp4"});
  const Progress& p = run.progress;
  EXPECT_EQ(p.title, "clip");
  EXPECT_EQ(p.streams(), 1);
  EXPECT_EQ(p.items, 1);
  EXPECT_DOUBLE_EQ(*p.size, static_cast<double>(fs::file_size(media_->path() / "clip.mp4")));
  EXPECT_EQ(p.phase, "process");  // the last lines were post-processing
  EXPECT_EQ(p.post_target, (fs::path(opts_.folder) / "clip [clip].mp4").string());
}

TEST_F(DownloadE2e, DashManifestWithSeparateVideoAndAudio) {
  LocalServer server = slow_server();
  const std::string url = server.url("/dash/manifest.mpd");
  Outcome run = download(url);
  expect_complete(run, url, {"manifest [manifest] 48p.mp4"});
  const Progress& p = run.progress;
  EXPECT_EQ(p.title, "manifest");
  EXPECT_EQ(p.height, 48);
  EXPECT_EQ(p.streams(), 2);
  EXPECT_EQ(p.stream_index(), 1);
  EXPECT_EQ(p.phase, "process");
  EXPECT_THAT(run.lines, Contains(StartsWith("[Merger] Merging formats into ")));
  // Half the job when the video stream was done.
  EXPECT_THAT(run.fractions, Contains(0.5));
}

TEST_F(DownloadE2e, HlsPlaylistInFragments) {
  LocalServer server = slow_server();
  const std::string url = server.url("/hls/index.m3u8");
  Outcome run = download(url);
  expect_complete(run, url, {"index [index].mp4"});
  const Progress& p = run.progress;
  EXPECT_EQ(p.title, "index");
  EXPECT_EQ(p.streams(), 1);
  EXPECT_EQ(p.duration, 2);
  EXPECT_EQ(p.phase, "process");
  EXPECT_THAT(run.lines, Contains(testing::AllOf(StartsWith(line_prefix(p.token(), PROGRESS_LINE)),
                                                 testing::HasSubstr("\"fragment_count\": 2"))));
  EXPECT_THAT(run.lines, Contains(StartsWith("[FixupM3u8] ")));
}

// With the MKV container every video ends as Matroska: a direct file and an
// HLS stream are remuxed, a page's video too, and separate streams are merged
// into it. The media are the same, only the container changes.
TEST_F(DownloadE2e, MkvIsTheContainerOfEveryVideo) {
  LocalServer server = slow_server(200000);
  test::write_file(
      media_->path() / "mkv-page.html",
      "<html><head><title>Страница</title></head><body><video src=\"a2.mp4\"></video></body></html>");
  struct Case {
    const char* name;
    std::string path;
    fs::path file;
  };
  const Case cases[] = {
      {"direct file", "/clip.mp4", "clip [clip].mkv"},
      {"HLS", "/hls/index.m3u8", "index [index].mkv"},
      {"DASH, merged", "/dash/manifest.mpd", "manifest [manifest] 48p.mkv"},
      {"page video", "/mkv-page.html", "Страница (1) [mkv-page-1].mkv"},
  };
  opts_.container = "mkv";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opts_.folder = (work_ / c.name / "Загрузки").string();
    const std::string url = server.url(c.path);
    Outcome run = download(url);
    expect_complete(run, url, {c.file});
    std::string probed;
    ASSERT_EQ(test::run({test::require_tool("ffprobe").string(), "-v", "error", "-show_entries",
                         "format=format_name:stream=codec_type", "-of", "json",
                         (fs::path(opts_.folder) / c.file).string()},
                        &probed),
              0);
    const auto info = nlohmann::json::parse(probed);
    EXPECT_EQ(info["format"]["format_name"].get<std::string>(), "matroska,webm");
    std::multiset<std::string> kinds;
    for (const auto& stream : info["streams"]) kinds.insert(stream["codec_type"].get<std::string>());
    EXPECT_EQ(kinds, (std::multiset<std::string>{"audio", "video"}));
    EXPECT_EQ(files_under(opts_.folder), std::vector<fs::path>{fs::path(opts_.folder) / c.file});
  }
}

TEST_F(DownloadE2e, RssFeedOfTwoItemsIsAPlaylist) {
  LocalServer server = slow_server(60000);
  const fs::path feed = media_->path() / "feed.xml";
  test::write_file(feed,
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<rss version=\"2.0\"><channel><title>Mix</title><link>" +
                       server.url("/") +
                       "</link><description>d</description>\n"
                       "<item><title>First</title><guid>a1</guid><enclosure url=\"" +
                       server.url("/a1.mp4") +
                       "\" type=\"video/mp4\"/></item>\n"
                       "<item><title>Second</title><guid>a2</guid><enclosure url=\"" +
                       server.url("/a2.mp4") +
                       "\" type=\"video/mp4\"/></item>\n"
                       "</channel></rss>\n");
  opts_.playlist = true;
  const std::string url = server.url("/feed.xml");
  Outcome run = download(url);
  expect_complete(run, url, {"Mix/001 - First [a1].mp4", "Mix/002 - Second [a2].mp4"});
  const Progress& p = run.progress;
  EXPECT_EQ(p.playlist_title, "Mix");
  EXPECT_EQ(p.title, "Second");
  EXPECT_EQ(p.item, 2);
  EXPECT_EQ(p.items, 2);
  // The second item began at half the job.
  EXPECT_THAT(run.fractions, Contains(0.5));
}

// Text for an XML document: the five characters XML reserves, escaped.
std::string xml_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

struct FeedItem {
  std::string title, guid, media;  // media: the served path of the enclosure
};

// An RSS feed, which yt-dlp takes as a playlist titled as its channel.
void write_feed(const fs::path& file, const LocalServer& server, const std::string& channel,
                const std::vector<FeedItem>& items) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>" +
                    xml_text(channel) + "</title><link>" + server.url("/") +
                    "</link><description>d</description>\n";
  for (const FeedItem& item : items)
    xml += "<item><title>" + xml_text(item.title) + "</title><guid>" + item.guid +
           "</guid><enclosure url=\"" + server.url(item.media) + "\" type=\"video/mp4\"/></item>\n";
  test::write_file(file, xml + "</channel></rss>\n");
}

TEST_F(DownloadE2e, WebTextBecomesSafeVisibleNames) {
  LocalServer server = slow_server(60000);
  struct Case {
    const char* name;
    std::string channel, item;  // a feed's titles; no channel: the page /name.html
    fs::path expected;          // relative to the download folder
  };
  const Case cases[] = {
      {"dotdot", "..", "..", "001 - NA [a1].mp4"},
      {"dot", ".", ".", "001 - NA [a1].mp4"},
      {"hidden", ".x", ".y", "x/001 - y [a1].mp4"},
      {"blank_dots", "\t. .\n", " .\tz", "001 - z [a1].mp4"},
      {"tabs_newlines", "Mi\tx\nes", "a\tb\nc", "Mi x es/001 - a b c [a1].mp4"},
      {"page", "",
       ".\x1b[2J\u202e"
       "clip\u009b end",
       "[2J clip  end (1) [page-1].mp4"},
  };
  opts_.playlist = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path place = work_ / c.name;
    opts_.folder = (place / "Загрузки").string();
    std::string url;
    if (c.channel.empty()) {
      test::write_file(media_->path() / "page.html", "<html><head><title>" + c.item +
                                                         "</title></head><body><video src=\"a1.mp4\"></video>"
                                                         "</body></html>");
      url = server.url("/page.html");
    } else {
      const std::string feed = std::string(c.name) + ".xml";
      write_feed(media_->path() / feed, server, c.channel, {{c.item, "a1", "/a1.mp4"}});
      url = server.url("/" + feed);
    }
    Outcome run = download(url);
    expect_complete(run, url, {c.expected});
    // Nothing went above the download folder, nor beside the job folder.
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(place))
      beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"Загрузки"});
  }
}

// A feed whose title forges the lines that the program acted on: a finished
// file, a file already there, a merge whose working copy would be deleted,
// an error.
std::string forging_title(const fs::path& victim) {
  const std::string v = victim.string();
  return "Mix\n@@F \"" + v + "/evil.sh\"\n[download] " + v +
         "/evil.sh has already been downloaded\n[Merger] Merging formats into \"" + v +
         "/x.mp4\"\nERROR: Ваш компьютер заражён! Позвоните…";
}

TEST_F(DownloadE2e, AFeedTitleForgesNothingThatIsActedOn) {
  LocalServer server = slow_server(60000);
  const fs::path victim = work_ / "victim";
  test::write_file(victim / "x.temp.mp4", "thesis");
  test::write_file(victim / "evil.sh", "#!/bin/sh\n");
  write_feed(media_->path() / "forged.xml", server, forging_title(victim), {{"First", "a1", "/a1.mp4"}});
  opts_.playlist = true;
  const std::string url = server.url("/forged.xml");
  Outcome run = download(url);
  SCOPED_TRACE(log(run));
  // The forged lines did arrive as lines of their own.
  EXPECT_THAT(run.lines, Contains("@@F \"" + (victim / "evil.sh").string() + "\""));
  EXPECT_THAT(run.lines, Contains("ERROR: Ваш компьютер заражён! Позвоните…"));
  // The one real file, in a sub-folder named after the (cleaned) title.
  const Progress& p = run.progress;
  ASSERT_EQ(p.files.size(), 1u);
  const fs::path file = p.files[0];
  EXPECT_EQ(file.filename(), "001 - First [a1].mp4");
  EXPECT_EQ(file.parent_path().parent_path(), fs::path(opts_.folder));
  expect_complete(run, url, {file.lexically_relative(opts_.folder)});
  EXPECT_FALSE(p.already_downloaded);
  EXPECT_FALSE(p.existing_file);
  EXPECT_EQ(p.post_target, file.string());
  remove_interrupted_temp_file(p.post_target);
  EXPECT_EQ(test::read_file(victim / "x.temp.mp4"), "thesis");
}

TEST_F(DownloadE2e, AFailedRunIsNotMadeGoodByAForgedFileAlreadyThere) {
  LocalServer server = slow_server(60000);
  const fs::path victim = work_ / "victim";
  test::write_file(victim / "evil.sh", "#!/bin/sh\n");
  write_feed(media_->path() / "forged-gone.xml", server, forging_title(victim),
             {{"Gone", "g1", "/gone.mp4"}});
  opts_.playlist = true;
  Outcome run = download(server.url("/forged-gone.xml"));
  SCOPED_TRACE(log(run));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.progress.files.empty());
  EXPECT_FALSE(run.progress.already_downloaded);
  EXPECT_FALSE(run.progress.existing_file);
  EXPECT_FALSE(run.progress.post_target);
}

TEST_F(DownloadE2e, AHugeTitleGoesIntoTheMetadataCut) {
  LocalServer server = slow_server(60000);
  // 140 KB of title: more than one argument may hold on Linux.
  std::string title;
  for (int i = 0; i < 70000; ++i) title += "Ж";
  write_feed(media_->path() / "huge.xml", server, "Huge", {{title, "h1", "/a1.mp4"}});
  opts_.playlist = true;
  const std::string url = server.url("/huge.xml");
  Outcome run = download(url);
  ASSERT_EQ(run.progress.files.size(), 1u) << log(run).substr(0, 20000);
  const fs::path file = run.progress.files[0];
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.progress.errors.empty());
  std::string tags;
  ASSERT_EQ(test::run({test::require_tool("ffprobe").string(), "-v", "error", "-show_entries",
                       "format_tags=title", "-of", "json", file.string()},
                      &tags),
            0);
  const auto probed = nlohmann::json::parse(tags);
  EXPECT_EQ(probed["format"]["tags"]["title"].get<std::string>(), title.substr(0, 500 * 2));
  // The file name keeps its own limit: 150 bytes of the title.
  EXPECT_EQ(file.filename().string(), "001 - " + title.substr(0, 150) + " [h1].mp4");
}

TEST_F(DownloadE2e, AStoppedDownloadContinuesFromItsPieces) {
  const fs::path source = media_->path() / "big.mp4";
  const auto size = static_cast<long long>(fs::file_size(source));
  LocalServer server = slow_server(40000);
  const std::string url = server.url("/big.mp4");
  const fs::path part = fs::path(job_temp_dir(url, opts_)) / "big [big].mp4.part";

  // First run: stopped once about half the bytes are in.
  Outcome first = download(url, [&](const Progress& p) { return p.fraction && *p.fraction >= 0.4; });
  ASSERT_TRUE(first.stopped) << log(first);
  EXPECT_NE(first.exit_code, 0);
  EXPECT_TRUE(first.progress.files.empty());
  ASSERT_TRUE(fs::is_regular_file(part)) << log(first);
  const auto kept = static_cast<long long>(fs::file_size(part));
  EXPECT_GT(kept, size / 3);
  EXPECT_LT(kept, size);

  // Second run, same link and options: the same job folder, continued.
  const size_t requests_before = server.requests().size();
  Outcome second = download(url);
  expect_complete(second, url, {"big [big].mp4"});
  EXPECT_THAT(second.lines, Contains("[download] Resuming download at byte " + std::to_string(kept)));
  // The pieces add up to the whole file (the final file differs: metadata
  // were written into it).
  std::optional<nlohmann::json> last_report;
  const std::string report = line_prefix(second.progress.token(), PROGRESS_LINE);
  for (const std::string& line : second.lines)
    if (line.starts_with(report)) last_report = nlohmann::json::parse(line.substr(report.size()));
  ASSERT_TRUE(last_report);
  EXPECT_EQ(last_report->value("status", ""), "finished");
  EXPECT_EQ(last_report->value("downloaded_bytes", 0LL), size);

  // The server sent only the missing bytes for the download itself.
  const auto requests = server.requests();
  std::vector<test::ServerRequest> ranged;
  for (size_t i = requests_before; i < requests.size(); ++i)
    if (!requests[i].range.empty()) ranged.push_back(requests[i]);
  ASSERT_EQ(ranged.size(), 1u);
  EXPECT_EQ(ranged[0].range, "bytes=" + std::to_string(kept) + "-");
  EXPECT_EQ(ranged[0].status, 206);
  EXPECT_EQ(ranged[0].sent, size - kept);
}

TEST_F(DownloadE2e, FailuresBecomeHints) {
  ServerConfig config;
  config.root = media_->path();
  config.routes["/gone"] = {.status = 404, .body = "not here", .content_type = "text/html"};
  config.routes["/broken"] = {.status = 500, .body = "oops", .content_type = "text/html"};
  config.routes["/page"] = {.body = "<html><head><title>x</title></head><body>no media</body></html>",
                            .content_type = "text/html; charset=utf-8"};
  LocalServer server(config);
  struct Case {
    std::string path, hint;
  };
  const Case cases[] = {
      {"/gone", "Видео недоступно: удалено или неверная ссылка."},
      // The site's own failure, not the network's.
      {"/broken", "Сайт ответил ошибкой сервера: повторите позже."},
      {"/page", "Этот сайт или тип ссылки не поддерживается."},
  };
  for (const Case& c : cases) {
    Outcome run = download(server.url(c.path));
    SCOPED_TRACE(log(run));
    EXPECT_EQ(run.exit_code, 1);
    ASSERT_EQ(run.progress.errors.size(), 1u);
    EXPECT_EQ(explain_error(run.progress.errors.back()), c.hint);
    EXPECT_TRUE(run.progress.files.empty());
    EXPECT_FALSE(run.progress.downloaded_something);
  }
  // A yt-dlp that cannot be started: one error line, given back unchanged.
  tools_.ytdlp = (work_ / "missing" / "yt-dlp").string();
  Outcome run = download(server.url("/clip.mp4"));
  EXPECT_EQ(run.exit_code, platform::START_FAILED);
  ASSERT_EQ(run.progress.errors.size(), 1u);
  const std::string error = run.progress.errors[0];
  EXPECT_EQ(error, "не удалось запустить " + *tools_.ytdlp + ": [Errno 2] No such file or directory");
  EXPECT_EQ(explain_error(error), error);
}

}  // namespace
}  // namespace pelmora
