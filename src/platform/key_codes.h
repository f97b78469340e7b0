// The key codes of the five shortcut letter keys, as the toolkit reports them
// in a key event (Tk's %k), and the keys whose Ctrl shortcut the toolkit
// already turns into its virtual event by itself.
//
// A key code names the physical key, whatever keyboard layout is active, so
// the keys that carry V, C, X, A and Z in the Latin layout are recognised also
// when a Cyrillic layout gives them other letters.
//
// Windows: the virtual-key codes of the letters. X11: the server's key codes
// of a PC keyboard (the same in every layout).
#pragma once

#include <span>
#include <string_view>

namespace pelmora::platform {

struct ShortcutKeyCodes {
  int v, c, x, a, z;
};

// The key codes on this system.
extern const ShortcutKeyCodes SHORTCUT_KEY_CODES;

// The key symbols (lower case) of the Ctrl shortcuts that the toolkit turns
// into its virtual events on this system. Windows: "v", "c", "x", "a", "z".
// X11: the same without "a": Tk there selects all with Ctrl+/ and gives
// Ctrl+A its Emacs meaning (line start), so the program adds select-all.
std::span<const std::string_view> toolkit_shortcut_keys();

}  // namespace pelmora::platform
