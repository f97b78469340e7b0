// The main window: its configuration, the frame of every section in the
// order of the layout, the header, and the window's first showing.
//
// Owns: the window's icons and logo, the outer frame, the header with its
// two buttons, and the empty section frames. Each other part builds its own
// widgets into the section frame it is given, so that the sections keep the
// order of the layout (and of keyboard traversal) whatever order the parts
// are made in.
// May touch: the root window ("."), and nothing of the other parts: the
// header's buttons call the actions it is given.
// Thread: the user-interface thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/settings.h"
#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {

class MainWindow {
 public:
  // The frames the parts fill, each placed in the layout.
  struct Sections {
    tk::Window links;        // the link field, its buttons and the notice line
    tk::Window options;      // the option controls
    tk::Window folder;       // the folder row
    tk::Window list_header;  // the queue's title, summary, total bar and "Очистить готовые"
    tk::Window list_area;    // the cards, or the empty view
    tk::Window log;          // the log panel
    tk::Window footer;       // the tool status line and "Обновить yt-dlp"
  };

  // Configures the root window (title, minimum size, `geometry` or the
  // default size, icons) and builds the layout; the window stays as it is
  // (withdrawn) until show(). The header's log and settings buttons run
  // `on_log` and `on_settings`.
  MainWindow(tk::Interp& tk, Theme& theme, const std::string& geometry, std::function<void()> on_log,
             std::function<void()> on_settings);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  const Sections& sections() const { return sections_; }

  // Shows the window once everything in it is drawn. False when a close
  // request that came meanwhile has ended the application.
  bool show();
  // Whether the main window still exists; false once the application has
  // ended (closed), while the interpreter may live on.
  bool alive() const;
  // The geometry to remember for the next start: the size, and the position
  // only once it is the window's own, that is, given by the saved settings
  // or moved to by the user since the window was shown. A position that the
  // window manager chose is left to it again next time: the toolkit may not
  // know it (under X11 it reports "+0+0" for a window placed by a
  // reparenting window manager until the window moves).
  std::string geometry_to_save();

 private:
  void configure_window(const std::string& geometry);
  Sections build_ui(std::function<void()> on_log, std::function<void()> on_settings);
  void fit_minimum_width();
  void build_header(const tk::Window& parent, std::function<void()> on_log,
                    std::function<void()> on_settings);

  tk::Interp& tk_;
  Theme& theme_;
  tk::Window root_;
  std::vector<std::string> icons_;
  std::string logo_;
  // Set while the sections are built (configure_window runs first), so
  // declared before them.
  // The position is the settings' or the user's; see geometry_to_save.
  bool own_position_ = false;
  // The size, and position if any, asked of the window manager at the start.
  WindowGeometry requested_;
  // Where the window's inside stood on the screen once shown.
  std::optional<std::pair<int, int>> shown_at_;
  Sections sections_;
};

// Enables or disables a themed widget. Tk redraws a themed widget on every
// `state` call, even one that changes nothing; this one calls only on a
// change.
void enable(const tk::Window& widget, bool enabled);

}  // namespace pelmora
