// The field for the links to download: it looks like a one-line entry with a
// link glyph and a grey placeholder while empty, but it is a multi-line text
// field that grows by itself to show up to MAX_LINES lines.
//
// Every change of the content, typed, pasted, undone or made by the program,
// generates "<<LinkInputChanged>>" on the field's frame (window()), once the
// text widget has reported it through the toolkit's event queue. What keys
// and pasting do in it is up to its owner, through bindings on `text`.
//
// Thread safety: UI thread only.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "theme/theme.h"
#include "tk/window.h"

namespace pelmora {

class LinkInput {
 public:
  // The most lines the field grows to.
  static constexpr int MAX_LINES = 4;

  // Creates the field as the ttk frame `name` in `parent`.
  LinkInput(const tk::Window& parent, std::string_view name, const Theme& theme,
            std::string_view placeholder);
  // Destroys the field. Never throws.
  ~LinkInput();
  LinkInput(const LinkInput&) = delete;
  LinkInput& operator=(const LinkInput&) = delete;

  // The field's frame: for geometry management and "<<LinkInputChanged>>".
  const tk::Window& window() const { return _frame; }

  // The content, without the line break that ends every Tk text.
  std::string get() const;
  // Deletes the whole content.
  void clear();
  // Appends `lines` at the end, each on a line of its own (after the current
  // content's last line, never leaving an empty line between), with no line
  // break after the last; then shows the end and gives `text` the focus.
  void insert_lines(std::span<const std::string> lines);

 private:
  tk::Window _frame;
  tk::Window _inner;

 public:
  // The editing area: its owner binds keys on it, focuses it and reads its
  // selection.
  const tk::Window text;
  // The hint shown while the field is empty.
  const tk::Window placeholder;

 private:
  void _on_modified();
};

}  // namespace pelmora
