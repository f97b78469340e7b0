// The link row, and pasting: the clipboard read through the program's own
// reader, which reports a busy or empty clipboard instead of failing
// silently.
#include "gui/link_field.h"

#include "engine/clipboard.h"
#include "engine/links.h"
#include "gui/clipboard_reader.h"
#include "gui/keyboard.h"
#include "widgets/link_input.h"

namespace pelmora {

namespace {

tk::Obj pair(int before, int after) { return tk::Obj::list({before, after}); }

}  // namespace

LinkField::LinkField(tk::Interp& tk, const tk::Window& link_row, Theme& theme, std::function<void()> on_add,
                     std::function<void(std::string_view)> log)
    : tk_(tk), on_add_(std::move(on_add)), log_(std::move(log)) {
  link_row.grid_columnconfigure(0, {{"-weight", 1}});
  input_ = std::make_unique<LinkInput>(link_row, "url", theme, "Вставьте одну или несколько ссылок на видео");
  input_->window().grid({{"-row", 0}, {"-column", 0}, {"-sticky", "ew"}});
  text_ = input_->text;
  paste_button_ =
      link_row.create("ttk::button", "paste", {{"-text", "Вставить"}, {"-style", "Panel.TButton"}},
                      [this] { paste_clipboard(); });
  paste_button_->grid({{"-row", 0},
                       {"-column", 1},
                       {"-sticky", "n"},
                       {"-padx", pair(theme.px(8), 0)},
                       {"-ipady", theme.px(2)}});
  download_button_ = link_row.create(
      "ttk::button", "download", {{"-text", "Скачать"}, {"-style", "Accent.TButton"}}, [this] { on_add_(); });
  download_button_->grid({{"-row", 0},
                          {"-column", 2},
                          {"-sticky", "n"},
                          {"-padx", pair(theme.px(8), 0)},
                          {"-ipady", theme.px(2)}});
  notice_label_ = link_row.create("ttk::label", "notice", {{"-style", "PanelNotice.TLabel"}});
  notice_label_->grid(
      {{"-row", 1}, {"-column", 0}, {"-columnspan", 3}, {"-sticky", "w"}, {"-pady", pair(theme.px(5), 0)}});
  // The line keeps its height while it is hidden: a notice coming or going
  // must not move the rest of the window (nor push the list's last card out
  // of view). Its height is that of one line of its style, measured.
  notice_label_->configure({{"-text", "Вставьте ссылку на видео."}});
  link_row.grid_rowconfigure(1, {{"-minsize", notice_label_->reqheight() + theme.px(5)}});
  notice_label_->configure({{"-text", ""}});
  notice_label_->grid_remove();

  text_->bind("<Return>", [this] { on_url_return(); });
  // Without its own binding Shift+Return would reach the <Return> one; this
  // one lets the text widget insert the line break.
  text_->bind("<Shift-Return>", [] {});
  input_->window().bind("<<LinkInputChanged>>", [this] { show_notice(""); });
  text_->bind("<Control-KeyPress>", [this](const tk::Event& e) { on_url_ctrl_key(e); });
  text_->bind("<<Paste>>", [this] { on_url_paste(); });
}

LinkField::~LinkField() = default;

std::string LinkField::text() const { return input_->get(); }

void LinkField::clear() { input_->clear(); }

void LinkField::focus() { text_->focus(); }

void LinkField::show_notice(std::string_view text) {
  notice_label_->configure({{"-text", text}});
  if (text.empty())
    notice_label_->grid_remove();
  else
    notice_label_->grid();
}

std::optional<std::string> LinkField::read_clipboard() {
  try {
    return read_clipboard_text(system_clipboard_reader(tk_));
  } catch (const ClipboardError& e) {
    show_notice(e.what());
    log_(std::string("Вставка не удалась: ") + e.what());
    return std::nullopt;
  }
}

void LinkField::paste_clipboard() {
  const std::optional<std::string> text = read_clipboard();
  if (!text) return;
  const std::vector<std::string> urls = extract_urls(*text);
  if (urls.empty()) {
    show_notice("В буфере обмена нет ссылок.");
    return;
  }
  input_->insert_lines(urls);
}

void LinkField::insert_text(std::string_view text) {
  if (!text_->call("tag", "ranges", "sel").to_list().empty()) text_->call("delete", "sel.first", "sel.last");
  text_->call("insert", "insert", text);
  text_->call("see", "insert");
  text_->focus();
}

bool LinkField::holds(std::string_view path) const {
  const std::string& field = input_->window().path();
  return path == field ||
         (path.starts_with(field) && path.size() > field.size() && path[field.size()] == '.');
}

void LinkField::on_url_paste() {
  if (const std::optional<std::string> text = read_clipboard()) insert_text(*text);
  // Neither the text widget's own paste nor any later binding may run.
  throw tk::Break{};
}

void LinkField::on_url_ctrl_key(const tk::Event& event) {
  if (event.keycode == PASTE_KEYCODE) on_url_paste();
}

void LinkField::on_url_return() {
  on_add_();
  throw tk::Break{};
}

}  // namespace pelmora
