// The window-wide keys.
#include "gui/shortcuts.h"

#include "gui/keyboard.h"

namespace pelmora {

Shortcuts::Shortcuts(tk::Interp& tk, std::function<void()> paste_links, std::function<void()> remove_selected)
    : tk_(tk), paste_links_(std::move(paste_links)), remove_selected_(std::move(remove_selected)) {
  tk_.bind("all", "<Control-KeyPress>", tk::Event::fields(),
           [this](tk::Args args) { on_ctrl_key(tk::Event::parse(args)); });
  // The main window's own tag: every widget of the main window has it, no
  // widget of a dialog does.
  tk::Window(tk_, ".").bind("<Delete>", [this](const tk::Event& e) { on_delete_key(e); });
}

Shortcuts::~Shortcuts() {
  try {
    // The application-wide binding would outlive its handler in the
    // interpreter.
    tk_.call("bind", "all", "<Control-KeyPress>", "");
  } catch (...) {
    // The interpreter is on its way out: nothing is left to unbind.
  }
}

bool Shortcuts::is_text_input(const std::string& widget) {
  try {
    return is_text_input_class(tk_.call("winfo", "class", widget).str());
  } catch (const tk::TclError&) {
    return false;  // gone meanwhile
  }
}

void Shortcuts::on_ctrl_key(const tk::Event& event) {
  const CtrlAction action = ctrl_key_action(event.keycode, event.keysym, is_text_input(event.widget));
  switch (action.kind) {
    case CtrlAction::Kind::nothing:
      break;
    case CtrlAction::Kind::generate:
      tk::Window(tk_, event.widget).event_generate(action.event);
      break;
    case CtrlAction::Kind::paste_links:
      paste_links_();
      break;
  }
}

void Shortcuts::on_delete_key(const tk::Event& event) {
  if (is_text_input(event.widget)) return;
  remove_selected_();
}

}  // namespace pelmora
