// Finding the tools and asking yt-dlp its version against what only POSIX
// has: programs found by their executable bit, symbolic links, and shell
// scripts standing in for yt-dlp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/tools.h"
#include "support/scoped_env.h"
#include "support/support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

// A bin folder, the user's own bin folder and two folders of the search
// path, all empty at first.
class FindToolsTest : public testing::Test {
 protected:
  TempDir root_;
  fs::path bin_ = root_ / "bin";
  fs::path user_bin_ = root_ / "user-bin";
  fs::path first_ = root_ / "first";
  fs::path second_ = root_ / "second";
  ScopedEnv path_{"PATH", first_.string() + "::" + second_.string()};

  void SetUp() override {
    for (const fs::path& d : {bin_, user_bin_, first_, second_}) fs::create_directories(d);
  }
  static std::string tool(const fs::path& dir, const std::string& name, bool executable = true) {
    write_file(dir / name, "#!/bin/sh\n", executable);
    return (dir / name).string();
  }
};

TEST_F(FindToolsTest, NothingAnywhereGivesNothing) { EXPECT_EQ(find_tools(bin_), Tools{}); }

TEST_F(FindToolsTest, BinFolderWinsOverTheSearchPath) {
  tool(second_, "yt-dlp");
  const std::string in_bin = tool(bin_, "yt-dlp");
  const std::string ffmpeg = tool(second_, "ffmpeg");
  const Tools tools = find_tools(bin_);
  EXPECT_EQ(tools.ytdlp, in_bin);
  EXPECT_EQ(tools.ffmpeg, ffmpeg);
  EXPECT_FALSE(tools.js_runtime);
}

TEST_F(FindToolsTest, TheUsersBinFolderComesBetweenTheProgramsAndTheSearchPath) {
  tool(first_, "yt-dlp");
  const std::string installed = tool(user_bin_, "yt-dlp");
  EXPECT_EQ(find_tools(bin_, user_bin_).ytdlp, installed);
  const std::string beside = tool(bin_, "yt-dlp");
  EXPECT_EQ(find_tools(bin_, user_bin_).ytdlp, beside);
  // Without the user's folder it is not looked in.
  fs::remove(bin_ / "yt-dlp");
  EXPECT_EQ(find_tools(bin_).ytdlp, (first_ / "yt-dlp").string());
}

TEST_F(FindToolsTest, SearchPathFoldersAreTriedInOrder) {
  const std::string first = tool(first_, "ffmpeg");
  tool(second_, "ffmpeg");
  EXPECT_EQ(find_tools(bin_).ffmpeg, first);
}

TEST_F(FindToolsTest, OnlyExecutableRegularFilesCount) {
  tool(bin_, "yt-dlp", /*executable=*/false);
  fs::create_directories(first_ / "yt-dlp");
  const std::string real = tool(second_, "yt-dlp");
  EXPECT_EQ(find_tools(bin_).ytdlp, real);
}

TEST_F(FindToolsTest, ALinkToAnExecutableCounts) {
  const std::string target = tool(root_.path(), "ffmpeg-6");
  fs::create_symlink(target, first_ / "ffmpeg");
  EXPECT_EQ(find_tools(bin_).ffmpeg, (first_ / "ffmpeg").string());
}

TEST_F(FindToolsTest, EmptySearchPathEntriesDoNotMeanTheCurrentFolder) {
  const fs::path old = fs::current_path();
  fs::current_path(root_.path());
  tool(root_.path(), "ffmpeg");
  const Tools tools = find_tools(bin_);
  fs::current_path(old);
  EXPECT_FALSE(tools.ffmpeg);
}

TEST_F(FindToolsTest, EachRuntimeNameIsLookedUpCompletelyBeforeTheNext) {
  // deno only on the search path, node in bin: deno wins.
  tool(bin_, "node");
  const std::string deno = tool(second_, "deno");
  tool(first_, "bun");
  EXPECT_EQ(find_tools(bin_).js_runtime, (JsRuntime{"deno", deno}));
}

TEST_F(FindToolsTest, LaterRuntimesAreTakenWhenEarlierOnesAreMissing) {
  const std::string bun = tool(first_, "bun");
  EXPECT_EQ(find_tools(bin_).js_runtime, (JsRuntime{"bun", bun}));
  const std::string node = tool(bin_, "node");
  EXPECT_EQ(find_tools(bin_).js_runtime, (JsRuntime{"node", node}));
}

TEST(FindTools, UnsetSearchPathLeavesOnlyTheBinFolder) {
  TempDir bin;
  ScopedEnv path("PATH", std::nullopt);
  write_file(bin / "yt-dlp", "#!/bin/sh\n", true);
  const Tools tools = find_tools(bin.path());
  EXPECT_EQ(tools.ytdlp, (bin / "yt-dlp").string());
  EXPECT_FALSE(tools.ffmpeg);
}

// Scripts stand in for yt-dlp where the real one cannot show the case.
TEST(YtdlpVersion, TakesTheOutputWhateverTheExitStatus) {
  TempDir dir;
  write_file(dir / "yt-dlp",
             "#!/bin/sh\n[ \"$1\" = --version ] || exit 9\nprintf ' 2025.09.26\\r\\n'\nexit 2\n", true);
  EXPECT_EQ(ytdlp_version({.ytdlp = (dir / "yt-dlp").string()}), "2025.09.26");
}

TEST(YtdlpVersion, AbsentWithoutAUsableAnswer) {
  TempDir dir;
  write_file(dir / "blank", "#!/bin/sh\necho '   '\necho 2025.09.26 >&2\n", true);
  EXPECT_EQ(ytdlp_version({.ytdlp = (dir / "blank").string()}), std::nullopt);
  write_file(dir / "binary", "#!/bin/sh\nprintf '2025\\377'\n", true);
  EXPECT_EQ(ytdlp_version({.ytdlp = (dir / "binary").string()}), std::nullopt);
}

TEST(YtdlpVersion, AHangingProgramIsKilledAfterTheLimit) {
  TempDir dir;
  write_file(dir / "yt-dlp",
             "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid\"\necho 2025.09.26\nexec sleep 300\n", true);
  EXPECT_EQ(ytdlp_version({.ytdlp = (dir / "yt-dlp").string()}, 500ms), std::nullopt);
  const std::string pid = read_file(dir / "pid");
  ASSERT_FALSE(pid.empty());
  // Reaped by now: no such process, or at most a zombie of someone else's.
  const std::string stat = read_file("/proc/" + std::to_string(std::stoi(pid)) + "/stat");
  EXPECT_THAT(stat, testing::Not(testing::HasSubstr("(sleep)")));
}

}  // namespace
}  // namespace pelmora
