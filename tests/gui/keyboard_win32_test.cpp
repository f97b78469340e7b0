// The shortcut table on Windows: the virtual-key codes of the letter keys, and
// Ctrl+A among the shortcuts the toolkit handles itself.
#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

#include "gui/keyboard.h"

namespace pelmora {
namespace {

TEST(WindowsShortcuts, AreTheVirtualKeyCodesOfTheLetters) {
  const std::array<Shortcut, 5> expected = {
      {{86, "<<Paste>>"}, {67, "<<Copy>>"}, {88, "<<Cut>>"}, {65, "<<SelectAll>>"}, {90, "<<Undo>>"}}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(SHORTCUT_KEYCODES[i].keycode, expected[i].keycode);
    EXPECT_EQ(SHORTCUT_KEYCODES[i].event, expected[i].event);
  }
  EXPECT_EQ(PASTE_KEYCODE, 86);
  EXPECT_EQ(std::vector<std::string_view>(LATIN_SHORTCUT_KEYS.begin(), LATIN_SHORTCUT_KEYS.end()),
            (std::vector<std::string_view>{"v", "c", "x", "a", "z"}));
  EXPECT_EQ(ctrl_key_action(65, "a", true).kind, CtrlAction::Kind::nothing);
}

}  // namespace
}  // namespace pelmora
