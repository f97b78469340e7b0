// One download in the list: a card with the cover, the title, a meta line,
// the progress bar, a status line with the rate beside it, and four icon
// buttons.
//
// The card holds no download state and decides nothing. Its owner computes
// every text, colour and style and hands them to render() whenever they may
// have changed, several times a second while a download runs; the card
// touches a widget only when the value for it differs from the last one
// applied. The bar follows the percent only when it changes at one decimal,
// so a fast stream of progress lines does not reconfigure it invisibly.
//
// Clicks anywhere on the card except its buttons select it, a double click
// opens, a right click asks for the menu. A click on a button does only what
// the button does.
//
// Thread safety: UI thread only.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "theme/theme.h"
#include "tk/window.h"
#include "widgets/elided_label.h"
#include "widgets/thumbnail.h"
#include "widgets/tooltip.h"

namespace pelmora {

// What a card shows; every value is required.
struct CardView {
  std::string title;         // the title line
  std::string meta;          // the meta line
  std::string status;        // the status line
  std::string status_color;  // the status line's colour, "#RRGGBB" of the palette
  std::string rate;          // percent, speed and time left, never elided
  double percent = 0;        // 0 to 100: the bar's value while not busy
  std::string bar_style;     // a progress bar style ("Horizontal.TProgressbar", ...)
  bool busy = false;         // the bar runs its indeterminate animation instead
  std::string primary_icon;  // the glyph of the first button
  std::string primary_tip;   // the hint of the first button
  // The labels of the buttons that repair what stopped the download (at
  // most FIX_BUTTONS; none for the others), low at the card's right under its
  // icon buttons, the first the main one.
  std::vector<std::string> fixes;
};

class JobCard {
 public:
  // The card's frame is created as `name` in `parent` (the list's inner
  // frame); the owner lays it out. `icon` is the glyph the cover view shows
  // until a cover arrives.
  JobCard(const tk::Window& parent, std::string_view name, Theme& theme, std::string_view icon,
          std::function<void()> on_primary, std::function<void()> on_folder, std::function<void()> on_log,
          std::function<void()> on_remove, std::function<void()> on_select, std::function<void()> on_open,
          std::function<void(const tk::Event&)> on_menu, std::function<void(int index)> on_fix = {});
  static constexpr int FIX_BUTTONS = 2;
  // Destroys the card's widgets if destroy() has not. Never throws.
  ~JobCard();
  JobCard(const JobCard&) = delete;
  JobCard& operator=(const JobCard&) = delete;

  // Applies what differs from the last render (the first applies all).
  // A destroyed card ignores it.
  void render(const CardView& view);
  // Stops the bar's indeterminate animation, as a render with busy false
  // would; for a card that goes out of sight. The next render starts it
  // again if asked to.
  void stop_animation();
  // Draws the card as selected or not; the same state again changes
  // nothing. A destroyed card ignores it.
  void set_selected(bool selected);
  // Destroys the frame and with it every widget of the card, its hints, the
  // cover view and its picture; stops the bar's animation.
  void destroy();

 private:
  // Destroys the frame when it goes: declared first, it goes last, and also
  // when the construction fails half way.
  struct FrameGuard {
    tk::Window window;
    ~FrameGuard();
  };
  FrameGuard _guard;

 public:
  const tk::Window frame;  // style "Card.TFrame", or "CardSelected.TFrame" when selected

 private:
  const tk::Window _info;
  const tk::Window _status_row;
  const tk::Window _buttons;
  const tk::Window _fixes;

 public:
  Thumbnail thumbnail;
  ElidedLabel title;
  ElidedLabel meta;
  const tk::Window bar;
  ElidedLabel status;
  const tk::Window rate;
  const tk::Window primary_button;
  const tk::Window folder_button;
  const tk::Window log_button;
  const tk::Window remove_button;
  Tooltip primary_tip;
  // The fix buttons, `fix_buttons[i]` showing `fixes[i]` of the last render;
  // unpacked while it has none.
  const std::array<tk::Window, FIX_BUTTONS> fix_buttons;

 private:
  // Whether `value` differs from what was last applied under `key`, which
  // it then becomes.
  bool _changed(const char* key, const std::string& value);

  // The last applied "color", "rate", "icon", "style" and "percent" (the
  // latter rounded to one decimal); a missing key counts as changed.
  std::map<std::string, std::string, std::less<>> _render_cache;
  int _fix_gap;  // between two fix buttons
  bool _busy = false;
  bool _selected = false;
  bool _destroyed = false;
};

}  // namespace pelmora
