// The command line as the real yt-dlp takes it: a run against a short clip
// made by ffmpeg and served from 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/ytdlp_args.h"
#include "platform/run_capture.h"
#include "support/support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LocalServer;
using test::ServerConfig;
using test::TempDir;

// Gives each test a one-second clip in media_ and an empty work_ folder. The two are kept apart so
// that a listing of work_ shows only what yt-dlp wrote, never the served original.
class YtdlpArgsE2e : public testing::Test {
 protected:
  void SetUp() override {
    tools_ = {.ytdlp = test::require_tool("yt-dlp").string(),
              .ffmpeg = test::require_tool("ffmpeg").string(),
              .js_runtime = JsRuntime{"node", test::require_tool("node").string()}};
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // clip. The clip is one file holding both picture and sound, which the audio test depends on.
    ASSERT_EQ(test::run({*tools_.ffmpeg, "-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10",
                         "-f", "lavfi", "-i", "sine=frequency=440", "-t", "1", "-c:v", "libx264", "-c:a",
                         "aac", "-shortest", (media_ / "clip.mp4").string()}),
              0);
  }

  // Runs yt-dlp with the arguments of build_args; returns its output lines
  // grouped by their kind ("@@P", "@@V", "@@D", "@@F") when they carry the
  // run's token, the rest under "".
  std::map<std::string, std::vector<std::string>> download(const Options& opts) {
    ServerConfig config;
    config.root = media_.path();
    LocalServer server(config);
    std::vector<std::string> command = {*tools_.ytdlp};
    const std::string token = new_run_token();
    for (std::string& a : build_args(server.url("/clip.mp4"), opts, tools_, (work_ / "tmp").string(), token))
      command.push_back(std::move(a));
    // The checks here are EXPECT because an ASSERT can only return from a void function. A null
    // result therefore needs its own early return before it is dereferenced.
    auto result = platform::run_capture(command, 120s);
    EXPECT_TRUE(result && !result->timed_out);
    if (!result) return {};
    EXPECT_EQ(result->exit_code, 0) << result->out << result->err;
    std::map<std::string, std::vector<std::string>> lines;
    std::istringstream out(result->out);
    for (std::string line; std::getline(out, line);) {
      // A machine line starts with "@@", the token, one kind letter and a space, hence 2 +
      // token.size() + 2. On a shorter line substr returns what there is, which then equals no
      // prefix.
      const std::string prefix = line.substr(0, 2 + token.size() + 2);
      bool ours = false;
      for (char kind : {PROGRESS_LINE, VIDEO_LINE, DOWNLOADED_LINE, FILE_LINE})
        if (prefix == line_prefix(token, kind)) {
          lines[std::string("@@") + kind].push_back(line.substr(prefix.size()));
          ours = true;
        }
      if (!ours) lines[""].push_back(line);
    }
    return lines;
  }

  Tools tools_;
  TempDir media_;
  TempDir work_;
};

TEST_F(YtdlpArgsE2e, VideoRunPrintsTheMachineLinesAndNamesTheFile) {
  Options opts{.folder = (work_ / "Загрузки").string(), .subtitles = true, .speed_limit_mb = "50"};
  auto lines = download(opts);
  // Indexing the map with a kind that was never printed creates an empty list, so a missing line
  // fails this size check instead of throwing.
  ASSERT_EQ(lines["@@V"].size(), 1u);
  const auto video = nlohmann::json::parse(lines["@@V"][0]);
  EXPECT_EQ(video.value("id", ""), "clip");
  EXPECT_EQ(video.value("ext", ""), "mp4");
  ASSERT_FALSE(lines["@@P"].empty());
  const auto last = nlohmann::json::parse(lines["@@P"].back());
  EXPECT_EQ(last.value("status", ""), "finished");
  EXPECT_EQ(last.value("downloaded_bytes", 0), static_cast<long long>(fs::file_size(media_ / "clip.mp4")));
  // The download, before post-processing, in the temporary folder.
  ASSERT_EQ(lines["@@D"].size(), 1u);
  // By now the file has been moved away, so the path is compared by its spelling alone;
  // lexically_normal does not look at the disk.
  EXPECT_EQ(fs::path(nlohmann::json::parse(lines["@@D"][0]).get<std::string>()).lexically_normal(),
            work_ / "tmp" / "clip [clip].mp4");
  const fs::path expected = fs::path(opts.folder) / "clip [clip].mp4";
  ASSERT_EQ(lines["@@F"].size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(lines["@@F"][0]).get<std::string>(), expected.string());
  EXPECT_TRUE(fs::is_regular_file(expected));
  // Nothing was left outside the download folder and the temporary folder.
  for (const auto& entry : fs::directory_iterator(work_.path()))
    EXPECT_THAT(entry.path().filename().string(), testing::AnyOf("Загрузки", "tmp"));
}

TEST_F(YtdlpArgsE2e, AudioRunExtractsAnMp3) {
  // The clip has no separate audio stream, so the selection falls back to the whole file: the
  // "@@D" line still names an mp4, and only "@@F" names the extracted mp3.
  Options opts{.folder = (work_ / "out").string(), .quality = "mp3"};
  auto lines = download(opts);
  ASSERT_EQ(lines["@@D"].size(), 1u);
  EXPECT_EQ(fs::path(nlohmann::json::parse(lines["@@D"][0]).get<std::string>()).lexically_normal(),
            work_ / "tmp" / "clip [clip].mp4");
  const fs::path expected = fs::path(opts.folder) / "clip [clip].mp3";
  ASSERT_EQ(lines["@@F"].size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(lines["@@F"][0]).get<std::string>(), expected.string());
  EXPECT_TRUE(fs::is_regular_file(expected));
  EXPECT_THAT(lines[""], testing::Contains(testing::StartsWith("[ExtractAudio] Destination: ")));
}

}  // namespace
}  // namespace pelmora
