// Screenshots of a Tk window for the galleries: ImageMagick's "import" on
// X11, the window's client area read back through GDI on Windows. Header
// only: the galleries link the theme, whose PNG encoder the Windows side uses.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/support.h"
#include "tk/interp.h"
#ifdef _WIN32
#include <windows.h>

#include <fstream>

#include "theme/png.h"
#endif

namespace pelmora::test {

#ifdef _WIN32
// The window's client area as drawn on screen, written as a PNG. Returns
// false when the window cannot be read back or is not drawn yet; with
// `previous` (the pixels of the last call), also when the picture differs
// from it, which it then replaces (a window still being drawn).
inline bool write_client_area_png(HWND window, const std::string& file,
                                  std::vector<std::uint8_t>* previous = nullptr) {
  RECT r;
  if (!GetClientRect(window, &r) || r.right <= 0 || r.bottom <= 0) return false;
  const int width = r.right, height = r.bottom;
  // From the screen, not the window: Tk's widgets are child windows of their
  // own, which the window's own device context leaves out.
  POINT origin{0, 0};
  if (!ClientToScreen(window, &origin)) return false;
  HDC screen = GetDC(nullptr);
  if (!screen) return false;
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const bool copied = BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  const bool read =
      copied && GetDIBits(memory, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS) == height;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!read) return false;
  // A window that the display has not drawn yet reads back as one colour.
  bool flat = true;
  for (size_t i = 4; i < pixels.size() && flat; i += 4)
    flat = std::equal(pixels.begin() + static_cast<std::ptrdiff_t>(i),
                      pixels.begin() + static_cast<std::ptrdiff_t>(i) + 3, pixels.begin());
  if (flat) return false;
  for (size_t i = 0; i < pixels.size(); i += 4) {  // BGRX to RGBA
    std::swap(pixels[i], pixels[i + 2]);
    pixels[i + 3] = 255;
  }
  // Drawing may still go on: the caller compares this picture with the next
  // one. A blinking text cursor is the only change a finished window shows:
  // pictures that differ in fewer than one pixel in 50 agree.
  if (previous) {
    std::size_t differing = 0;
    if (previous->size() == pixels.size()) {
      for (std::size_t i = 0; i < pixels.size(); i += 4)
        differing += !std::equal(pixels.begin() + static_cast<std::ptrdiff_t>(i),
                                 pixels.begin() + static_cast<std::ptrdiff_t>(i) + 3,
                                 previous->begin() + static_cast<std::ptrdiff_t>(i));
    }
    const bool agree = previous->size() == pixels.size() && differing * 50 < pixels.size() / 4;
    *previous = pixels;
    if (!agree) return false;
  }
  const pelmora::Bytes png = pelmora::encode_png(width, height, pixels);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}
#endif

// Waits until the X server (or Windows) has drawn everything, then writes a
// PNG of `window` (a Tk path) to `file`. Returns false on failure.
inline bool write_screenshot(tk::Interp& tk, const std::string& window, const std::string& file) {
  // Let the server finish drawing before the window is read back.
  bool ready = false;
  tk.after(std::chrono::milliseconds(300), [&] { ready = true; });
  while (!ready) tk.do_one_event(true);
  tk.update();
  const std::string id = tk.call("winfo", "id", window).str();
#ifdef _WIN32
  // Under Wine on a busy machine the window reaches the screen late and is
  // drawn piece by piece: read it back until two pictures in a row agree.
  const HWND handle = reinterpret_cast<HWND>(std::stoull(id, nullptr, 16));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::vector<std::uint8_t> previous;
  while (!write_client_area_png(handle, file, &previous)) {
    // Something keeps moving (an indeterminate progress bar): the latest
    // picture that shows a drawn window then has to do.
    if (std::chrono::steady_clock::now() >= deadline) return write_client_area_png(handle, file);
    bool next = false;
    tk.after(std::chrono::milliseconds(500), [&] { next = true; });
    while (!next) tk.do_one_event(true);
    tk.update();
  }
  return true;
#else
  return run({require_tool("import").string(), "-window", id, file}) == 0;
#endif
}

}  // namespace pelmora::test
