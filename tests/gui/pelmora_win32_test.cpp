// pelmora.exe under Windows (Wine and Xvfb on the build machine): it starts
// and shows its window, ends on the window's close request and writes its
// settings with CR LF line ends; without its Tcl library it reports the
// failure in the last-resort message box and in crash.log.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/wide_win32.h"
#include "support/gui_program_win32.h"
#include "support/png_histogram.h"
#include "support/scoped_env.h"
#include "support/support.h"
#include "support/window_shot.h"
#include "theme/theme.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::find_window;
using test::GuiProgram;

TEST(PelmoraWin32, StartsShowsItsWindowAndSavesOnClose) {
  test::TempDir appdata;
  test::ScopedEnv env("APPDATA", appdata.path().string());
  GuiProgram pelmora({(test::build_dir() / "pelmora.exe").string()});
  HWND window = find_window(pelmora.pid(), L"Pelmora", L"", 120s);
  ASSERT_NE(window, nullptr) << "no window";
  // The window drawn in its dark colours; kept for people to look at.
  const auto shot = test::build_dir() / "tests" / "pelmora_win32.png";
  fs::remove(shot);
  // Drawing takes a while on a loaded machine: read back until it is done.
  bool drawn = false;
  for (const auto deadline = std::chrono::steady_clock::now() + 90s;
       !drawn && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(200ms);
    drawn = test::write_client_area_png(window, shot.string()) &&
            test::histogram(shot.string())[std::string(ACCENT)] > 100 &&
            test::histogram(shot.string())[std::string(SURFACE_2)] > 5000;  // the fields
  }
  EXPECT_TRUE(drawn);
  auto counts = test::histogram(shot.string());
  EXPECT_GT(counts[std::string(SURFACE)], 1000);
  EXPECT_GT(counts[std::string(ACCENT)], 100);  // the "Скачать" button

  PostMessageW(window, WM_CLOSE, 0, 0);
  const auto code = pelmora.wait(60s);
  std::error_code ec;
  if (fs::exists(appdata / "Pelmora" / "crash.log", ec))
    ADD_FAILURE() << "crash.log: " << test::read_file(appdata / "Pelmora" / "crash.log");
  ASSERT_EQ(code, std::optional<DWORD>(0));
  const std::string settings = test::read_file(appdata / "Pelmora" / "settings.json");
  EXPECT_NE(settings.find("\"geometry\""), std::string::npos) << settings;
  EXPECT_NE(settings.find("\r\n"), std::string::npos) << settings;
  for (size_t at = settings.find('\n'); at != std::string::npos; at = settings.find('\n', at + 1))
    EXPECT_EQ(settings[at - 1], '\r') << "a line end without CR at " << at;
}

TEST(PelmoraWin32, WithoutItsTclLibraryShowsTheLastResortMessage) {
  test::TempDir appdata, install;
  test::ScopedEnv env("APPDATA", appdata.path().string());
  for (const char* file : {"pelmora.exe", "tcl86.dll", "tk86.dll"})
    fs::copy_file(test::build_dir() / file, install / file);
  GuiProgram pelmora({(install / "pelmora.exe").string()});
  HWND box = find_window(pelmora.pid(), L"Pelmora", L"#32770", 120s);
  ASSERT_NE(box, nullptr) << "no message box";
  wchar_t text[4096] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 4096);
  EXPECT_EQ(platform::narrow(text).rfind("Не удалось запустить программу.", 0), 0u) << platform::narrow(text);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(pelmora.wait(60s).has_value());
  const std::string log = test::read_file(appdata / "Pelmora" / "crash.log");
  EXPECT_NE(log.find("TclError"), std::string::npos) << log;
}

}  // namespace
}  // namespace pelmora
