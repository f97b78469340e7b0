// The application: it makes the parts of the window, wires them together,
// and owns the program's start-up and shutdown and its fault hook.
//
// The parts, each with its own header: MainWindow (the layout), LinkField
// (the link row and pasting), OptionsPanel (the option controls and the
// folder row), DownloadQueue (the jobs and their cards), LogPanel (the
// logs), EngineStatus (the footer and yt-dlp's update), ResultActions (what
// a finished download offers), DesktopNotice (the notice at the end of a
// batch), CopiedLinks (the offer of links copied elsewhere), Shortcuts (the
// window-wide keys), LinkInbox (links from the command line and from later
// starts), DropTarget (links dropped onto the window) and EventPump (the
// workers' events, brought to the part that owns them). The rules behind
// them, which need no window, live in job.h, events.h, queue_rules.h,
// presentation.h, keyboard.h and attention_rules.h.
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
#include <vector>

#include "engine/settings.h"
#include "engine/tools.h"
#include "engine/ytdlp_install.h"
#include "gui/copied_links.h"
#include "gui/desktop_notice.h"
#include "gui/download_queue.h"
#include "gui/drop_target.h"
#include "gui/engine_status.h"
#include "gui/event_pump.h"
#include "gui/events.h"
#include "gui/link_field.h"
#include "gui/link_inbox.h"
#include "gui/log_panel.h"
#include "gui/main_window.h"
#include "gui/options_panel.h"
#include "gui/result_actions.h"
#include "gui/shortcuts.h"
#include "platform/app_paths.h"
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
  // The user's own folder of tools, looked in after bin_dir, where
  // "Установить yt-dlp" puts yt-dlp (on Windows only when bin_dir cannot be
  // written).
  std::filesystem::path user_bin_dir = USER_BIN_DIR();
  // The base address of the REST interface asked for the latest yt-dlp
  // release.
  std::string release_api = "https://api.github.com";
  // Where yt-dlp's release files are downloaded from: GitHub, unless the
  // environment variable YTDLP_RELEASES_ENV names a local or https server
  // (ytdlp_releases_base).
  std::string ytdlp_releases = ytdlp_releases_base(platform::get_env(YTDLP_RELEASES_ENV));
};

// What a start brings with it.
struct StartRequest {
  // The command line's texts: their links are added once the window shows.
  std::vector<std::string> texts;
  // The instance server when this program is the user's one for its data
  // folder; null with --new-window, or when the place could not be used.
  std::unique_ptr<platform::InstanceServer> server;
  // Why there is no server when one was wanted: a line for the log.
  std::string instance_note;
};

class App {
 public:
  // Builds the application on the interpreter's main window, which stays
  // withdrawn until everything is in place and is then shown.
  explicit App(tk::Interp& tk, AppPaths paths = {}, StartRequest start = {});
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
  DesktopNotice notice_;
  CopiedLinks copied_;
  Shortcuts shortcuts_;
  LinkInbox inbox_;
  DropTarget drop_;
  EventPump pump_;
  std::unique_ptr<SettingsDialog> settings_dialog_;
  bool fault_dialog_open_ = false;
};

// Reads the command line (the arguments after the program's name): prints
// the usage when asked or when an option is unknown; hands the texts to the
// program already running for the user, if any, and ends; otherwise
// prepares the process, builds the application and runs the main loop until
// the main window is gone. Returns the exit status. Faults that escape it
// are the caller's.
int run(const std::vector<std::string>& args);
// run() for the entry point: a fault that escapes ends in the crash log and
// the last-resort message. Returns the program's exit status.
int main_guarded(const std::vector<std::string>& args) noexcept;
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
