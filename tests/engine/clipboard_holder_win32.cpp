// Holds the Windows clipboard open for the clipboard tests, as another
// program would: opens it, prints "held", keeps it open until its standard
// input ends, closes it and prints "released".
#include <windows.h>

#include <cstdio>

int main() {
  // With a window of its own, as programs hold it: Wine lets a second
  // OpenClipboard without a window in while the first one had none either.
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!window || !OpenClipboard(window)) {
    std::puts("cannot open the clipboard");
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  char buffer[256];
  while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
  }
  CloseClipboard();
  DestroyWindow(window);
  std::puts("released");
  std::fflush(stdout);
  return 0;
}
