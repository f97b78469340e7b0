/*
 * Loads the layouts by running setxkbmap, then locks the group over a short-lived Xlib connection
 * and asks the server what it now holds.
 */
#include "support/keyboard_layout.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <memory>
#include <stdexcept>

#include "support/support.h"

namespace pelmora::test {

int set_keyboard_layout(const std::string& layouts, int group) {
  // The layouts go first because the group counts within them: with "us,ru", 1 means ru.
  if (run({require_tool("setxkbmap").string(), "-layout", layouts}) != 0)
    throw std::runtime_error("setxkbmap -layout " + layouts + " failed");
  const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) return -1;
  XkbLockGroup(display.get(), XkbUseCoreKbd, static_cast<unsigned>(group));
  XSync(display.get(), False);
  XkbStateRec state{};
  return XkbGetState(display.get(), XkbUseCoreKbd, &state) == Success ? state.locked_group : -1;
}

}  // namespace pelmora::test
