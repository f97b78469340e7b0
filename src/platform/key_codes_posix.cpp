/*
 * Supplies the X11 values; the key list is static because the returned span only points into it.
 */
#include "platform/key_codes.h"

#include <array>

namespace pelmora::platform {

const ShortcutKeyCodes SHORTCUT_KEY_CODES{.v = 55, .c = 54, .x = 53, .a = 38, .z = 52};

std::span<const std::string_view> toolkit_shortcut_keys() {
  static constexpr std::array<std::string_view, 4> keys = {"v", "c", "x", "z"};
  return keys;
}

}  // namespace pelmora::platform
