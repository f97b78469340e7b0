// The option controls and the folder row: quality, container, the three
// switches, the download folder, and the way between them and the settings.
//
// Owns: the option controls, their Tk variables and the folder row.
// May touch: the Options in the settings it is given (it reads the controls
// into them and writes them back into the controls), the settings file
// (saving), the window's geometry (saved with the settings), the
// program's log through `log`, and its own messages over the root window.
// Thread: the user-interface thread only.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/settings.h"
#include "platform/folder_portal.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/timers.h"
#include "tk/window.h"

namespace pelmora {

namespace test {
struct AppProbe;
}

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
std::string_view key_of(std::span<const Choice> table, std::string_view label);
std::string_view label_of(std::span<const Choice> table, std::string_view key);

// The download folder as typed, made what the option holds: trimmed, the
// default folder when that leaves nothing, a leading "~" the home folder
// (not on Windows), absolute and normalised by name. Windows' rules on
// Windows (backslashes); elsewhere forward slashes.
std::string normalize_folder(std::string_view typed);

class OptionsPanel {
 public:
  // Builds the option controls into `options_row` and the folder row into
  // `folder_row`; the controls show the settings once load_options_into_ui()
  // runs.
  OptionsPanel(tk::Interp& tk, Theme& theme, const tk::Window& options_row, const tk::Window& folder_row,
               Settings& settings, std::filesystem::path settings_file, bool save_blocked,
               std::function<void(std::string_view)> log,
               std::function<void(const std::filesystem::path&)> open_folder,
               std::function<std::string()> geometry);
  ~OptionsPanel();
  OptionsPanel(const OptionsPanel&) = delete;
  OptionsPanel& operator=(const OptionsPanel&) = delete;

  void load_options_into_ui();
  void read_options_from_ui();
  // Copies the window's geometry into the settings and saves them. A failure
  // goes to the application log, and the first one of the run also to a
  // message. Nothing is saved while an unusable settings file could not be
  // put aside (`save_blocked`, see report_settings_file).
  void save_settings();
  // At start-up: when settings.json could not be used, tells the user once
  // (application log and a message) why and where the old file was put
  // aside, or that it could not be, which stops every save of this run.
  void report_settings_file(const OpenedSettings& opened);

 private:
  friend struct test::AppProbe;
  void build_options(const tk::Window& options);
  void build_folder_row(const tk::Window& folder_row);
  void on_options_changed();
  void sync_option_widgets();
  // "Обзор…": the desktop's folder chooser through its portal where one
  // answers, else the toolkit's, in Russian and in the program's colours;
  // both start in the current download folder.
  void choose_folder();
  void poll_portal();
  void choose_folder_with_tk();
  void take_folder(const std::filesystem::path& chosen);
  // The folder the chooser starts in: the one the field names, or the
  // nearest folder above it that exists.
  std::filesystem::path chooser_start() const;
  void open_folder();

  tk::Interp& tk_;
  Theme& theme_;
  tk::Window root_;
  Settings& settings_;
  const std::filesystem::path settings_file_;
  // A file that could not be put aside must outlive this run unchanged.
  const bool settings_save_blocked_;
  bool save_failure_shown_ = false;
  // What the file holds as far as this run knows: the settings read at the
  // start, then what each save wrote.
  std::optional<Settings> last_saved_;
  std::function<void(std::string_view)> log_;
  // "Открыть": opens the folder (the result actions' open_folder).
  std::function<void(const std::filesystem::path&)> open_folder_;
  // The window's geometry as it is to be saved (MainWindow::geometry_to_save).
  std::function<std::string()> geometry_;
  // Tk variables of the controls (global variable names).
  const std::string quality_var_ = "pelmora_quality";
  const std::string container_var_ = "pelmora_container";
  const std::string folder_var_ = "pelmora_folder";
  const std::string h264_var_ = "pelmora_h264";
  const std::string playlist_var_ = "pelmora_playlist";
  const std::string subtitles_var_ = "pelmora_subtitles";
  std::optional<tk::Window> quality_box_, container_box_, h264_check_, playlist_check_, subtitles_check_;
  std::optional<tk::Window> folder_entry_, browse_button_;
  // The desktop's chooser while it is open, and the timer that reads its
  // answer.
  std::unique_ptr<platform::FolderPortal> portal_;
  std::optional<tk::Timer> portal_timer_;
  // Other callbacks that wait for the event loop; none outlives the panel.
  tk::Timers later_{tk_};
  bool portal_problem_logged_ = false;
};

}  // namespace pelmora
