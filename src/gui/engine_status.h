// The tools' status line in the footer, the installation of yt-dlp when it
// is missing, and yt-dlp's self-update.
//
// Owns: the footer (the status line, "Обновить yt-dlp" and, while yt-dlp is
// missing, "Установить yt-dlp" in its place), the version check's worker,
// the installation's worker and whether it runs, and the update: its
// process, its two time limits and its timer, and whether an update is
// under way.
// May touch: the program's log panel (lines, selection, visibility); the
// queue through `Hooks` only (whether downloads run, redrawing its summary,
// resuming it after the update); the program's tools through `Hooks` only
// (a yt-dlp it installed). Its workers get copies and the event queue, and
// report by posting "engine", "install" and "update" events, which the pump
// brings back to it.
// Thread: the user-interface thread; the version check on a worker thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/settings.h"
#include "engine/tools.h"
#include "gui/events.h"
#include "platform/process_task.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {

class LogPanel;

namespace test {
struct AppProbe;
}

class EngineStatus {
 public:
  static constexpr std::chrono::milliseconds UPDATE_TIMEOUT_MS{120000};
  static constexpr std::chrono::milliseconds UPDATE_EXIT_GRACE_MS{15000};

  // What the update needs of the queue.
  struct Hooks {
    std::function<bool()> downloads_running;
    std::function<void()> refresh_summary;
    // Starts what may start and redraws the summary, once the update ended.
    std::function<void()> resume_queue;
    // Makes an installed yt-dlp the program's own (the tools are the App's).
    std::function<void(const std::string& path)> ytdlp_installed;
    // The update ended (before resume_queue), having replaced yt-dlp or not.
    std::function<void(bool updated)> update_ended;
  };

  // Where yt-dlp's releases are asked for and where it is installed.
  struct Sources {
    std::string release_api;             // the REST interface of the release query
    std::string releases;                // the releases' files (ytdlp_releases_base)
    std::filesystem::path bin_dir;       // beside the program
    std::filesystem::path user_bin_dir;  // the user's own (USER_BIN_DIR)
  };

  // Builds the footer into `section`.
  EngineStatus(tk::Interp& tk, Theme& theme, const tk::Window& section, const Tools& tools,
               const Settings& settings, std::shared_ptr<EventQueue> events, Sources sources, LogPanel& log,
               Hooks hooks);
  ~EngineStatus();
  EngineStatus(const EngineStatus&) = delete;
  EngineStatus& operator=(const EngineStatus&) = delete;

  // The missing tools, in the program's log, and the status line.
  void report_tools();
  // yt-dlp's version and the latest release, asked on a worker.
  void check_engine_async();
  void show_engine_info(const std::optional<std::string>& version, const std::optional<std::string>& latest);
  // The "Обновить yt-dlp" button.
  void update_engine();
  // "Установить yt-dlp", in the footer and in the message that yt-dlp is
  // missing: downloads the standalone yt-dlp of this platform from its
  // releases through the proxy of the settings, on a worker, and shows the
  // progress on the status line. Does nothing while it runs or once yt-dlp
  // was found.
  void install_ytdlp();
  bool installing() const { return installing_; }
  // The folder that "Установить yt-dlp" puts yt-dlp into.
  std::filesystem::path install_dir() const;
  bool updating() const { return updating_; }
  void enable_update(bool enabled);

  // The events of its workers.
  void on_engine_event(const EngineEvent& event);
  // An "update-line" event: the line goes to the application log; a success
  // line leaves the updater the exit grace.
  void on_update_line(const std::string& line);
  void finish_update(std::int64_t code);
  void on_install_progress(const InstallProgressEvent& event);
  void finish_install(const InstallResult& result);

  // Closing: an update cut short leaves the previous yt-dlp in place.
  void stop_for_exit();

 private:
  friend struct test::AppProbe;
  void arm_update_timer(std::chrono::milliseconds delay);
  void on_update_timeout();

  tk::Interp& tk_;
  Theme& theme_;
  tk::Window root_;
  const Tools& tools_;
  const Settings& settings_;
  std::shared_ptr<EventQueue> events_;
  const Sources sources_;
  LogPanel& log_;
  Hooks hooks_;
  std::optional<tk::Window> engine_label_, update_button_, install_button_;
  bool installing_ = false;
  // The limits in force: the whole update, and the updater's exit after it
  // reported success. The program keeps the constants; tests shorten these.
  std::chrono::milliseconds update_timeout_ = UPDATE_TIMEOUT_MS;
  std::chrono::milliseconds update_exit_grace_ = UPDATE_EXIT_GRACE_MS;
  std::shared_ptr<platform::ProcessTask> update_task_;
  bool update_succeeded_ = false;
  // The yt-dlp version the program log last named.
  std::optional<std::string> logged_version_;
  // The last "ERROR:" line of the running update, without that prefix.
  std::string update_error_;
  bool updating_ = false;
  std::optional<tk::Timer> update_timer_;
  // "engine" events handled so far (two per check).
  int engine_events_ = 0;
};

}  // namespace pelmora
