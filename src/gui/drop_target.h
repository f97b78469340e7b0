// Links dropped onto the window from another program (a browser, a text
// editor, a file manager): dropped anywhere they are added with the current
// options, as Return adds the field's links; dropped onto the link field the
// text goes into the field instead. While something is dragged over the
// window, the list area shows an accent-coloured border.
//
// Drag and drop comes from tkdnd, Tk's extension for XDND (X11) and OLE
// (Windows), loaded when the program starts; without it the window works as
// before and the log says so in one line.
//
// tkdnd hands a drag to a window under the pointer (on X11 the child of the
// top-level that holds it; elsewhere it may be the innermost), and only a
// window registered itself takes it; so every window of the main window is
// registered, those made later (cards) when they are first mapped. Where
// the drop goes is decided by the window under the pointer.
//
// Owns: the border's four edges and the drop bindings.
// May touch: the main window's widgets (their drop registration); the link
// field (`field`: inserting, and telling its windows); the links go to
// `add_text`; the program's log through `log`.
// Thread: the user-interface thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {

class LinkField;

class DropTarget {
 public:
  // The name under which Tcl knows the extension.
  static constexpr std::string_view PACKAGE = "tkdnd";

  DropTarget(tk::Interp& tk, Theme& theme, const tk::Window& list_area, LinkField& field,
             std::function<void(std::string_view)> add_text, std::function<void(std::string_view)> log);
  DropTarget(const DropTarget&) = delete;
  DropTarget& operator=(const DropTarget&) = delete;

  // Whether tkdnd was loaded: drops are taken.
  bool available() const { return available_; }

 private:
  // Registers `path` unless it is already, and with `tree` the windows inside
  // it.
  void register_window(const std::string& path, bool tree);
  void show_border(bool shown);
  void on_drop(std::string_view target, const std::string& text);

  tk::Interp& tk_;
  LinkField& field_;
  std::function<void(std::string_view)> add_text_;
  std::function<void(std::string_view)> log_;
  bool available_ = false;
  std::vector<tk::Window> edges_;
  int edge_width_ = 2;
  std::optional<tk::Window> list_area_;
  // The commands that the windows' drop bindings call: one each, shared.
  std::string enter_command_, leave_command_, position_command_, drop_text_command_, drop_list_command_;
  // The pointer's last place over the window during a drag, as tkdnd gave it.
  std::optional<std::pair<std::string, std::string>> pointer_;
};

}  // namespace pelmora
