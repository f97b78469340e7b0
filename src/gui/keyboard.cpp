// The keyboard's rules: the Ctrl shortcuts in every layout.
#include "gui/keyboard.h"

#include <algorithm>
#include <string>

#include "platform/key_codes.h"

namespace pelmora {

using platform::SHORTCUT_KEY_CODES;

const std::array<Shortcut, 5> SHORTCUT_KEYCODES = {{
    {SHORTCUT_KEY_CODES.v, "<<Paste>>"},
    {SHORTCUT_KEY_CODES.c, "<<Copy>>"},
    {SHORTCUT_KEY_CODES.x, "<<Cut>>"},
    {SHORTCUT_KEY_CODES.a, "<<SelectAll>>"},
    {SHORTCUT_KEY_CODES.z, "<<Undo>>"},
}};

const int PASTE_KEYCODE = SHORTCUT_KEY_CODES.v;

const std::span<const std::string_view> LATIN_SHORTCUT_KEYS = platform::toolkit_shortcut_keys();

bool is_text_input_class(std::string_view window_class) {
  return std::ranges::find(TEXT_INPUTS, window_class) != TEXT_INPUTS.end();
}

// The key code alone picks the action; the key symbol only tells whether the toolkit will act by
// itself. With the V key in a text input, "Cyrillic_em" yields generate with "<<Paste>>", while a
// symbol in LATIN_SHORTCUT_KEYS yields nothing.
CtrlAction ctrl_key_action(int keycode, std::string_view keysym, bool text_input) {
  const auto shortcut = std::ranges::find(SHORTCUT_KEYCODES, keycode, &Shortcut::keycode);
  if (shortcut == SHORTCUT_KEYCODES.end()) return {};
  // Decided before the key symbol is looked at, so outside a text input the V key gives
  // paste_links in Latin layouts too.
  if (!text_input) {
    if (shortcut->event == "<<Paste>>") return {CtrlAction::Kind::paste_links, {}};
    return {};
  }
  // With Shift or Caps Lock the symbol arrives as "V"; only ASCII letters are folded, whatever the
  // locale.
  std::string lower(keysym);
  std::ranges::transform(lower, lower.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (std::ranges::find(LATIN_SHORTCUT_KEYS, lower) != LATIN_SHORTCUT_KEYS.end()) return {};
  return {CtrlAction::Kind::generate, shortcut->event};
}

}  // namespace pelmora
