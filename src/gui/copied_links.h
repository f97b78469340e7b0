// The offer of copied links: while the user has it on ("Предлагать
// скопированные ссылки"), a bar under the link field names the links that
// another program just put on the clipboard and adds them on a click. It
// never adds anything by itself.
//
// Owns: the clipboard watch (platform/clipboard_watch.h) while the setting
// is on, the filter of changes already seen (attention_rules.h), the bar and
// the links it offers.
// May touch: the clipboard (reading, through the program's reader, on this
// thread), the download queue (its jobs, to leave out links it has; adding
// the offered links), the settings (reading the switch).
// Thread: the user-interface thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "gui/attention_rules.h"
#include "platform/clipboard_watch.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/native_events.h"
#include "tk/window.h"

namespace pelmora {

class DownloadQueue;

namespace test {
struct AppProbe;
}

class CopiedLinks {
 public:
  // Builds the bar, hidden, into `section` (the link row, under the notice
  // line), and watches the clipboard when the setting is on.
  CopiedLinks(tk::Interp& tk, const tk::Window& section, Theme& theme, const Settings& settings,
              DownloadQueue& queue);
  ~CopiedLinks();
  CopiedLinks(const CopiedLinks&) = delete;
  CopiedLinks& operator=(const CopiedLinks&) = delete;

  // Starts or stops watching as the setting now says; stopping hides the
  // bar.
  void apply_setting();

 private:
  friend struct test::AppProbe;
  void on_change(bool own);
  // The change, once the event that told of it has been handled.
  void look(bool own);
  void offer(std::vector<std::string> links);
  void hide();
  void download();

  tk::Interp& tk_;
  const Settings& settings_;
  DownloadQueue& queue_;
  std::unique_ptr<platform::ClipboardWatch> watch_;
  std::unique_ptr<tk::FileWatch> x_events_;
  CopyFilter filter_;
  std::vector<std::string> links_;
  std::optional<tk::Window> bar_, message_, download_button_, hide_button_;
  tk::Timer pending_;
  // The changes looked at so far.
  long long looked_ = 0;
};

}  // namespace pelmora
