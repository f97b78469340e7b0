/*
 * Carries a clipboard change from the platform's watch to a bar of links. on_change defers to
 * look, which reads the text, puts it through the filter, drops links the queue has and hands the
 * rest to offer. links_ holds the current offer until hide or download empties it.
 */
#include "gui/copied_links.h"

#include <chrono>

#include "engine/clipboard.h"
#include "gui/clipboard_reader.h"
#include "gui/download_queue.h"

namespace pelmora {

namespace {

tk::Obj pair(int before, int after) { return tk::Obj::list({before, after}); }

}  // namespace

CopiedLinks::CopiedLinks(tk::Interp& tk, const tk::Window& section, Theme& theme, const Settings& settings,
                         DownloadQueue& queue)
    : tk_(tk), settings_(settings), queue_(queue) {
  bar_ = section.create("ttk::frame", "copied", {{"-style", "Inner.TFrame"}});
  bar_->grid(
      {{"-row", 2}, {"-column", 0}, {"-columnspan", 3}, {"-sticky", "w"}, {"-pady", pair(theme.px(6), 0)}});
  message_ = bar_->create("ttk::label", "message", {{"-style", "Panel.TLabel"}});
  message_->pack({{"-side", "left"}});
  download_button_ =
      bar_->create("ttk::button", "download", {{"-text", "Скачать"}, {"-style", "Accent.TButton"}},
                   [this] { download(); });
  download_button_->pack({{"-side", "left"}, {"-padx", pair(theme.px(10), 0)}});
  hide_button_ = bar_->create("ttk::button", "hide", {{"-text", "Скрыть"}, {"-style", "Panel.TButton"}},
                              [this] { hide(); });
  hide_button_->pack({{"-side", "left"}, {"-padx", pair(theme.px(8), 0)}});
  // grid_remove remembers the grid options, so offer() can show the bar again with a bare grid().
  bar_->grid_remove();
  apply_setting();
}

CopiedLinks::~CopiedLinks() {
  try {
    // The timer's callback captures this and must not fire after the object is gone.
    tk_.cancel(pending_);
  } catch (...) {
    // The interpreter is on its way out, and the timer with it.
  }
}

void CopiedLinks::apply_setting() {
  if (!settings_.watch_clipboard) {
    // The file watch goes first, because its handler calls through watch_.
    x_events_.reset();
    watch_.reset();
    hide();
    return;
  }
  if (watch_) return;
  watch_ = std::make_unique<platform::ClipboardWatch>(tk::native_display(tk_),
                                                      [this](bool own) { on_change(own); });
  if (const int fd = watch_->wait_fd(); fd >= 0)
    x_events_ = std::make_unique<tk::FileWatch>(tk_, fd, [this] { watch_->process(); });
}

void CopiedLinks::on_change(bool own) {
  // The watch reports from inside the event loop's dispatch; the reading
  // (which serves events while it waits for the owner) comes after it.
  tk_.cancel(pending_);
  // With the earlier timer cancelled, a burst of changes leads to one look, carrying the last
  // change's own flag.
  pending_ = tk_.after(std::chrono::milliseconds(0), [this, own] { look(own); });
}

void CopiedLinks::look(bool own) {
  ++looked_;
  const platform::ClipboardRead read = system_clipboard_reader(tk_)();
  // Anything but text returns before the filter, so the last text seen and a bar already showing
  // both stay.
  if (read.kind != platform::ClipboardRead::Kind::text) return;
  if (!filter_.take(read.text, own)) return;
  std::vector<std::string> links = offered_links(queue_.jobs(), read.text);
  if (!links.empty()) offer(std::move(links));
}

void CopiedLinks::offer(std::vector<std::string> links) {
  // The words are made before the move, which leaves the parameter's contents unspecified.
  const OfferText text = offer_text(links);
  links_ = std::move(links);
  message_->configure({{"-text", text.message}});
  download_button_->configure({{"-text", text.button}});
  bar_->grid();
}

void CopiedLinks::hide() {
  links_.clear();
  bar_->grid_remove();
}

void CopiedLinks::download() {
  // Copied first, because hide() clears links_.
  const std::vector<std::string> links = links_;
  hide();
  if (!links.empty()) queue_.add_links(links);
}

}  // namespace pelmora
