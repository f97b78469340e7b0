// What a Ctrl key does, by key code, key symbol and the widget it reaches.
#include "gui/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/key_codes.h"

namespace pelmora {
namespace {

using Kind = CtrlAction::Kind;
const platform::ShortcutKeyCodes& K = platform::SHORTCUT_KEY_CODES;

TEST(CtrlKeyAction, FollowsThePhysicalKeyInEveryLayout) {
  struct Case {
    int keycode;
    const char* keysym;
    bool text_input;
    Kind kind;
    const char* event;
  };
  const Case cases[] = {
      // Cyrillic letters on the shortcut keys: the program generates the event.
      {K.v, "Cyrillic_em", true, Kind::generate, "<<Paste>>"},
      {K.c, "Cyrillic_es", true, Kind::generate, "<<Copy>>"},
      {K.x, "Cyrillic_che", true, Kind::generate, "<<Cut>>"},
      {K.a, "Cyrillic_ef", true, Kind::generate, "<<SelectAll>>"},
      {K.z, "Cyrillic_ya", true, Kind::generate, "<<Undo>>"},
      // Latin letters the toolkit handles itself, in either case.
      {K.v, "v", true, Kind::nothing, ""},
      {K.c, "C", true, Kind::nothing, ""},
      {K.x, "x", true, Kind::nothing, ""},
      {K.z, "z", true, Kind::nothing, ""},
      // Outside text inputs only the paste key acts, whatever its letter.
      {K.v, "v", false, Kind::paste_links, ""},
      {K.v, "Cyrillic_em", false, Kind::paste_links, ""},
      {K.c, "c", false, Kind::nothing, ""},
      {K.a, "Cyrillic_ef", false, Kind::nothing, ""},
      // Other keys are not shortcuts.
      {K.v + 1000, "Cyrillic_em", true, Kind::nothing, ""},
  };
  for (const Case& c : cases) {
    const CtrlAction action = ctrl_key_action(c.keycode, c.keysym, c.text_input);
    EXPECT_EQ(action.kind, c.kind) << c.keysym << " " << c.text_input;
    EXPECT_EQ(action.event, c.event) << c.keysym;
  }
}

TEST(CtrlKeyAction, LatinCtrlASelectsAllWhereTheToolkitDoesNot) {
  const bool toolkit_selects_all =
      std::ranges::find(platform::toolkit_shortcut_keys(), std::string_view("a")) !=
      platform::toolkit_shortcut_keys().end();
  const CtrlAction action = ctrl_key_action(K.a, "a", true);
  EXPECT_EQ(action.kind, toolkit_selects_all ? Kind::nothing : Kind::generate);
}

TEST(TextInputs, AreTheTextEntryAndTtkEntryFamilies) {
  for (const char* c : {"Text", "Entry", "TEntry", "TCombobox", "TSpinbox"})
    EXPECT_TRUE(is_text_input_class(c)) << c;
  for (const char* c : {"TButton", "TCheckbutton", "Menu", "Canvas", "TFrame", ""})
    EXPECT_FALSE(is_text_input_class(c)) << c;
}

}  // namespace
}  // namespace pelmora
