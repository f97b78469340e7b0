// The dark title bar on Windows: which attributes reach the desktop window
// manager, and that the system's own dwmapi (a stub under Wine) does no harm.
//
// This program runs from a folder of its own with a recording stand-in for
// dwmapi.dll beside it (tests/dwm), which the system loads first.
#include "platform/title_bar.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace pelmora::platform {
namespace {

// A plain top-level window of the test's own.
class Window {
 public:
  Window()
      : hwnd_(CreateWindowExW(0, L"STATIC", L"title bar", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                              nullptr, nullptr, nullptr)) {}
  ~Window() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  HWND get() const { return hwnd_; }

 private:
  HWND hwnd_;
};

struct Call {
  HWND window;
  DWORD attribute;
  LONG value;
  DWORD size;
  bool operator==(const Call&) const = default;
};

// The calls the stand-in has recorded; fails the test when the loaded
// dwmapi.dll is not the stand-in.
std::vector<Call> recorded() {
  HMODULE dwm = GetModuleHandleW(L"dwmapi.dll");
  using Recorded = int(WINAPI*)(LONG_PTR*, int);
  auto get =
      dwm ? reinterpret_cast<Recorded>(reinterpret_cast<void (*)()>(GetProcAddress(dwm, "recorded_calls")))
          : nullptr;
  if (!get) {
    ADD_FAILURE() << "the recording dwmapi.dll was not loaded";
    return {};
  }
  LONG_PTR raw[4 * 16];
  const int n = get(raw, 16);
  std::vector<Call> calls;
  for (int i = 0; i < n && i < 16; ++i)
    calls.push_back({reinterpret_cast<HWND>(raw[4 * i]), static_cast<DWORD>(raw[4 * i + 1]),
                     static_cast<LONG>(raw[4 * i + 2]), static_cast<DWORD>(raw[4 * i + 3])});
  return calls;
}

TEST(TitleBarWin32, AsksForDarkModeThenTheCaptionAndTextColours) {
  Window window;
  ASSERT_TRUE(window.get());
  // style_title_bar loads dwmapi.dll for the time of the call; holding it
  // here keeps the stand-in's record alive between the calls.
  HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
  ASSERT_TRUE(dwm);
  const std::size_t before = recorded().size();
  style_title_bar(reinterpret_cast<std::uintptr_t>(window.get()), 0x00282523, 0x00F0EDEA);
  std::vector<Call> calls = recorded();
  ASSERT_EQ(calls.size(), before + 3);
  calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_EQ(calls, (std::vector<Call>{{window.get(), 20, 1, 4},              // DWMWA_USE_IMMERSIVE_DARK_MODE
                                      {window.get(), 35, 0x00282523, 4},     // DWMWA_CAPTION_COLOR
                                      {window.get(), 36, 0x00F0EDEA, 4}}));  // DWMWA_TEXT_COLOR
  FreeLibrary(dwm);
}

}  // namespace
}  // namespace pelmora::platform
