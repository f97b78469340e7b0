// Pasting: the clipboard read through the program's own reader, which
// reports a busy or empty clipboard instead of failing silently.
#include "engine/clipboard.h"
#include "engine/links.h"
#include "gui/app.h"
#include "gui/clipboard_reader.h"
#include "widgets/link_input.h"

namespace pelmora {

std::optional<std::string> App::_read_clipboard() {
  try {
    return read_clipboard_text(system_clipboard_reader(tk));
  } catch (const ClipboardError& e) {
    _show_notice(e.what());
    _append_app_log(std::string("Вставка не удалась: ") + e.what());
    return std::nullopt;
  }
}

void App::_paste_clipboard() {
  const std::optional<std::string> text = _read_clipboard();
  if (!text) return;
  const std::vector<std::string> urls = extract_urls(*text);
  if (urls.empty()) {
    _show_notice("В буфере обмена нет ссылок.");
    return;
  }
  url_input->insert_lines(urls);
}

void App::_on_url_paste() {
  if (const std::optional<std::string> text = _read_clipboard()) {
    if (!url_text->call("tag", "ranges", "sel").to_list().empty())
      url_text->call("delete", "sel.first", "sel.last");
    url_text->call("insert", "insert", *text);
    url_text->call("see", "insert");
    url_text->focus();
  }
  // Neither the text widget's own paste nor any later binding may run.
  throw tk::Break{};
}

}  // namespace pelmora
