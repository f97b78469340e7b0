// The desktop notice at the end of a batch (attention_rules.h): shown when
// the user turned it on and the window is not in front; a click on it brings
// the window back.
//
// Owns: the platform's notifier (platform/notifications.h) and the watch of
// its bus connection.
// May touch: the root window (whether it is in front, bringing it back), the
// settings (reading the switch), the program's log through `log` (a notice
// that could not be shown).
// Thread: the user-interface thread only; the notifier reports on it.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "engine/settings.h"
#include "gui/attention_rules.h"
#include "platform/notifications.h"
#include "tk/interp.h"
#include "tk/native_events.h"
#include "tk/window.h"

namespace pelmora {

namespace test {
struct AppProbe;
}

class DesktopNotice {
 public:
  DesktopNotice(tk::Interp& tk, const Settings& settings, std::function<void(std::string_view)> log);
  ~DesktopNotice();
  DesktopNotice(const DesktopNotice&) = delete;
  DesktopNotice& operator=(const DesktopNotice&) = delete;

  // A batch ended (DownloadQueue) with `outcome`.
  void batch_ended(const BatchOutcome& outcome);

  // The main window is active and not minimised.
  bool window_in_front();

 private:
  friend struct test::AppProbe;
  void bring_to_front();
  // Follows the notifier's descriptor after each of its calls.
  void follow_bus();

  tk::Interp& tk_;
  const Settings& settings_;
  std::function<void(std::string_view)> log_;
  platform::Notifier notifier_;
  std::unique_ptr<tk::FileWatch> bus_watch_;
  tk::Timer refollow_;
};

}  // namespace pelmora
