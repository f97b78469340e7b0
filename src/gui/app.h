// The application: it makes the parts of the window, wires them together,
// and owns the program's start-up and shutdown and its fault hook.
//
// The parts, each with its own header: MainWindow (the layout), LinkField
// (the link row and pasting), OptionsPanel (the option controls and the
// folder row), DownloadQueue (the jobs and their cards), LogPanel (the
// logs), EngineStatus (the footer and yt-dlp's update), ResultActions (what
// a finished download offers), Shortcuts (the window-wide keys) and
// EventPump (the workers' events, brought to the part that owns them). The
// rules behind them, which need no window, live in job.h, events.h,
// queue_rules.h, presentation.h and keyboard.h.
//
// Owns: the parts, the settings, the tools found, the event queue, the
// settings window while it is open, and the fault dialog's state.
// May touch: the root window (its close request), the interpreter's fault
// hook, the crash log and the settings file.
// Thread: the user-interface thread owns the App, every job, widget and
// setting. Workers (process readers, stop threads, cover fetchers, the
// version check) hold only copies and the shared event queue, and report by
// posting events.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/settings.h"
#include "engine/tools.h"
#include "gui/download_queue.h"
#include "gui/engine_status.h"
#include "gui/event_pump.h"
#include "gui/events.h"
#include "gui/link_field.h"
#include "gui/log_panel.h"
#include "gui/main_window.h"
#include "gui/options_panel.h"
#include "gui/result_actions.h"
#include "gui/shortcuts.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {

class SettingsDialog;

namespace test {
struct AppProbe;
}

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

class App {
 public:
  // Builds the application on the interpreter's main window, which stays
  // withdrawn until everything is in place and is then shown.
  explicit App(tk::Interp& tk, AppPaths paths = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

 private:
  friend struct test::AppProbe;
  // The window's close request: asks before ending running downloads, stops
  // them and saves the settings.
  void on_close();
  void on_tk_exception(const tk::Fault& fault);
  // The settings window; `after_save` runs once it saved (before the queue
  // is scheduled), and `cookies_first` puts the focus on the cookies row.
  void open_settings(std::function<void()> after_save = {}, bool cookies_first = false);

  tk::Interp& tk_;
  const AppPaths paths_;
  tk::Window root_;
  Theme theme_;
  Tools tools_;
  std::shared_ptr<EventQueue> events_;
  // What start-up made of settings.json (its settings move on to settings_),
  // kept for the report once the window shows.
  OpenedSettings opened_;
  Settings settings_;
  MainWindow window_;
  LogPanel log_;
  OptionsPanel options_;
  ResultActions results_;
  EngineStatus engine_;
  LinkField field_;
  DownloadQueue queue_;
  Shortcuts shortcuts_;
  EventPump pump_;
  std::unique_ptr<SettingsDialog> settings_dialog_;
  bool fault_dialog_open_ = false;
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
