// The link field under the real Tk: its parts and their options, its height
// by line count, the placeholder, the change event, appending lines, and
// content that reads back exactly as it went in.
#include "widgets/link_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/gui_wait.h"
#include "support/hostile_texts.h"
#include "support/support.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {
namespace {

// Checks LinkInput inside a live Tk interpreter, without real keyboard or mouse input. Tests
// change the content through the field's own methods, through direct calls on its text widget or
// through generated events, let the event loop settle, and then read options, geometry and content
// back from Tk. The settling matters because the field's height, placeholder and change event
// follow an edit by way of Tk events. The fixture counts those change events on the field's outer
// frame.
const char* kPlaceholder = "Вставьте одну или несколько ссылок на видео";

class LinkInputTest : public ::testing::Test {
 protected:
  // Declaration order matters: the theme, the root handle and the field all use the interpreter,
  // and members are destroyed in reverse, so the field goes while the interpreter still exists.
  tk::Interp tk;
  Theme theme{tk};
  tk::Window root{tk, "."};
  LinkInput input{root, "input", theme, kPlaceholder};
  int changes = 0;

  void SetUp() override {
    root.wm_geometry("600x300+0+0");
    input.window().grid({{"-row", 0}, {"-column", 0}, {"-sticky", "ew"}});
    // The weight together with the sticky "ew" above stretches the field over the window's width.
    root.grid_columnconfigure(0, {{"-weight", 1}});
    tk.bind(input.window().path(), "<<LinkInputChanged>>", {}, [this] { ++changes; });
    test::settle(tk);
  }

