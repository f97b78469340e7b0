// Pelmora: downloads video and audio from web pages through yt-dlp.
#include <cstdio>
#include <cstdlib>

#include "gui/app.h"
#include "platform/children.h"

namespace {

int start() {
  const int status = pelmora::main_guarded();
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
#include <windows.h>
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return start(); }
#else
int main() { return start(); }
#endif
