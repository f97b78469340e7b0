// The keyboard layout of the current X display, for tests of keys in other
// layouts than the Latin one.
#pragma once

#include <string>

namespace pelmora::test {

// Sets the layouts of the current DISPLAY (setxkbmap -layout, e.g. "us,ru")
// and locks the group `group` (0 for the first layout) the way a layout
// switcher does: xdotool's own group changes last for one key only. Returns
// the group the server reports afterwards, or -1 when it cannot be asked.
int set_keyboard_layout(const std::string& layouts, int group = 0);

}  // namespace pelmora::test