  // A Tk text widget counts its -height in lines, not pixels, so this compares directly with a
  // number of lines.
  int height() { return static_cast<int>(input.text.cget("-height").to_int()); }
  // The geometry manager's name is "grid" while the label is placed and empty once it is taken
  // out, which does not depend on the window being visible on screen.
  bool placeholder_shown() { return tk.call("winfo", "manager", input.placeholder.path()).str() == "grid"; }
  // Replaces the content as typing or pasting would, and lets the field see it.
  void set_content(const std::string& content) {
    input.clear();
    input.text.call("insert", "end", content);
    test::settle(tk);
  }
  std::string option(const tk::Window& w, const char* name) { return w.cget(name).str(); }
  std::string grid_info(const tk::Window& w, const char* name) {
    // Tk returns a flat list of names and values. Stepping by two compares names only, so a value
    // that looks like an option cannot match, and a widget that is not in a grid gives an empty
    // list and "(none)".
    std::vector<std::string> info = tk.call("grid", "info", w.path()).to_strings();
    for (std::size_t i = 0; i + 1 < info.size(); i += 2)
      if (info[i] == name) return info[i + 1];
    return "(none)";
  }
};

TEST_F(LinkInputTest, IsBuiltAsAFieldWithAGlyphAndAPlaceholder) {
  const tk::Window& frame = input.window();
  EXPECT_EQ(tk.call("winfo", "class", frame.path()).str(), "TFrame");
  EXPECT_EQ(option(frame, "-style"), "Input.TFrame");
  EXPECT_EQ(option(frame, "-padding"), std::to_string(theme.px(4)));

  tk::Window inner(tk, frame.child_path("inner"));
  EXPECT_EQ(option(inner, "-style"), "InputInner.TFrame");
  EXPECT_EQ(grid_info(inner, "-row"), "0");
  EXPECT_EQ(grid_info(inner, "-column"), "0");
  EXPECT_EQ(grid_info(inner, "-sticky"), "nesw");
  // The expected value is built as a Tcl list too, so both sides are compared in the same written
  // form.
  EXPECT_EQ(option(inner, "-padding"),
            tk::Obj::list({theme.px(8), theme.px(3), theme.px(8), theme.px(3)}).str());
  EXPECT_EQ(tk.call("grid", "rowconfigure", frame.path(), 0, "-weight").to_int(), 1);
  EXPECT_EQ(tk.call("grid", "columnconfigure", frame.path(), 0, "-weight").to_int(), 1);
  EXPECT_EQ(tk.call("grid", "rowconfigure", inner.path(), 0, "-weight").to_int(), 1);
  // Column 1 holds the text and takes all spare width; the icon's column 0 keeps its natural size.
  EXPECT_EQ(tk.call("grid", "columnconfigure", inner.path(), 1, "-weight").to_int(), 1);

  tk::Window icon(tk, inner.child_path("icon"));
  EXPECT_EQ(option(icon, "-text"), std::string(ICON_LINK));
  EXPECT_EQ(option(icon, "-style"), "InputIcon.TLabel");
  EXPECT_EQ(grid_info(icon, "-column"), "0");
  EXPECT_EQ(grid_info(icon, "-sticky"), "n");
  EXPECT_EQ(grid_info(icon, "-padx"), tk::Obj::list({0, theme.px(8)}).str());
  EXPECT_EQ(grid_info(icon, "-pady"), tk::Obj::list({theme.px(3), 0}).str());
  EXPECT_EQ(grid_info(input.text, "-column"), "1");
  EXPECT_EQ(grid_info(input.text, "-sticky"), "nesw");

  EXPECT_EQ(tk.call("winfo", "class", input.text.path()).str(), "Text");
  const std::pair<const char*, std::string> text_options[] = {
      {"-height", "1"},
      {"-wrap", "none"},
      {"-undo", "1"},
      {"-font", theme.font_body},
      {"-background", std::string(SURFACE_2)},
      {"-foreground", std::string(TEXT)},
      {"-insertbackground", std::string(TEXT)},
      {"-selectbackground", std::string(ACCENT)},
      {"-selectforeground", std::string(ON_ACCENT)},
      {"-relief", "flat"},
      {"-borderwidth", "0"},
      {"-highlightthickness", "0"},
      {"-padx", "0"},
      {"-pady", std::to_string(theme.px(2))},
  };
  for (const auto& [name, value] : text_options) EXPECT_EQ(option(input.text, name), value) << name;

  EXPECT_EQ(option(input.placeholder, "-text"), kPlaceholder);
  EXPECT_EQ(option(input.placeholder, "-style"), "Placeholder.TLabel");
  // The placeholder shares the text's cell and lies above it.
  EXPECT_EQ(tk.call("grid", "slaves", inner.path(), "-row", 0, "-column", 1).to_strings(),
            (std::vector<std::string>{input.placeholder.path(), input.text.path()}));
  EXPECT_TRUE(placeholder_shown());
  // The height tests write the limit as a plain 4 in their tables, so a change of the constant has
  // to reach them too.
  EXPECT_EQ(LinkInput::MAX_LINES, 4);
}

TEST_F(LinkInputTest, GrowsWithItsLinesUpToFour) {
  struct Case {
    const char* name;
    std::string content;
    int height;
  };
  std::string ten;
  // The last line gets no break: a trailing break opens one more line, and the content would then
  // have eleven.
  for (int i = 0; i < 10; ++i) ten += "https://example.com/" + std::to_string(i) + (i < 9 ? "\n" : "");
  // The expected height is the number of line breaks plus one, capped at 4: "a\nb\nc" has two
  // breaks and gives 3, while five lines still give 4. The cases share one field, so the last one
  // also proves that it shrinks again.
  const Case cases[] = {
      {"empty", "", 1},
      {"one_line", "https://example.com/a", 1},
      {"trailing_line_break", "https://example.com/a\n", 2},
      {"two_lines", "a\nb", 2},
      {"three_lines", "a\nb\nc", 3},
      {"four_lines", "a\nb\nc\nd", 4},
      {"five_lines", "a\nb\nc\nd\ne", 4},
      {"ten_lines", ten, 4},
      {"back_to_one", "x", 1},
  };
  for (const Case& c : cases) {
    set_content(c.content);
    EXPECT_EQ(height(), c.height) << c.name;
    // Tk keeps a line break of its own at the end of every text widget. It must not show up here,
    // while a break that was inserted, as in the trailing case, must.
    EXPECT_EQ(input.get(), c.content) << c.name;
  }
  // Ten lines scroll inside the four, with no scroll bar.
  set_content(ten);
  input.text.call("see", "end");
  test::settle(tk);
  // The first yview fraction is the part of the content above the view; above zero, the top lines
  // have scrolled out.
  EXPECT_GT(input.text.call("yview").to_list()[0].to_double(), 0.0);
  // The three children are the icon, the text and the placeholder; a scroll bar would be a fourth.
  EXPECT_EQ(tk.call("winfo", "children", tk::Window(tk, input.window().child_path("inner")).path())
                .to_strings()
                .size(),
            3u);
}

TEST_F(LinkInputTest, PlaceholderShowsOnlyWhileEmpty) {
  EXPECT_TRUE(placeholder_shown());
  set_content("h");
  EXPECT_FALSE(placeholder_shown());
  // Deletes behind the field's back, without clear(), so the placeholder returns only if the field
  // notices the edit itself.
  input.text.call("delete", "1.0", "end");
  test::settle(tk);
  EXPECT_TRUE(placeholder_shown());
  // Shown again in its own cell, at the left.
  EXPECT_EQ(grid_info(input.placeholder, "-row"), "0");
  EXPECT_EQ(grid_info(input.placeholder, "-column"), "1");
  EXPECT_EQ(grid_info(input.placeholder, "-sticky"), "w");
  // A lone line break looks empty but counts as content, so the placeholder stays hidden.
  set_content("\n");
  EXPECT_FALSE(placeholder_shown());
  input.clear();
  test::settle(tk);
  EXPECT_TRUE(placeholder_shown());
  EXPECT_EQ(input.get(), "");
  EXPECT_EQ(height(), 1);
}

TEST_F(LinkInputTest, ReportsEveryChangeOnItsFrame) {
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  // The steps build on each other: "a", then "a\nb", then the "a" is deleted, then undo brings it
  // back, then everything is cleared. Each needs the content left by the one before; undo, for
  // example, would change nothing without an earlier edit.
  const Step steps[] = {
      {"insert", [&] { input.text.call("insert", "end", "a"); }},
      {"insert_lines", [&] { input.insert_lines(std::vector<std::string>{"b"}); }},
      {"delete", [&] { input.text.call("delete", "1.0", "1.1"); }},
      {"undo", [&] { input.text.event_generate("<<Undo>>"); }},
      {"clear", [&] { input.clear(); }},
  };
  for (const Step& s : steps) {
    const int before = changes;
    s.change();
    // Asks for at least one report, since a single step may edit the text more than once.
    EXPECT_TRUE(test::wait_until(tk, [&] { return changes > before; })) << s.name;
    test::settle(tk);
    // The handler clears the flag, so the next change reports again.
    EXPECT_FALSE(input.text.call("edit", "modified").to_bool()) << s.name;
  }
}

TEST_F(LinkInputTest, InsertLinesPutsEachOnItsOwnLine) {
  struct Case {
    const char* name;
    std::string before;
    std::vector<std::string> lines;
    std::string after;
  };
  // A break is put in front of the new lines only when there is content that does not already end
  // with one, and none follows the last line. So "typed" and "typed\n" give the same result, and
  // an empty list leaves the content alone.
  const Case cases[] = {
      {"into_empty", "", {"https://a", "https://b"}, "https://a\nhttps://b"},
      {"after_line_without_break", "typed", {"https://a", "https://b"}, "typed\nhttps://a\nhttps://b"},
      {"after_line_break", "typed\n", {"https://a", "https://b"}, "typed\nhttps://a\nhttps://b"},
      {"one_line", "", {"https://a"}, "https://a"},
      {"no_lines", "typed", {}, "typed"},
      {"cyrillic", "x", {"https://пример.рф/видео"}, "x\nhttps://пример.рф/видео"},
  };
  for (const Case& c : cases) {
    set_content(c.before);
    input.insert_lines(c.lines);
    test::settle(tk);
    EXPECT_EQ(input.get(), c.after) << c.name;
    // -lastfor names the widget that gets the focus when its window becomes active, so the check
    // holds even if the test window is not the active one.
    EXPECT_EQ(tk.call("focus", "-lastfor", ".").str(), input.text.path()) << c.name;
  }
  // The end is shown.
  set_content("");
  std::vector<std::string> many;
  for (int i = 0; i < 10; ++i) many.push_back("https://example.com/" + std::to_string(i));
  input.insert_lines(many);
  test::settle(tk);
  EXPECT_EQ(height(), 4);
  // Tk gives an empty bbox for a character outside the view. The last position has a box and the
  // first has none, so the view stands at the end.
  EXPECT_FALSE(input.text.call("bbox", "end-1c").str().empty());
  EXPECT_TRUE(input.text.call("bbox", "1.0").str().empty());
}

TEST_F(LinkInputTest, FocusSwitchesTheOutline) {
  // Generated events run their bindings at once, so no settling is needed, and the real keyboard
  // focus plays no part.
  input.text.event_generate("<FocusIn>");
  EXPECT_EQ(option(input.window(), "-style"), "InputFocus.TFrame");
  input.text.event_generate("<FocusOut>");
  EXPECT_EQ(option(input.window(), "-style"), "Input.TFrame");
}

TEST_F(LinkInputTest, ClickOnThePlaceholderFocusesTheText) {
  input.placeholder.event_generate("<Button-1>");
  EXPECT_EQ(tk.call("focus", "-lastfor", ".").str(), input.text.path());
}

TEST_F(LinkInputTest, ReadsHostileContentBackLiterally) {
  test::TempDir dir;
  const std::string marker = (dir / "ran").string();
  for (const auto& [name, raw] : test::kHostileTexts) {
    std::string text = raw;
    // Texts that contain the word get the path of a file that does not exist yet; the others are
    // used unchanged.
    if (auto at = text.find("MARKER"); at != std::string::npos) text.replace(at, 6, marker);
    set_content(text);
    EXPECT_EQ(input.get(), text) << name;
    input.clear();
    // Appending takes another path into the widget than set_content does, so the same text is
    // checked there as well, twice over to cover the joining break.
    input.insert_lines(std::vector<std::string>{text, text});
    test::settle(tk);
    EXPECT_EQ(input.get(), text + "\n" + text) << name;
  }
  // The file and the variable stay absent as long as Tk takes the content as plain data and does
  // not evaluate it as a script.
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(tk.var_exists("::pwned"));
}

TEST_F(LinkInputTest, GoesWithItsObject) {
  const std::string path = input.window().path();
  {
    // The inner block ends this object's life while the interpreter and the root window carry on,
    // so only its destructor can remove the widget.
    LinkInput other(root, "other", theme, "x");
    EXPECT_TRUE(tk.window_exists(other.window().path()));
  }
  EXPECT_FALSE(tk.window_exists(".other"));
  // The fixture's own field, a sibling under the same root, must survive that.
  EXPECT_TRUE(tk.window_exists(path));
}

}  // namespace
}  // namespace pelmora
