// The link field and its row: the field, "Вставить", "Скачать", the notice
// line under them, and pasting.
//
// Owns: the link field and its key bindings (Return adds the links, Ctrl+V
// in any keyboard layout and <<Paste>> paste through the program's own
// clipboard reader), the two buttons and the notice line.
// May touch: the clipboard (reading), the program's log through `log`;
// "Скачать" and Return call `on_add`.
// Thread: the user-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {

class LinkInput;

namespace test {
struct AppProbe;
}

class LinkField {
 public:
  // Builds the row into `section`.
  LinkField(tk::Interp& tk, const tk::Window& section, Theme& theme, std::function<void()> on_add,
            std::function<void(std::string_view)> log);
  ~LinkField();
  LinkField(const LinkField&) = delete;
  LinkField& operator=(const LinkField&) = delete;

  // The field's text, as typed.
  std::string text() const;
  void clear();
  // Shows `text` under the field; an empty text hides the line.
  void show_notice(std::string_view text);
  // Appends the clipboard's links to the field, each on a line of its own.
  void paste_clipboard();
  void focus();
  // Inserts `text` at the field's insertion cursor, replacing the selection,
  // as pasting does; the field gets the keyboard focus.
  void insert_text(std::string_view text);
  // Whether the window `path` is the field or inside it.
  bool holds(std::string_view path) const;

 private:
  friend struct test::AppProbe;
  // The clipboard's text; on failure the notice and a log line, and nothing.
  std::optional<std::string> read_clipboard();
  // Pastes into the link field; always ends the event (throws tk::Break).
  void on_url_paste();
  void on_url_ctrl_key(const tk::Event& event);
  // Adds the field's links; always ends the event (throws tk::Break).
  void on_url_return();

  tk::Interp& tk_;
  std::function<void()> on_add_;
  std::function<void(std::string_view)> log_;
  std::unique_ptr<LinkInput> input_;
  std::optional<tk::Window> text_, paste_button_, download_button_, notice_label_;
};

}  // namespace pelmora
