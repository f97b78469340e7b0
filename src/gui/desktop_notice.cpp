#include "gui/desktop_notice.h"

#include <string>

namespace pelmora {

DesktopNotice::DesktopNotice(tk::Interp& tk, const Settings& settings,
                             std::function<void(std::string_view)> log)
    : tk_(tk),
      settings_(settings),
      log_(std::move(log)),
      notifier_(std::string(APP_NAME), "pelmora",
                {.activated = [this] { bring_to_front(); },
                 .failed = [this](const std::string& why) { log_("Уведомление не показано: " + why); }}) {}

DesktopNotice::~DesktopNotice() {
  try {
    tk_.cancel(refollow_);
  } catch (...) {
    // The interpreter is on its way out, and the timer with it.
  }
}

bool DesktopNotice::window_in_front() {
  if (!tk_.window_exists(".")) return false;
  // "focus" names a window of this program only while the program has the
  // keyboard focus of the display, that is, while its window is active.
  return tk_.call("wm", "state", ".").str() == "normal" && !tk_.call("focus").str().empty();
}

void DesktopNotice::batch_ended(const BatchOutcome& outcome) {
  const std::optional<DesktopNoticeText> notice =
      batch_notice(outcome, window_in_front(), settings_.notify_when_done);
  if (!notice) return;
  notifier_.show(notice->summary, notice->body);
  follow_bus();
}

void DesktopNotice::bring_to_front() {
  if (!tk_.window_exists(".")) return;
  tk_.call("wm", "deiconify", ".");
  tk_.call("raise", ".");
  tk_.call("focus", "-force", ".");
}

void DesktopNotice::follow_bus() {
  const int fd = notifier_.wait_fd();
  if (bus_watch_ && bus_watch_->watching() && bus_watch_->fd() == fd) return;
  bus_watch_.reset();
  if (fd < 0) return;
  bus_watch_ = std::make_unique<tk::FileWatch>(tk_, fd, [this, fd] {
    notifier_.process();
    // The connection went and its descriptor was closed: no handler may
    // stay on its number, which the next descriptor opened may take. The
    // watch itself goes after its own call returns.
    if (notifier_.wait_fd() != fd) {
      bus_watch_->stop();
      refollow_ = tk_.after_idle([this] { follow_bus(); });
    }
  });
}

}  // namespace pelmora
