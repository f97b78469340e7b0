// A stand-in for dwmapi.dll that records the DwmSetWindowAttribute calls it
// gets. It sits beside the title-bar test program only, where the system
// loads it before its own dwmapi.dll.
#include <windows.h>

namespace {

struct Call {
  HWND window;
  DWORD attribute;
  LONG value;  // the first four bytes of the attribute's data
  DWORD size;
};

Call calls[16];
int count = 0;

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT WINAPI
    DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID data, DWORD size) {
  if (count < 16) {
    LONG value = 0;
    if (data && size >= sizeof value) CopyMemory(&value, data, sizeof value);
    calls[count++] = {window, attribute, value, size};
  }
  return S_OK;
}

// Copies up to `max` recorded calls, oldest first, as four values each
// (window, attribute, value, size); returns how many calls there were.
__declspec(dllexport) int WINAPI recorded_calls(LONG_PTR* out, int max) {
  for (int i = 0; i < count && i < max; ++i) {
    out[4 * i] = reinterpret_cast<LONG_PTR>(calls[i].window);
    out[4 * i + 1] = static_cast<LONG_PTR>(calls[i].attribute);
    out[4 * i + 2] = calls[i].value;
    out[4 * i + 3] = static_cast<LONG_PTR>(calls[i].size);
  }
  return count;
}
}
