// The keyboard's rules that need no window: which Ctrl key stands for which
// editing action, in every keyboard layout, and what a Ctrl key does where.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace pelmora {

// A physical key (its key code, see platform/key_codes.h) and the virtual
// event it stands for with Ctrl.
struct Shortcut {
  int keycode;
  std::string_view event;
};
// V: "<<Paste>>", C: "<<Copy>>", X: "<<Cut>>", A: "<<SelectAll>>", Z: "<<Undo>>".
extern const std::array<Shortcut, 5> SHORTCUT_KEYCODES;
// The V key.
extern const int PASTE_KEYCODE;
// The key symbols whose Ctrl shortcut the toolkit itself already turns into
// its virtual event; for them a second event would repeat the action.
extern const std::span<const std::string_view> LATIN_SHORTCUT_KEYS;
// The window classes that count as text inputs: the Tk text and entry, the
// ttk entry and the widgets built on it.
inline constexpr std::array<std::string_view, 5> TEXT_INPUTS = {"Text", "Entry", "TEntry", "TCombobox",
                                                                "TSpinbox"};

bool is_text_input_class(std::string_view window_class);

// What a Ctrl key press does, decided by its key code, its key symbol and
// whether it arrived at a text input.
struct CtrlAction {
  enum class Kind {
    nothing,
    generate,     // generate `event` on the widget, so that the widget acts by itself
    paste_links,  // append the clipboard's links to the link field
  };
  Kind kind = Kind::nothing;
  std::string_view event;
};
CtrlAction ctrl_key_action(int keycode, std::string_view keysym, bool text_input);

}  // namespace pelmora
