/*
 * Builds a text field that grows with its lines and shows a hint while it is empty. Typing,
 * clear() and insert_lines() edit just the text widget; Tk's <<Modified>> then leads to
 * _on_modified, which sets the height, shows or hides the hint and tells listeners through
 * <<LinkInputChanged>> on the frame. The other widgets live inside the frame, so destroying it
 * ends them too.
 */
#include "widgets/link_input.h"

#include <algorithm>
#include <cstdlib>

#include "widgets/edit_menu.h"

namespace pelmora {

namespace {

// With wrapping off, a line of text takes one row, so _on_modified can use the line count as the
// height.
tk::Options text_options(const Theme& theme) {
  return {{"-height", 1},
          {"-wrap", "none"},
          {"-undo", 1},
          {"-font", theme.font_body},
          {"-background", SURFACE_2},
          {"-foreground", TEXT},
          {"-insertbackground", TEXT},
          {"-selectbackground", ACCENT},
          {"-selectforeground", ON_ACCENT},
          {"-relief", "flat"},
          {"-borderwidth", 0},
          {"-highlightthickness", 0},
          {"-padx", 0},
          {"-pady", theme.px(2)}};
}

tk::Options placeholder_grid() { return {{"-row", 0}, {"-column", 1}, {"-sticky", "w"}}; }

}  // namespace

LinkInput::LinkInput(const tk::Window& parent, std::string_view name, const Theme& theme,
                     std::string_view placeholder_text)
    : _frame(parent.create("ttk::frame", name, {{"-style", "Input.TFrame"}, {"-padding", theme.px(4)}})),
      _inner(
          _frame.create("ttk::frame", "inner",
                        {{"-style", "InputInner.TFrame"},
                         {"-padding", tk::Obj::list({theme.px(8), theme.px(3), theme.px(8), theme.px(3)})}})),
      text(_inner.create("text", "text", text_options(theme))),
      placeholder(_inner.create("ttk::label", "placeholder",
                                {{"-text", placeholder_text}, {"-style", "Placeholder.TLabel"}})) {
  try {
    _frame.grid_rowconfigure(0, {{"-weight", 1}});
    _frame.grid_columnconfigure(0, {{"-weight", 1}});
    _inner.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
    _inner.grid_rowconfigure(0, {{"-weight", 1}});
    _inner.grid_columnconfigure(1, {{"-weight", 1}});

    tk::Window icon =
        _inner.create("ttk::label", "icon", {{"-text", ICON_LINK}, {"-style", "InputIcon.TLabel"}});
    icon.grid({{"-row", 0},
               {"-column", 0},
               {"-sticky", "n"},
               {"-padx", tk::Obj::list({0, theme.px(8)})},
               {"-pady", tk::Obj::list({theme.px(3), 0})}});
    text.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "nsew"}});
    // Created after the text widget, the placeholder lies above it.
    placeholder.grid(placeholder_grid());

    placeholder.bind("<Button-1>", [t = text] { t.focus(); });
    // The hint covers the left part of the empty field, where a right click
    // to paste is most likely: it opens the text's own menu.
    placeholder.bind("<Button-3>", [t = text](const tk::Event& e) {
      // The text's menu opens at the root coordinates, so these are passed on unchanged, while -x
      // and -y count from the text's corner: root 510 with the text at 500 gives 10.
      t.event_generate("<Button-3>", {{"-x", e.root_x - t.rootx()},
                                      {"-y", e.root_y - t.rooty()},
                                      {"-rootx", e.root_x},
                                      {"-rooty", e.root_y}});
    });
    text.bind("<<Modified>>", [this] { _on_modified(); });
    text.bind("<FocusIn>", [f = _frame] { f.configure({{"-style", "InputFocus.TFrame"}}); });
    text.bind("<FocusOut>", [f = _frame] { f.configure({{"-style", "Input.TFrame"}}); });
    edit_menu(text);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the frame has to be destroyed
    // here.
    _frame.destroy();
    throw;
  }
}

LinkInput::~LinkInput() {
  try {
    _frame.destroy();
  } catch (...) {
    // The field goes with its parent anyway.
  }
}

// Tk keeps a newline at the end of a text; `end-1c` leaves it out, so an empty field gives an
// empty string.
std::string LinkInput::get() const { return text.call("get", "1.0", "end-1c").str(); }

void LinkInput::clear() { text.call("delete", "1.0", "end"); }

void LinkInput::insert_lines(std::span<const std::string> lines) {
  if (!lines.empty()) {
    std::string content = get();
    std::string added;
    // Content "a" with the lines "b" and "c" adds "\nb\nc"; empty content, or content already
    // ending in a newline, gets no separator.
    if (!content.empty() && content.back() != '\n') added += '\n';
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) added += '\n';
      added += lines[i];
    }
    text.call("insert", "end", added);
  }
  text.call("see", "end");
  text.focus();
}

void LinkInput::_on_modified() {
  // Cleared so that the next change is reported again (which reports once
  // more, at once, and finds nothing to change).
  text.call("edit", "modified", 0);
  std::string last = text.call("index", "end-1c").str();
  // `last` has the form line.column and atoi stops at the dot: "3.7" gives 3, which is then kept
  // between 1 and MAX_LINES.
  int lines = std::atoi(last.c_str());
  int wanted = std::min(std::max(lines, 1), MAX_LINES);
  if (text.cget("-height").to_int() != wanted) text.configure({{"-height", wanted}});
  // "1.0" means no characters at all, so even a lone newline ("2.0") hides the hint.
  if (last != "1.0")
    placeholder.grid_remove();
  else
    placeholder.grid(placeholder_grid());
  _frame.event_generate("<<LinkInputChanged>>");
}

}  // namespace pelmora
