// The link field with real input on a private display: typing (Latin and
// Cyrillic), pasting with the keyboard and from the edit menu, clicking the
// placeholder, and the focus outline following the keyboard focus.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/desktop.h"
#include "support/desktop_suite.h"
#include "support/gui_wait.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"
#include "widgets/link_input.h"

namespace pelmora {
namespace {

class LinkInputInput : public test::DesktopSuite</*window_manager=*/false> {
 protected:
  tk::Window root{tk, "."};
  std::unique_ptr<LinkInput> input;
  tk::Window other{tk, ".other"};
  int changes = 0;

  void SetUp() override {
    root.wm_geometry("600x200+0+0");
    input = std::make_unique<LinkInput>(root, "input", theme, "Вставьте одну или несколько ссылок на видео");
    tk.call("place", input->window().path(), "-x", 20, "-y", 20, "-width", 500);
    other = root.create("ttk::entry", "other");
    tk.call("place", other.path(), "-x", 20, "-y", 150, "-width", 200);
    tk.bind(input->window().path(), "<<LinkInputChanged>>", {}, [this] { ++changes; });
    ASSERT_TRUE(test::wait_until(tk, [&] { return input->placeholder.mapped() && other.mapped(); }));
    test::settle(tk);
  }
  void TearDown() override {
    input.reset();
    for (const std::string& child : tk.call("winfo", "children", ".").to_strings()) tk.call("destroy", child);
    test::settle(tk);
  }

  // Clicks (button 1 unless told) at (x, y) inside `w`; with no window
  // manager the keyboard then goes to the window under the pointer.
  void click(const tk::Window& w, int x, int y, const char* button = "1") {
    test::settle(tk);
    test::xdotool({"mousemove", std::to_string(w.rootx() + x), std::to_string(w.rooty() + y)});
    test::xdotool({"click", button});
    test::settle(tk);
  }
  // Types `text` while the event loop runs: xdotool binds each character
  // missing from the keyboard map to a spare key for a moment only, so Tk
  // has to read the key while that binding holds. The thread only runs the
  // xdotool process; Tk stays on this thread.
  void type(const std::string& text) {
    std::thread typist([text] { test::xdotool({"type", "--delay", "60", text}); });
    test::wait_until(
        tk, [&] { return input->get().ends_with(text); }, std::chrono::seconds(10));
    typist.join();
    test::settle(tk);
  }
  void click_into_text() { click(input->text, input->text.width() - 10, input->text.height() / 2); }
  std::string focus() { return tk.call("focus").str(); }
  std::string style() { return input->window().cget("-style").str(); }
  bool placeholder_shown() { return tk.call("winfo", "manager", input->placeholder.path()).str() == "grid"; }
  int height() { return static_cast<int>(input->text.cget("-height").to_int()); }
  void copy_to_clipboard(const std::string& text) {
    tk.call("clipboard", "clear");
    tk.call("clipboard", "append", "--", text);
  }
};

TEST_F(LinkInputInput, ClickOnThePlaceholderFocusesTheTextAndLightsTheOutline) {
  ASSERT_EQ(style(), "Input.TFrame");
  click(input->placeholder, 10, input->placeholder.height() / 2);
  EXPECT_TRUE(test::wait_until(tk, [&] { return focus() == input->text.path(); }));
  EXPECT_TRUE(test::wait_until(tk, [&] { return style() == "InputFocus.TFrame"; }));

  click(other, 10, 5);
  EXPECT_TRUE(test::wait_until(tk, [&] { return focus() == other.path(); }));
  EXPECT_TRUE(test::wait_until(tk, [&] { return style() == "Input.TFrame"; }));
}

TEST_F(LinkInputInput, TypedTextHidesThePlaceholderAndDeletingShowsIt) {
  click_into_text();
  ASSERT_TRUE(test::wait_until(tk, [&] { return focus() == input->text.path(); }));
  const std::string typed = "https://пример.рф/видео?v=1";
  type(typed);
  ASSERT_TRUE(test::wait_until(tk, [&] { return input->get() == typed; })) << input->get();
  EXPECT_FALSE(placeholder_shown());
  EXPECT_GT(changes, 0);

  test::xdotool({"key", "Return"});
  type("x");
  ASSERT_TRUE(test::wait_until(tk, [&] { return input->get() == typed + "\nx"; })) << input->get();
  EXPECT_TRUE(test::wait_until(tk, [&] { return height() == 2; }));

  test::xdotool({"key", "ctrl+slash"});  // Tk's select-all on X11
  test::xdotool({"key", "BackSpace"});
  ASSERT_TRUE(test::wait_until(tk, [&] { return input->get().empty(); })) << input->get();
  EXPECT_TRUE(test::wait_until(tk, [&] { return placeholder_shown() && height() == 1; }));
}

TEST_F(LinkInputInput, PastingTenLinesShowsFourLines) {
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "https://example.com/watch?v=" + std::to_string(i) + "\n";
  ten.pop_back();
  copy_to_clipboard(ten);
  click_into_text();
  ASSERT_TRUE(test::wait_until(tk, [&] { return focus() == input->text.path(); }));
  test::xdotool({"key", "ctrl+v"});
  ASSERT_TRUE(test::wait_until(tk, [&] { return input->get() == ten; })) << input->get();
  EXPECT_TRUE(test::wait_until(tk, [&] { return height() == LinkInput::MAX_LINES; }));
  EXPECT_FALSE(placeholder_shown());
  // The rest scrolls inside the four lines.
  EXPECT_LT(input->text.call("yview").to_list()[1].to_double(), 1.0);
}

TEST_F(LinkInputInput, EditMenuPastesThroughTheTextsOwnPaste) {
  const std::string link = "https://example.com/[exec] $x {y}";
  int pastes = 0;
  input->text.bind(
      "<<Paste>>", [&] { ++pastes; }, true);
  tk::Window menu(tk, input->text.child_path("edit_menu"));
  // Over the placeholder of the empty field, then over the text beside a
  // link already there.
  struct Case {
    const char* name;
    bool over_placeholder;
    std::string expected;
  };
  for (const Case& c : {Case{"placeholder", true, link}, Case{"text", false, link + link}}) {
    copy_to_clipboard(link);
    other.focus();
    if (c.over_placeholder) {
      ASSERT_TRUE(placeholder_shown());
      click(input->placeholder, 20, input->placeholder.height() / 2, "3");
    } else {
      ASSERT_FALSE(placeholder_shown());
      click(input->text, input->text.width() - 20, input->text.height() / 2, "3");
    }
    ASSERT_TRUE(test::wait_until(tk, [&] { return menu.mapped(); })) << c.name;
    EXPECT_EQ(tk.call("focus", "-lastfor", ".").str(), input->text.path()) << c.name;
    int y = menu.rooty() + static_cast<int>(menu.call("yposition", 2).to_int()) + 5;  // "Вставить"
    test::xdotool({"mousemove", std::to_string(menu.rootx() + 20), std::to_string(y)});
    test::xdotool({"click", "1"});
    ASSERT_TRUE(test::wait_until(tk, [&] { return input->get() == c.expected; }))
        << c.name << ": " << input->get();
    EXPECT_TRUE(test::wait_until(tk, [&] { return !placeholder_shown(); })) << c.name;
  }
  EXPECT_EQ(pastes, 2);
}

}  // namespace
}  // namespace pelmora
