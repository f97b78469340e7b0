// The window-wide keys: the Ctrl shortcuts of every window in every keyboard
// layout (keyboard.h has their rules), and Delete in the main window.
//
// Owns: the application-wide <Control-KeyPress> binding (removed again on
// destruction) and the main window's <Delete> binding.
// May touch: the widget a key went to (it generates the editing event
// there); pasting links and removing the selected job go through
// `paste_links` and `remove_selected`.
// Thread: the user-interface thread only.
#pragma once

#include <functional>
#include <string>

#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {

class Shortcuts {
 public:
  Shortcuts(tk::Interp& tk, std::function<void()> paste_links, std::function<void()> remove_selected);
  ~Shortcuts();
  Shortcuts(const Shortcuts&) = delete;
  Shortcuts& operator=(const Shortcuts&) = delete;

 private:
  void on_ctrl_key(const tk::Event& event);
  void on_delete_key(const tk::Event& event);
  bool is_text_input(const std::string& widget);

  tk::Interp& tk_;
  std::function<void()> paste_links_;
  std::function<void()> remove_selected_;
};

}  // namespace pelmora
