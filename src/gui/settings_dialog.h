// The settings window: cookies from a browser or a cookies.txt file, a proxy,
// a speed limit and the number of downloads that run at once.
//
// It edits copies of the values in its own fields and writes them into the
// App's settings only when "Сохранить" finds them valid; Escape, "Отмена" and
// the close button leave everything as it was. Jobs keep the options they
// were added with; a raised parallel limit starts queued jobs at once.
//
// Thread safety: UI thread only.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "gui/app.h"
#include "tk/window.h"

namespace pelmora {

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
  // once: the dialog lives on until it is closed.
  explicit SettingsDialog(App& app);
  // Closes the dialog if it is still open.
  ~SettingsDialog();
  SettingsDialog(const SettingsDialog&) = delete;
  SettingsDialog& operator=(const SettingsDialog&) = delete;

  App& app;
  tk::Window window;
  // Tk variables behind the five inputs (global variable names).
  std::string browser_var, file_var, proxy_var, limit_var, parallel_var;
  std::optional<tk::Window> browser_box, file_entry, browse_button, proxy_entry, limit_entry, parallel_box;
  std::optional<tk::Window> error_label, save_button, cancel_button;

  // The "Обзор…" button: the file chooser, whose answer goes into the
  // cookies-file entry in the system's native form.
  void _choose_file();
  // The "Сохранить" button.
  void _save();

 private:
  void _build();
};

}  // namespace pelmora
