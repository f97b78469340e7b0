// pelmora.exe started again while it runs, under Windows (Wine and Xvfb on
// the build machine), watched from outside: the second start hands the links
// of its command line to the first and ends with success, the first brings
// its minimised window back and downloads them, and "--new-window" opens a
// window of its own. The downloads are those of a stand-in yt-dlp.exe
// (ytdlp_update_standin.cpp) in the user's tool folder, which writes down
// the arguments of every run: a Windows program cannot talk through pipes to
// the build machine's real yt-dlp, a Linux program.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/settings.h"
#include "platform/utf8_path.h"
#include "support/gui_program_win32.h"
#include "support/poll.h"
#include "support/scoped_env.h"
#include "support/support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::to_utf8;
using test::find_window;
using test::GuiProgram;
using test::poll_until;

TEST(HandoverWin32, ASecondStartHandsItsLinksToTheFirstAndNewWindowOpensAnother) {
  test::TempDir home;
  const fs::path appdata = home / "Roaming", local = home / "Local";
  const fs::path data = appdata / "Pelmora", tools = local / "Pelmora" / "bin";
  Settings settings;
  settings.options.folder = to_utf8(home / "Загрузки");
  save_settings(settings, data / "settings.json");
  fs::create_directories(tools);
  fs::copy_file(test::build_dir() / "tests" / "ytdlp_update_standin.exe", tools / "yt-dlp.exe");
  const test::ScopedEnv appdata_env("APPDATA", to_utf8(appdata));
  const test::ScopedEnv local_env("LOCALAPPDATA", to_utf8(local));
  // The links nobody serves: the stand-in only writes them down.
  auto link = [](const char* name) { return std::string("http://127.0.0.1:9/") + name; };
  auto downloaded = [&](const char* name) {
    return test::read_file(tools / "standin-runs").find(link(name)) != std::string::npos;
  };
  const std::string exe = to_utf8(test::build_dir() / "pelmora.exe");

  GuiProgram first({exe, link("first")});
  const HWND window = find_window(first.pid(), L"Pelmora", L"", 120s);
  ASSERT_NE(window, nullptr) << "no window";
  ASSERT_TRUE(poll_until([&] { return downloaded("first"); }, 60s))
      << "the link of the command line was not downloaded: " << test::read_file(tools / "standin-runs");

  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(poll_until([&] { return IsIconic(window) != FALSE; }, 10s));
  GuiProgram second({exe, "Ещё два: " + link("second") + " и\n" + link("third")});
  EXPECT_EQ(second.wait(30s), std::optional<DWORD>(0)) << "the second start did not end with success";
  EXPECT_TRUE(poll_until([&] { return downloaded("second") && downloaded("third"); }, 60s))
      << "the handed-over links were not downloaded: " << test::read_file(tools / "standin-runs");
  EXPECT_TRUE(poll_until([&] { return !IsIconic(window) && GetForegroundWindow() == window; }, 10s))
      << "the first window did not come back to the front";

  // --new-window is a program of its own: a window of its own, which stays
  // (and is ended with the test).
  {
    GuiProgram own({exe, "--new-window"});
    EXPECT_NE(find_window(own.pid(), L"Pelmora", L"", 120s), nullptr) << "no second window";
    EXPECT_EQ(own.wait(0ms), std::nullopt);
  }

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.wait(60s), std::optional<DWORD>(0));
  EXPECT_FALSE(fs::exists(data / "crash.log")) << test::read_file(data / "crash.log");
}

}  // namespace
}  // namespace pelmora
