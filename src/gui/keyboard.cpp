// The keyboard: Return and Ctrl+V in the link field, the Ctrl shortcuts in
// every layout, Delete for the selected job.
#include "gui/keyboard.h"

#include <algorithm>

#include "gui/app.h"
#include "platform/key_codes.h"

namespace pelmora {

using platform::SHORTCUT_KEY_CODES;

const std::array<Shortcut, 5> SHORTCUT_KEYCODES = {{
    {SHORTCUT_KEY_CODES.v, "<<Paste>>"},
    {SHORTCUT_KEY_CODES.c, "<<Copy>>"},
    {SHORTCUT_KEY_CODES.x, "<<Cut>>"},
    {SHORTCUT_KEY_CODES.a, "<<SelectAll>>"},
    {SHORTCUT_KEY_CODES.z, "<<Undo>>"},
}};

const int PASTE_KEYCODE = SHORTCUT_KEY_CODES.v;

const std::span<const std::string_view> LATIN_SHORTCUT_KEYS = platform::toolkit_shortcut_keys();

bool is_text_input_class(std::string_view window_class) {
  return std::ranges::find(TEXT_INPUTS, window_class) != TEXT_INPUTS.end();
}

CtrlAction ctrl_key_action(int keycode, std::string_view keysym, bool text_input) {
  const auto shortcut = std::ranges::find(SHORTCUT_KEYCODES, keycode, &Shortcut::keycode);
  if (shortcut == SHORTCUT_KEYCODES.end()) return {};
  if (!text_input) {
    if (shortcut->event == "<<Paste>>") return {CtrlAction::Kind::paste_links, {}};
    return {};
  }
  std::string lower(keysym);
  std::ranges::transform(lower, lower.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (std::ranges::find(LATIN_SHORTCUT_KEYS, lower) != LATIN_SHORTCUT_KEYS.end()) return {};
  return {CtrlAction::Kind::generate, shortcut->event};
}

bool App::_is_text_input(const std::string& widget) {
  try {
    return is_text_input_class(tk.call("winfo", "class", widget).str());
  } catch (const tk::TclError&) {
    return false;  // gone meanwhile
  }
}

void App::_bind_keys() {
  url_text->bind("<Control-KeyPress>", [this](const tk::Event& e) { _on_url_ctrl_key(e); });
  url_text->bind("<<Paste>>", [this] { _on_url_paste(); });
  tk.bind("all", "<Control-KeyPress>", tk::Event::fields(),
          [this](tk::Args args) { _on_ctrl_key(tk::Event::parse(args)); });
  // The main window's own tag: every widget of the main window has it, no
  // widget of a dialog does.
  root.bind("<Delete>", [this](const tk::Event& e) { _on_delete_key(e); });
}

void App::_on_ctrl_key(const tk::Event& event) {
  const CtrlAction action = ctrl_key_action(event.keycode, event.keysym, _is_text_input(event.widget));
  switch (action.kind) {
    case CtrlAction::Kind::nothing:
      break;
    case CtrlAction::Kind::generate:
      tk::Window(tk, event.widget).event_generate(action.event);
      break;
    case CtrlAction::Kind::paste_links:
      _paste_clipboard();
      break;
  }
}

void App::_on_url_ctrl_key(const tk::Event& event) {
  if (event.keycode == PASTE_KEYCODE) _on_url_paste();
}

void App::_on_url_return() {
  _add_from_text();
  throw tk::Break{};
}

void App::_on_delete_key(const tk::Event& event) {
  if (_is_text_input(event.widget) || !_log_job) return;
  if (Job* job = jobs.find(*_log_job)) _remove_job(*job);
}

}  // namespace pelmora
