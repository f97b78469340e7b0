/*
 * Supplies the Windows values: a letter's virtual-key code equals its capital's ASCII code, so V
 * is 86.
 */
#include "platform/key_codes.h"

#include <array>

namespace pelmora::platform {

const ShortcutKeyCodes SHORTCUT_KEY_CODES{.v = 86, .c = 67, .x = 88, .a = 65, .z = 90};

std::span<const std::string_view> toolkit_shortcut_keys() {
  static constexpr std::array<std::string_view, 5> keys = {"v", "c", "x", "a", "z"};
  return keys;
}

}  // namespace pelmora::platform
