// The edit menu with real input on a private display: a right click focuses
// the field and opens the menu at the pointer, and each entry, chosen with
// the mouse or the keyboard, does its work through the field's own event.
#include "widgets/edit_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/desktop.h"
#include "support/desktop_suite.h"
#include "support/gui_wait.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {
namespace {

class EditMenuTest : public test::DesktopSuite</*window_manager=*/false> {
 protected:
  tk::Window root{tk, "."};
  tk::Window other{tk, ".other"};
  tk::Window field{tk, ".field"};
  tk::Window menu{tk, ".field.edit_menu"};
  std::vector<std::string> events;

  void SetUp() override {
    root.wm_geometry("600x200+0+0");
    other = root.create("ttk::entry", "other");
    field = root.create("ttk::entry", "field");
    tk.call("place", other.path(), "-x", 20, "-y", 20, "-width", 300);
    tk.call("place", field.path(), "-x", 20, "-y", 80, "-width", 300);
    edit_menu(field);
    for (const char* e : {"<<Cut>>", "<<Copy>>", "<<Paste>>", "<<SelectAll>>"})
      field.bind(
          e, [this, e] { events.emplace_back(e); }, true);
    ASSERT_TRUE(test::wait_until(tk, [&] { return field.mapped(); }));
    // With no window manager, the pointer over the window gives it the
    // keyboard.
    test::xdotool({"mousemove", "500", "170"});
    other.focus();
    ASSERT_TRUE(test::wait_until(tk, [&] { return focus() == other.path(); }));
  }
  void TearDown() override {
    for (const std::string& child : tk.call("winfo", "children", ".").to_strings()) tk.call("destroy", child);
    test::settle(tk);
  }

