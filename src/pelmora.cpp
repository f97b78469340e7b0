// Pelmora: downloads video and audio from web pages through yt-dlp.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/app.h"
#include "platform/children.h"

namespace {

int start(const std::vector<std::string>& args) {
  const int status = pelmora::main_guarded(args);
  // A child that a detached worker still waits for (a version check that
  // hangs) must not outlive the program.
  pelmora::platform::end_children();
  // Detached workers (a cover fetch stuck on a server that never answers, a
  // stop thread) may still be inside libcurl or the engine's patterns: the
  // process ends here without running static destructors under them.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/wide_win32.h"

// The arguments as the C runtime would split the command line, in UTF-8.
std::vector<std::string> arguments() {
  std::vector<std::string> args;
  int count = 0;
  if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) args.push_back(pelmora::platform::narrow(argv[i]));
    LocalFree(argv);
  }
  return args;
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return start(arguments()); }
#else
int main(int argc, char** argv) {
  return start(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#endif
