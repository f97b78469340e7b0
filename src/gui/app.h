// The application controller: the main window, the download queue, the event
// pump that carries the workers' results to the window, the option controls,
// and the program's start-up and shutdown.
//
// The operations are spread over one file per concern: app.cpp (construction
// and the fields), main_window.cpp (layout), queue.cpp (adding, scheduling,
// finishing, stopping and removing jobs), pump.cpp (the event pump and
// covers), view.cpp (cards and the queue summary), options.cpp (the option
// controls), logs.cpp (the logs), startup.cpp (run, closing, the fault hook).
// The rules behind them, which need no window, live in job.h, events.h,
// queue_rules.h and presentation.h.
//
// Thread safety: the user-interface thread owns the App, every job, widget
// and setting. Workers (process readers, stop threads, cover fetchers) hold
// only copies and the shared event queue, and report by posting events.
#pragma once

#include <array>
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <semaphore>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/settings.h"
#include "engine/tools.h"
#include "gui/events.h"
#include "gui/job.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {

class ElidedLabel;
class LinkInput;
class ScrollFrame;
class SettingsDialog;
class Tooltip;

// Where the application keeps its files and finds its tools. The program uses
// the defaults; tests give it folders of their own.
struct AppPaths {
  std::filesystem::path settings = SETTINGS_PATH();
  std::filesystem::path crash_log = CRASH_LOG();
  std::filesystem::path bin_dir = BIN_DIR();
  // The base address of the REST interface asked for the latest yt-dlp
  // release.
  std::string release_api = "https://api.github.com";
};

// The quality choices of the window, in the order of its list, and the
// container choices: key (the option's value) and label.
struct Choice {
  std::string_view key;
  std::string_view label;
};
extern const std::array<Choice, 10> QUALITIES;
extern const std::array<Choice, 2> CONTAINERS;
// The first key whose label is `label`; the first key of the table when none
// is (a read-only combo box can only hold one of the labels).
std::string_view _key_of(std::span<const Choice> table, std::string_view label);
std::string_view _label_of(std::span<const Choice> table, std::string_view key);

// The download folder as typed, made what the option holds: trimmed, the
// default folder when that leaves nothing, absolute and normalised by name.
// Windows' rules on Windows (backslashes); elsewhere forward slashes.
std::string normalize_folder(std::string_view typed);

// The counting semaphore that limits the cover fetches running at once.
inline constexpr int THUMBNAIL_WORKERS = 3;
using ThumbnailSlots = std::counting_semaphore<THUMBNAIL_WORKERS>;

class App {
 public:
  static constexpr std::chrono::milliseconds POLL_MS{150};
  static constexpr std::size_t EVENTS_PER_TICK = 5000;
  // How long closing waits for each stopped process's output to end.
  static constexpr std::chrono::seconds EXIT_WAIT{5};

