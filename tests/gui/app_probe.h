// The tests' way into the App: its parts, their state, and the widgets the
// tests press or read. The parts keep all of it private; this class, which
// only the tests include, is the one friend they name.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gui/app.h"
#include "gui/settings_dialog.h"
#include "widgets/card_list.h"
#include "widgets/elided_label.h"
#include "widgets/link_input.h"

namespace pelmora::test {

struct AppProbe {
  App& app;

  // The application's own objects.
  tk::Interp& tk() { return app.tk_; }
  tk::Window root() { return app.root_; }
  Settings& settings() { return app.settings_; }
  Tools& tools() { return app.tools_; }
  const std::shared_ptr<EventQueue>& events() { return app.events_; }

  // The parts, for their public operations.
  MainWindow& window() { return app.window_; }
  DownloadQueue& queue() { return app.queue_; }
  LogPanel& log() { return app.log_; }
  EngineStatus& engine() { return app.engine_; }
  OptionsPanel& options() { return app.options_; }

  // Their state.
  JobTable& jobs() { return app.queue_.jobs_; }
  LogRing& app_log() { return app.log_.app_log_; }
  const std::optional<std::string>& log_job() { return app.log_.log_job_; }
  bool log_visible() { return app.log_.log_visible_; }
  bool& updating() { return app.engine_.updating_; }
  int engine_events() { return app.engine_.engine_events_; }
  std::chrono::milliseconds& update_timeout() { return app.engine_.update_timeout_; }
  std::chrono::milliseconds& update_exit_grace() { return app.engine_.update_exit_grace_; }
  std::shared_ptr<platform::ProcessTask>& update_task() { return app.engine_.update_task_; }
  std::chrono::milliseconds& silent_after() { return app.queue_.silent_after_; }
  std::chrono::milliseconds& processing_stalled_after() { return app.queue_.processing_stalled_after_; }
  std::chrono::milliseconds& network_check_every() { return app.queue_.network_check_every_; }
  bool window_alive() { return app.window_.alive(); }
  // A job's process ended with `code`, as its exit event would report.
  void finish_job(Job& job, std::int64_t code) { app.queue_.finish_job(job, code); }
  // One tick of the pump, run at once.
  void poll() { app.pump_.poll(); }

  // What the window's buttons and close box do.
  void on_close() { app.on_close(); }
  void open_settings() { app.open_settings(); }
  // The settings window last opened, while the App keeps it.
  SettingsDialog* settings_dialog() { return app.settings_dialog_.get(); }

  // The widgets.
  tk::Window url_text() { return *app.field_.text_; }
  LinkInput& url_input() { return *app.field_.input_; }
  tk::Window paste_button() { return *app.field_.paste_button_; }
  tk::Window download_button() { return *app.field_.download_button_; }
  tk::Window notice_label() { return *app.field_.notice_label_; }
  tk::Window quality_box() { return *app.options_.quality_box_; }
  tk::Window h264_check() { return *app.options_.h264_check_; }
  tk::Window folder_entry() { return *app.options_.folder_entry_; }
  const std::string& folder_var() { return app.options_.folder_var_; }
  tk::Window summary_label() { return *app.queue_.summary_label_; }
  tk::Window total_bar() { return *app.queue_.total_bar_; }
  tk::Window clear_button() { return *app.queue_.clear_button_; }
  tk::Window empty_view() { return *app.queue_.empty_view_; }
  CardList& list() { return *app.queue_.list_; }
  tk::Window log_text() { return *app.log_.text_; }
  ElidedLabel& log_title() { return *app.log_.title_; }
  long long clipboard_changes() { return app.copied_.looked_; }
  tk::Window engine_label() { return *app.engine_.engine_label_; }
  tk::Window update_button() { return *app.engine_.update_button_; }
  tk::Window install_button() { return *app.engine_.install_button_; }

  // The settings window's inputs and buttons.
  struct Dialog {
    SettingsDialog& dialog;
    tk::Window window() { return dialog.window; }
    tk::Window browser_box() { return *dialog.browser_box; }
    tk::Window file_entry() { return *dialog.file_entry; }
    tk::Window browse_button() { return *dialog.browse_button; }
    tk::Window proxy_entry() { return *dialog.proxy_entry; }
    tk::Window limit_entry() { return *dialog.limit_entry; }
    tk::Window parallel_box() { return *dialog.parallel_box; }
    tk::Window notify_check() { return *dialog.notify_check; }
    tk::Window watch_check() { return *dialog.watch_check; }
    tk::Window error_label() { return *dialog.error_label; }
    tk::Window save_button() { return *dialog.save_button; }
    tk::Window cancel_button() { return *dialog.cancel_button; }
    const std::string& browser_var() { return dialog.browser_var; }
    const std::string& file_var() { return dialog.file_var; }
    const std::string& proxy_var() { return dialog.proxy_var; }
    const std::string& limit_var() { return dialog.limit_var; }
    const std::string& parallel_var() { return dialog.parallel_var; }
    const std::string& notify_var() { return dialog.notify_var; }
    const std::string& watch_var() { return dialog.watch_var; }
  };
};

inline AppProbe probe(App& app) { return AppProbe{app}; }
inline AppProbe::Dialog probe(SettingsDialog& dialog) { return AppProbe::Dialog{dialog}; }

}  // namespace pelmora::test
