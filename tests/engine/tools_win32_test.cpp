// Finding the tools and asking yt-dlp its version as Windows does it: a tool
// is "{name}.exe" in the bin folder, or on PATH with an extension of PATHEXT
// (no executable bit), and a stand-in program plays yt-dlp.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>

#include "engine/tools.h"
#include "platform/utf8_path.h"
#include "platform/wide_win32.h"
#include "support/scoped_env.h"
#include "support/support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::to_utf8;
using platform::UniqueHandle;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

// A bin folder and two folders of the search path, all empty at first. The
// extensions are given in lower case, so that a path found on PATH is spelt
// as the file was written.
class FindToolsWin32 : public testing::Test {
 protected:
  TempDir root_;
  fs::path bin_ = root_ / "bin";
  fs::path first_ = root_ / "first";
  fs::path second_ = root_ / "second dir";
  ScopedEnv path_{"PATH", to_utf8(first_) + ";;" + to_utf8(second_)};
  ScopedEnv pathext_{"PATHEXT", ".com;.exe;.bat;.cmd"};

  void SetUp() override {
    for (const fs::path& d : {bin_, first_, second_}) fs::create_directories(d);
  }
  // The file is never run: only its name and kind count.
  static std::string tool(const fs::path& dir, const std::string& file_name) {
    write_file(dir / file_name, "MZ");
    return to_utf8(dir / file_name);
  }
};

TEST_F(FindToolsWin32, NothingAnywhereGivesNothing) { EXPECT_EQ(find_tools(bin_), Tools{}); }

TEST_F(FindToolsWin32, BinFolderWinsOverTheSearchPath) {
  tool(second_, "yt-dlp.exe");
  const std::string in_bin = tool(bin_, "yt-dlp.exe");
  const std::string ffmpeg = tool(second_, "ffmpeg.exe");
  const Tools tools = find_tools(bin_);
  EXPECT_EQ(tools.ytdlp, in_bin);
  EXPECT_EQ(tools.ffmpeg, ffmpeg);
  EXPECT_FALSE(tools.js_runtime);
}

TEST_F(FindToolsWin32, SearchPathFoldersComeBeforeExtensions) {
  // The first folder's .com wins over the second folder's .exe, although
  // PATHEXT names .exe first.
  ScopedEnv pathext{"PATHEXT", ".exe;.com"};
  const std::string first = tool(first_, "ffmpeg.com");
  tool(second_, "ffmpeg.exe");
  EXPECT_EQ(find_tools(bin_).ffmpeg, first);
}

TEST_F(FindToolsWin32, OnlyTheExeCountsInTheBinFolder) {
  // Neither a name without the extension, nor a script, nor a folder named
  // like the program; nor does PATH give a batch file, which cmd.exe would
  // run with the links as part of its commands.
  tool(bin_, "yt-dlp");
  tool(bin_, "yt-dlp.cmd");
  fs::create_directories(first_ / "yt-dlp.exe");
  tool(first_, "yt-dlp.bat");
  const std::string program = tool(second_, "yt-dlp.com");
  EXPECT_EQ(find_tools(bin_).ytdlp, program);
}

TEST_F(FindToolsWin32, TheCurrentFolderIsNeverSearched) {
  // The command shell would look there first; the tools never come from the
  // folder the program happens to be started in.
  const fs::path old = fs::current_path();
  fs::current_path(root_.path());
  tool(root_.path(), "ffmpeg.exe");
  const Tools tools = find_tools(bin_);
  fs::current_path(old);
  EXPECT_FALSE(tools.ffmpeg);
}

TEST_F(FindToolsWin32, EachRuntimeNameIsLookedUpCompletelyBeforeTheNext) {
  // deno only on the search path, node.exe in bin: deno wins.
  tool(bin_, "node.exe");
  const std::string deno = tool(second_, "deno.exe");
  tool(first_, "bun.exe");
  EXPECT_EQ(find_tools(bin_).js_runtime, (JsRuntime{"deno", deno}));
}

TEST_F(FindToolsWin32, LaterRuntimesAreTakenWhenEarlierOnesAreMissing) {
  const std::string bun = tool(first_, "bun.exe");
  EXPECT_EQ(find_tools(bin_).js_runtime, (JsRuntime{"bun", bun}));
  const std::string node = tool(bin_, "node.exe");
  EXPECT_EQ(find_tools(bin_).js_runtime, (JsRuntime{"node", node}));
}

TEST(FindToolsWin32Path, UnsetSearchPathLeavesOnlyTheBinFolder) {
  TempDir bin;
  ScopedEnv path("PATH", std::nullopt);
  write_file(bin / "yt-dlp.exe", "MZ");
  const Tools tools = find_tools(bin.path());
  EXPECT_EQ(tools.ytdlp, to_utf8(bin / "yt-dlp.exe"));
  EXPECT_FALSE(tools.ffmpeg);
}

// yt-dlp played by tests/engine/ytdlp_standin_win32.cpp, in the mode given.
class YtdlpVersionWin32 : public testing::Test {
 protected:
  static Tools standin() { return {.ytdlp = to_utf8(test::build_dir() / "tests" / "ytdlp_standin.exe")}; }
};

TEST_F(YtdlpVersionWin32, TakesTheOutputWhateverTheExitStatus) {
  ScopedEnv mode("PELMORA_STANDIN", "version");
  EXPECT_EQ(ytdlp_version(standin()), "2025.09.26");
}

TEST_F(YtdlpVersionWin32, AbsentWithoutAUsableAnswer) {
  for (const char* answer : {"blank", "binary"}) {
    ScopedEnv mode("PELMORA_STANDIN", answer);
    EXPECT_EQ(ytdlp_version(standin()), std::nullopt) << answer;
  }
}

TEST_F(YtdlpVersionWin32, AHangingProgramIsKilledWithItsChildAfterTheLimit) {
  TempDir dir;
  ScopedEnv mode("PELMORA_STANDIN", "hang");
  ScopedEnv pids_file("PELMORA_STANDIN_PIDS", to_utf8(dir / "pids"));
  // Long enough for the stand-in to start its child under a slow Wine; the
  // child keeps the output pipe open, so the probe returns only once both
  // have gone.
  EXPECT_EQ(ytdlp_version(standin(), 5s), std::nullopt);
  std::istringstream pids(test::read_file(dir / "pids"));
  DWORD standin_pid = 0, child_pid = 0;
  ASSERT_TRUE(pids >> standin_pid >> child_pid) << "the stand-in was ended before it had started its child";
  for (DWORD pid : {standin_pid, child_pid}) {
    // Gone, or ending: a killed process's object is signalled once its
    // ending is complete.
    UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (process) {
      EXPECT_EQ(WaitForSingleObject(process.get(), 10000), WAIT_OBJECT_0) << "process " << pid;
    }
  }
}

}  // namespace
}  // namespace pelmora
