// Another program that copies to the Windows clipboard, for the clipboard
// watch's tests: puts its argument there as CF_UNICODETEXT with a window of
// its own as the owner, prints "put" (or why not), and keeps the window until
// its standard input ends.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

bool put(HWND owner, const wchar_t* text) {
  // Another program may hold the clipboard for a moment.
  bool opened = false;
  for (int attempt = 0; attempt < 100 && !(opened = OpenClipboard(owner)); ++attempt) Sleep(20);
  if (!opened) return false;
  EmptyClipboard();
  const std::size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  bool done = false;
  if (memory) {
    std::memcpy(GlobalLock(memory), text, bytes);
    GlobalUnlock(memory);
    done = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    if (!done) GlobalFree(memory);
  }
  CloseClipboard();
  return done;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!window || !put(window, argv[1])) {
    std::puts("cannot put the text on the clipboard");
    return 1;
  }
  std::puts("put");
  std::fflush(stdout);
  char buffer[256];
  while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
  }
  DestroyWindow(window);
  return 0;
}
