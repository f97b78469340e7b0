// The settings window: cookies from a browser or a cookies.txt file, a proxy,
// a speed limit and the number of downloads that run at once.
//
// Owns: its window and the copies of the values it edits, in its own
// fields. May touch: the settings it is given, which it writes only when
// "Сохранить" finds the values valid, and then calls `on_saved` (which saves
// them and lets the queue start what a raised parallel limit allows);
// Escape, "Отмена" and the close button leave everything as it was. Jobs keep
// the options they were added with.
// Thread: the user-interface thread only.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/settings.h"
#include "gui/options_panel.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {

namespace test {
struct AppProbe;
}

// The browsers cookies can be read from, in the order of the list: the key is
// the value of Options::cookies_browser (empty: none).
extern const std::array<Choice, 8> BROWSERS;

// The first problem of the typed texts, in the order they are checked (proxy,
// speed limit, cookies file), as the message the window shows; empty when
// they are fine. The texts are taken without blanks around them; an empty
// text is always fine.
std::string settings_problem(std::string_view proxy, std::string_view speed_limit,
                             std::string_view cookies_file);

class SettingsDialog {
 public:
  // Builds, places and shows the dialog with a local grab, and returns at
  // once: the dialog lives on until it is closed. With `cookies_first` the
  // browser choice, the first of the cookies row, has the keyboard focus.
  SettingsDialog(tk::Interp& tk, Theme& theme, Settings& settings, std::function<void()> on_saved,
                 bool cookies_first = false);
  // Closes the dialog if it is still open.
  ~SettingsDialog();
  SettingsDialog(const SettingsDialog&) = delete;
  SettingsDialog& operator=(const SettingsDialog&) = delete;

  // Whether the dialog is still open.
  bool is_open() const { return window.exists(); }

 private:
  friend struct test::AppProbe;
  // The "Обзор…" button: the file chooser, whose answer goes into the
  // cookies-file entry in the system's native form.
  void choose_file();
  // The "Сохранить" button.
  void save();
  void build();

  tk::Interp& tk;
  Theme& theme;
  Settings& settings;
  std::function<void()> on_saved;
  tk::Window window;
  // Tk variables behind the five inputs and the two switches (global
  // variable names).
  std::string browser_var, file_var, proxy_var, limit_var, parallel_var, notify_var, watch_var;
  std::optional<tk::Window> browser_box, file_entry, browse_button, proxy_entry, limit_entry, parallel_box;
  std::optional<tk::Window> notify_check, watch_check;
  std::optional<tk::Window> error_label, save_button, cancel_button;
};

}  // namespace pelmora
