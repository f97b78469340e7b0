#include <windows.h>

#include "platform/window_front.h"

namespace pelmora::platform {

void bring_to_front(std::uintptr_t window) noexcept {
  HWND top = GetAncestor(reinterpret_cast<HWND>(window), GA_ROOT);
  if (!top) return;
  if (IsIconic(top)) ShowWindow(top, SW_RESTORE);
  // Allowed by the start that handed over the links (AllowSetForegroundWindow).
  SetForegroundWindow(top);
}

}  // namespace pelmora::platform