  // Builds the application on the interpreter's main window, which stays
  // withdrawn until everything is in place and is then shown.
  explicit App(tk::Interp& tk, AppPaths paths = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  tk::Interp& tk;
  const AppPaths paths;
  tk::Window root;
  Theme theme;
  Settings settings;
  Tools tools;
  std::shared_ptr<EventQueue> events;
  JobTable jobs;
  LogRing app_log;

  // Widgets used by the operations (the layout makes them).
  std::unique_ptr<LinkInput> url_input;
  std::optional<tk::Window> url_text, paste_button, download_button, notice_label;
  std::optional<tk::Window> quality_box, container_box, h264_check, playlist_check, subtitles_check;
  std::optional<tk::Window> folder_entry, log_toggle;
  std::optional<tk::Window> summary_label, total_bar, clear_button;
  std::unique_ptr<ScrollFrame> list;
  std::optional<tk::Window> empty_view, log_panel, log_text;
  std::unique_ptr<ElidedLabel> log_title;
  std::optional<tk::Window> engine_label, update_button;
  // Tk variables of the option controls (global variable names).
  std::string quality_var, container_var, folder_var, h264_var, playlist_var, subtitles_var;

  // --- queue (queue.cpp) ---
  void _add_from_text();
  bool _preflight(const Options& options);
  bool _add_job(const std::string& url, const Options& options);
  void _schedule();
  void _start_job(Job& job);
  void _finish_job(Job& job, std::int64_t code);
  void _delete_job(Job& job);
  void _on_primary(Job& job);
  void _restart_job(Job& job);
  void _stop_job(Job& job);
  void _stop_task(Job& job);
  void _remove_job(Job& job);
  void _clear_finished();
  void _after_queue_change();

  // --- pump (pump.cpp) ---
  void _poll();
  void _fetch_thumbnail_async(Job& job);
  void _on_app_event(const Event& event);

  // --- cards and summary (view.cpp) ---
  void _refresh_row(Job& job);
  void _refresh_summary();

  // --- options (options.cpp) ---
  void _load_options_into_ui();
  void _on_options_changed();
  void _read_options_from_ui();
  void _sync_option_widgets();
  // Copies the window's geometry into the settings and saves them. A failure
  // goes to the application log, and the first one of the run also to a
  // message. Nothing is saved while an unusable settings file could not be
  // put aside (_report_settings_file).
  void _save_settings();
  // At start-up: when settings.json could not be used, tells the user once
  // (application log and a message) why and where the old file was put
  // aside, or that it could not be, which stops every save of this run.
  void _report_settings_file(const OpenedSettings& opened);
  bool _settings_save_blocked = false;
  bool _save_failure_shown = false;
  void _choose_folder();
  void _open_folder();
  // Creates `folder` when missing and opens it with the desktop's default
  // program; a failure becomes the message "Не удалось открыть папку".
  void _open_folder_path(const std::filesystem::path& folder);
  void _show_notice(std::string_view text);
  static void _enable(const tk::Window& widget, bool enabled);

  // --- logs (logs.cpp) ---
  void _select(const std::optional<std::string>& iid);
  void _toggle_log();
  void _set_log_visible(bool visible);
  void _show_job_log(Job& job);
  void _log_to_job(Job& job, std::string_view text);
  void _append_app_log(std::string_view text);
  void _render_log();
  void _append_log_widget(std::string_view text);

  // --- paste and keyboard (paste.cpp, keyboard.cpp) ---
  // The clipboard's text; on failure the notice and a log line, and nothing.
  std::optional<std::string> _read_clipboard();
  void _paste_clipboard();
  // Pastes into the link field; always ends the event (throws tk::Break).
  void _on_url_paste();
  void _on_url_ctrl_key(const tk::Event& event);
  // Adds the field's links; always ends the event (throws tk::Break).
  void _on_url_return();
  void _on_ctrl_key(const tk::Event& event);
  void _on_delete_key(const tk::Event& event);
  bool _is_text_input(const std::string& widget);
  // The key bindings of the link field, of every window and of the main window.
  void _bind_keys();

  // --- result actions and the card menu (results.cpp) ---
  void _on_card_open(Job& job);
  void _open_result(Job& job);
  void _reveal_result(Job& job);
  void _on_card_menu(const tk::Event& event, Job& job);
  void _copy_url(Job& job);
  // Whether `path` may be touched for `job` (job_may_touch); a refusal is
  // written to the application log as "{refusal}: {path}".
  bool _may_touch(const Job& job, const std::string& path, std::string_view refusal);
  // Removes the working copy that the job's interrupted post-processing left
  // (remove_interrupted_temp_file), when its target may be touched.
  void _remove_interrupted_temp_file(const Job& job);
  // The card menu last opened; a new one replaces it.
  std::optional<tk::Window> card_menu;

  // --- engine status and yt-dlp update (update.cpp) ---
  static constexpr std::chrono::milliseconds UPDATE_TIMEOUT_MS{120000};
  static constexpr std::chrono::milliseconds UPDATE_EXIT_GRACE_MS{15000};
  // The limits in force: the whole update, and the updater's exit after it
  // reported success. The program keeps the constants; tests shorten these.
  std::chrono::milliseconds update_timeout = UPDATE_TIMEOUT_MS;
  std::chrono::milliseconds update_exit_grace = UPDATE_EXIT_GRACE_MS;
  void _report_tools();
  void _check_engine_async();
  void _show_engine_info(const std::optional<std::string>& version, const std::optional<std::string>& latest);
  void _update_engine();
  void _arm_update_timer(std::chrono::milliseconds delay);
  void _on_update_timeout();
  void _finish_update(std::int64_t code);
  // An "update-line" event: the line goes to the application log; a success
  // line leaves the updater the exit grace.
  void _on_update_line(const std::string& line);
  std::shared_ptr<platform::ProcessTask> _update_task;
  bool _update_succeeded = false;
  std::optional<tk::Timer> _update_timer;
  // "engine" events handled so far (two per check).
  int _engine_events = 0;
  // --- settings window (settings_dialog.cpp) ---
  void _open_settings();
  std::unique_ptr<SettingsDialog> _settings_dialog;

  // --- start-up and shutdown (startup.cpp) ---
  void _on_close();
  // Whether the main window still exists; false once the application has
  // ended (closed), while the interpreter may live on.
  bool _window_alive() const;
  void _stop_for_exit(const std::vector<Job*>& running);
  void _on_tk_exception(const tk::Fault& fault);

  // The stop request's thread, taken apart for the tests: it gets the task
  // and nothing else.
  static void _stop_in_background(std::shared_ptr<platform::ProcessTask> task);

  // The selected job (its log is the one the log panel shows).
  std::optional<std::string> _log_job;
  bool _log_visible = false;
  bool _updating = false;
  long long _next_id = 1;
  std::shared_ptr<ThumbnailSlots> _thumbnail_slots;

 private:
  // --- layout (main_window.cpp) ---
  void _configure_window();
  void _build_ui();
  void _build_header(const tk::Window& parent);
  void _build_input_panel(const tk::Window& parent);
  void _build_list_header(const tk::Window& parent);
  void _build_list_area(const tk::Window& parent);
  void _build_log_panel(const tk::Window& parent);
  void _build_footer(const tk::Window& parent);
  void _show_window();

  void _arm_poll();

  bool _fault_dialog_open = false;
  std::vector<std::string> _icons;
  std::string _logo;
  std::vector<std::unique_ptr<Tooltip>> _tooltips;
  tk::Timer _poll_timer;
};

// Prepares the process, builds the application and runs the main loop until
// the main window is gone. Faults that escape it are the caller's.
int run();
// run() for the entry point: a fault that escapes ends in the crash log and
// the last-resort message. Returns the program's exit status.
int main_guarded() noexcept;
// The report of a fault: its kind, its message and, for a Tcl error, Tcl's
// trace.
std::string fault_report(std::exception_ptr fault);

// The last resort when the program cannot start or its main loop fails: the
// report goes to the user as a message box (Windows: MessageBoxW; elsewhere
// standard error, and a Tk message box when a display can still be opened).
void show_fatal_message(const std::string& report) noexcept;

// Windows: Tcl's library from lib/ beside the program, system DPI awareness
// and the application's identity for the task bar. Elsewhere nothing. Never
// fails.
void prepare_gui_process() noexcept;

}  // namespace pelmora
