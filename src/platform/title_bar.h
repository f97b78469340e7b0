// Dark title bars for top-level windows.
//
// On Windows the desktop window manager draws the title bar; it is switched to
// dark mode and given the caption and text colours. Other systems draw title
// bars in their own window manager, and nothing is done there.
//
// Thread safety: call it on the thread that owns the window.
#pragma once

#include <cstdint>

namespace pelmora::platform {

// `frame` is the window's outer frame handle (an HWND on Windows); colours are
// COLORREF values (0x00BBGGRR). Never fails and never reports: a system that
// lacks the interface, or refuses an attribute, keeps its default look.
void style_title_bar(std::uintptr_t frame, std::uint32_t caption_color, std::uint32_t text_color) noexcept;

}  // namespace pelmora::platform
