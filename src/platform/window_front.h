// Bringing the program's window to the front when another start of the
// program hands it links.
//
// Thread safety: call it on the thread that owns the window.
#pragma once

#include <cstdint>

namespace pelmora::platform {

// Asks for the top-level window that holds `window` to be shown
// de-iconified, in front of the others, with the keyboard focus.
// X11: `window` is any X window of the top-level (Tk's "winfo id"); the
// request goes to the window manager as _NET_ACTIVE_WINDOW, since most
// window managers ignore a program raising its own window; without a window
// manager the window is raised and given the focus directly. Windows:
// `window` is any HWND of the top-level (Tk's "winfo id"); its top-level is restored and made
// the foreground window, which the system allows because the start that
// handed over the links allowed it. Never fails and never reports.
void bring_to_front(std::uintptr_t window) noexcept;

}  // namespace pelmora::platform
