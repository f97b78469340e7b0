// A small borderless hint under a widget, shown 450 ms after the pointer
// enters the widget and hidden when it leaves, on any mouse button press on
// the widget, and when the widget is destroyed.
//
// The tooltip adds its bindings to the widget's own and never replaces any.
// It may be held by its user (a job card keeps the hint of a button whose
// text it changes) or handed to the widget with attach(), which keeps it for
// as long as the widget lives. Either way the tooltip and the widget may go in
// any order.
//
// Thread safety: UI thread only.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "theme/theme.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace pelmora {

// The screen x of a hint `hint_width` wide centred under a widget at screen
// x `widget_x`, `widget_width` wide, kept on a screen of `screen_width`
// whose virtual root starts at `vroot_x`: its right edge never passes the
// screen's right edge, and its left edge never passes 0.
int tooltip_x(int widget_x, int widget_width, int hint_width, int vroot_x, int screen_width);

class Tooltip {
 public:
  static constexpr std::chrono::milliseconds DELAY{450};

  Tooltip(tk::Window widget, std::string text, const Theme& theme);
  // Hides the hint and detaches from the widget's bindings. Never throws.
  ~Tooltip();
  Tooltip(const Tooltip&) = delete;
  Tooltip& operator=(const Tooltip&) = delete;

  // A tooltip owned by `widget`: it lives until the widget is destroyed. The
  // reference stays valid until then.
  static Tooltip& attach(const tk::Window& widget, std::string text, const Theme& theme);

  const tk::Window widget;
  // The hint text; a change shows the next time the hint opens. An empty text
  // shows no hint.
  std::string text;
  const Theme& theme;

 private:
  void _schedule();
  void _show();
  void _hide() noexcept;

  std::optional<tk::Timer> _timer;
  std::optional<tk::Window> _window;
  // What the widget's bindings reach the tooltip through; null once the
  // tooltip is gone.
  std::shared_ptr<Tooltip*> _self;
};

}  // namespace pelmora
