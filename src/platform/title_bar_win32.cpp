#include "platform/title_bar.h"

#include <windows.h>

namespace pelmora::platform {

namespace {

// dwmapi is loaded at run time: older systems may lack the function, and the
// program must start there all the same.
class Library {
 public:
  explicit Library(const wchar_t* name) : module_(LoadLibraryW(name)) {}
  ~Library() {
    if (module_) FreeLibrary(module_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

using SetWindowAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

constexpr DWORD kUseImmersiveDarkMode = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr DWORD kCaptionColor = 35;          // DWMWA_CAPTION_COLOR
constexpr DWORD kTextColor = 36;             // DWMWA_TEXT_COLOR

}  // namespace

void style_title_bar(std::uintptr_t frame, std::uint32_t caption_color, std::uint32_t text_color) noexcept {
  Library dwm(L"dwmapi.dll");
  if (!dwm.get()) return;
  auto set = reinterpret_cast<SetWindowAttribute>(
      reinterpret_cast<void*>(GetProcAddress(dwm.get(), "DwmSetWindowAttribute")));
  if (!set) return;
  HWND hwnd = reinterpret_cast<HWND>(frame);
  const struct {
    DWORD attribute;
    std::int32_t value;
  } pairs[] = {
      {kUseImmersiveDarkMode, 1},
      {kCaptionColor, static_cast<std::int32_t>(caption_color)},
      {kTextColor, static_cast<std::int32_t>(text_color)},
  };
  // A system that does not know an attribute refuses it; the results are not
  // looked at, and the window keeps its default look for that attribute.
  for (const auto& p : pairs) set(hwnd, p.attribute, &p.value, sizeof p.value);
}

}  // namespace pelmora::platform