  // Right-clicks the field at (x, y) inside it and waits for the menu.
  void open_menu(int x = 40, int y = 8) {
    // Sends Tk's pending requests (a window just mapped) to the server first.
    test::settle(tk);
    test::xdotool({"mousemove", std::to_string(field.rootx() + x), std::to_string(field.rooty() + y)});
    test::xdotool({"click", "3"});
    ASSERT_TRUE(test::wait_until(tk, [&] { return menu.mapped(); })) << "the menu did not open";
    test::settle(tk);
  }
  void hover_entry(int index) {
    int y = menu.rooty() + static_cast<int>(menu.call("yposition", index).to_int()) + 5;
    test::xdotool({"mousemove", std::to_string(menu.rootx() + 20), std::to_string(y)});
  }
  // Clicks the menu entry at `index`.
  void click_entry(int index) {
    hover_entry(index);
    test::xdotool({"click", "1"});
    ASSERT_TRUE(test::wait_until(tk, [&] { return !menu.mapped(); })) << "the menu stayed open";
    test::settle(tk);
  }
  std::string content() { return field.call("get").str(); }
  std::string focus() { return tk.call("focus").str(); }
};

TEST_F(EditMenuTest, HasTheFourCommandsInTheDarkColours) {
  ASSERT_TRUE(menu.exists());
  EXPECT_EQ(tk.call("winfo", "class", menu.path()).str(), "Menu");
  EXPECT_EQ(menu.call("index", "end").to_int(), 3);
  const char* labels[] = {"Вырезать", "Копировать", "Вставить", "Выделить всё"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(menu.call("type", i).str(), "command");
    EXPECT_EQ(menu.call("entrycget", i, "-label").str(), labels[i]);
    EXPECT_EQ(menu.call("entrycget", i, "-state").str(), "normal");
  }
  EXPECT_FALSE(menu.cget("-tearoff").to_bool());
  EXPECT_EQ(menu.cget("-background").str(), SURFACE_2);
  EXPECT_EQ(menu.cget("-foreground").str(), TEXT);
  EXPECT_EQ(menu.cget("-activebackground").str(), SURFACE_3);
  EXPECT_EQ(menu.cget("-activeforeground").str(), TEXT);
  EXPECT_EQ(menu.cget("-borderwidth").to_int(), 0);
}

TEST_F(EditMenuTest, RightClickFocusesTheFieldThenOpensTheMenuAtThePointer) {
  std::string focus_at_map;
  menu.bind(
      "<Map>", [&] { focus_at_map = tk.call("focus").str(); }, true);
  ASSERT_EQ(focus(), other.path());
  open_menu(40, 8);
  EXPECT_EQ(focus_at_map, field.path());
  EXPECT_EQ(menu.rootx(), field.rootx() + 40);
  EXPECT_EQ(menu.rooty(), field.rooty() + 8);
  test::xdotool({"key", "Escape"});
  ASSERT_TRUE(test::wait_until(tk, [&] { return !menu.mapped(); }));
  EXPECT_TRUE(events.empty());
}

TEST_F(EditMenuTest, EachEntryGeneratesItsEventOnTheField) {
  const char* expected[] = {"<<Cut>>", "<<Copy>>", "<<Paste>>", "<<SelectAll>>"};
  for (int i = 0; i < 4; ++i) {
    events.clear();
    open_menu();
    click_entry(i);
    EXPECT_EQ(events, std::vector<std::string>{expected[i]}) << i;
  }
}

TEST_F(EditMenuTest, EntriesWorkThroughTheFieldsOwnHandling) {
  field.call("insert", "end", "Привет [мир] $x");
  tk.call("clipboard", "clear");
  // Chosen by keyboard: the fourth entry, then Return.
  open_menu();
  // The pointer on the first entry makes it the active one; the keys go to
  // the menu under the pointer.
  hover_entry(0);
  ASSERT_TRUE(test::wait_until(tk, [&] { return menu.call("index", "active").str() == "0"; }));
  for (int i = 0; i < 3; ++i) test::xdotool({"key", "Down"});
  test::xdotool({"key", "Return"});
  ASSERT_TRUE(test::wait_until(tk, [&] { return !menu.mapped(); }));
  test::settle(tk);
  ASSERT_EQ(events, std::vector<std::string>{"<<SelectAll>>"});
  EXPECT_TRUE(field.call("selection", "present").to_bool());

  open_menu();
  click_entry(1);  // Копировать
  EXPECT_EQ(tk.call("clipboard", "get").str(), "Привет [мир] $x");
  EXPECT_EQ(content(), "Привет [мир] $x");

  open_menu();
  click_entry(0);  // Вырезать
  EXPECT_EQ(content(), "");

  open_menu();
  click_entry(2);  // Вставить
  EXPECT_EQ(content(), "Привет [мир] $x");
  EXPECT_EQ(focus(), field.path());
}

TEST_F(EditMenuTest, WorksOnAReadOnlyField) {
  field.call("insert", "end", "только чтение");
  field.configure({{"-state", "readonly"}});
  tk.call("clipboard", "clear");
  open_menu();
  click_entry(3);  // Выделить всё
  open_menu();
  click_entry(1);  // Копировать
  EXPECT_EQ(tk.call("clipboard", "get").str(), "только чтение");
  EXPECT_EQ(events, (std::vector<std::string>{"<<SelectAll>>", "<<Copy>>"}));
}

TEST_F(EditMenuTest, ReplacesAnEarlierMenuAndRightClickBinding) {
  int earlier = 0;
  tk::Window text = root.create("text", "text", {{"-height", 2}});
  tk.call("place", text.path(), "-x", 20, "-y", 120, "-width", 300);
  text.bind("<Button-3>", [&] { ++earlier; });

  edit_menu(text);
  edit_menu(text);
  field = text;
  menu = tk::Window(tk, text.child_path("edit_menu"));
  ASSERT_TRUE(test::wait_until(tk, [&] { return text.mapped(); }));
  open_menu();
  EXPECT_EQ(earlier, 0);
  EXPECT_EQ(tk.call("winfo", "children", text.path()).to_strings(), std::vector<std::string>{menu.path()});
  test::xdotool({"key", "Escape"});
  ASSERT_TRUE(test::wait_until(tk, [&] { return !menu.mapped(); }));
  EXPECT_TRUE(test::wait_until(tk, [&] { return focus() == text.path(); }));
}

}  // namespace
}  // namespace pelmora
