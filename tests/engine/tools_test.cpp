#include "engine/tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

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

// A bin folder and two folders of the search path, all empty at first.
class FindToolsTest : public testing::Test {
 protected:
  TempDir root_;
  fs::path bin_ = root_ / "bin";
  fs::path first_ = root_ / "first";
  fs::path second_ = root_ / "second";
  ScopedEnv path_{"PATH", first_.string() + "::" + second_.string()};

  void SetUp() override {
    for (const fs::path& d : {bin_, first_, second_}) fs::create_directories(d);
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

TEST(IsNewer, Table) {
  struct Case {
    std::optional<std::string> candidate, current;
    bool newer;
  };
  const Case table[] = {
      {"2025.10.22", "2025.09.26", true},
      {"2025.09.26", "2025.09.26", false},
      {"2025.09.26", "2025.10.22", false},
      {"2025.09.26.1", "2025.09.26", true},
      {"2025.09.26", "2025.09.26.1", false},
      {"2025.9.26", "2025.09.26", false},
      {"2025.09.27", "2025.9.26", true},
      {"v2025.10.22", "2025.09.26", false},
      {"2025.10.22", "не отвечает", false},
      {"2025.10.22", std::nullopt, false},
      {std::nullopt, "2025.09.26", false},
      {"", "2025.09.26", false},
      {"2025.10.22", "", false},
      {"2025..22", "2025.09.26", false},
      {"2025.10.", "2025.09.26", false},
      {" 2025 . 10 ", "2025.9", true},
      {"+2025.10", "2025.9", true},
      {"2025.-1", "2025.-2", true},
      {"2025.-1", "2025", true},
      {"2025.1e3", "2025.1", false},
      {"10", "9", true},
      {"99999999999999999999999999", "99999999999999999999999998", true},
      {"99999999999999999999999998", "99999999999999999999999999", false},
      {"-0", "0", false},
      {"0", "-0", false},
      {"-5", "-10", true},
  };
  for (const Case& c : table)
    EXPECT_EQ(is_newer(c.candidate, c.current), c.newer)
        << c.candidate.value_or("(absent)") << " over " << c.current.value_or("(absent)");
}

TEST(UpdateCommand, AddsTheTrimmedProxyWhenOneIsSet) {
  const Tools tools{.ytdlp = "/opt/yt-dlp"};
  EXPECT_EQ(update_command(tools, {}), (std::vector<std::string>{"/opt/yt-dlp", "--ignore-config", "-U"}));
  EXPECT_EQ(update_command(tools, {.proxy = " http://p:3128 "}),
            (std::vector<std::string>{"/opt/yt-dlp", "--ignore-config", "-U", "--proxy", "http://p:3128"}));
  EXPECT_EQ(update_command(tools, {.proxy = "  "}),
            (std::vector<std::string>{"/opt/yt-dlp", "--ignore-config", "-U", "--proxy", ""}));
  EXPECT_TRUE(update_command(Tools{}, {}).empty());
}

TEST(SettleYtdlpUpdate, PutsBackOrDropsTheOldCopy) {
  TempDir dir;
  const std::string ytdlp = (dir / "yt-dlp").string();
  // Cut short: the old copy replaces the incomplete new one.
  write_file(ytdlp, "incomplete");
  write_file(ytdlp + ".old", "previous");
  settle_ytdlp_update(ytdlp, false);
  EXPECT_EQ(read_file(ytdlp), "previous");
  EXPECT_FALSE(fs::exists(ytdlp + ".old"));
  // Succeeded: the old copy goes.
  write_file(ytdlp, "new");
  write_file(ytdlp + ".old", "previous");
  settle_ytdlp_update(ytdlp, true);
  EXPECT_EQ(read_file(ytdlp), "new");
  EXPECT_FALSE(fs::exists(ytdlp + ".old"));
  // Nothing to do.
  settle_ytdlp_update(ytdlp, false);
  EXPECT_EQ(read_file(ytdlp), "new");
  // The old copy comes back even when the new one never appeared.
  fs::remove(ytdlp);
  write_file(ytdlp + ".old", "previous");
  settle_ytdlp_update(ytdlp, false);
  EXPECT_EQ(read_file(ytdlp), "previous");
}

TEST(SettleYtdlpUpdate, IgnoresFailures) {
  TempDir dir;
  const std::string ytdlp = (dir / "yt-dlp").string();
  write_file(ytdlp + ".old", "previous");
  write_file(dir / "yt-dlp" / "inside", "a folder in the way");
  EXPECT_NO_THROW(settle_ytdlp_update(ytdlp, false));
  EXPECT_EQ(read_file(ytdlp + ".old"), "previous");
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
  EXPECT_EQ(ytdlp_version({}), std::nullopt);
  EXPECT_EQ(ytdlp_version({.ytdlp = (dir / "missing").string()}), std::nullopt);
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
