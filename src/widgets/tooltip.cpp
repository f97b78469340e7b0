/*
 * Shows a delayed hint under a widget, driven wholly by that widget's events. Entering starts a
 * timer through _schedule, the timer runs _show, and leaving, pressing a button or destroying the
 * widget runs _hide, which undoes whichever stage was reached. Handlers and timer reach the object
 * through the shared cell _self, which the destructor nulls, so late events do nothing.
 */
#include "widgets/tooltip.h"

#include <algorithm>
#include <utility>

namespace pelmora {

int tooltip_x(int widget_x, int widget_width, int hint_width, int vroot_x, int screen_width) {
  // With a widget at 1900, 40 wide, a hint 200 wide and a 1920 screen rooted at 0, x is 1820 and
  // limit 1720, so the hint lands at 1720.
  int x = widget_x + widget_width / 2 - hint_width / 2;
  int limit = vroot_x + screen_width - hint_width;
  // The clamp to 0 comes last, so a hint wider than the screen loses its right end, not its left.
  return std::max(std::min(x, limit), 0);
}

Tooltip::Tooltip(tk::Window widget_, std::string text_, const Theme& theme_)
    : widget(std::move(widget_)),
      text(std::move(text_)),
      theme(theme_),
      _self(std::make_shared<Tooltip*>(this)) {
  std::shared_ptr<Tooltip*> self = _self;
  widget.bind(
      "<Enter>",
      [self] {
        if (*self) (*self)->_schedule();
      },
      true);
  widget.bind(
      "<Leave>",
      [self] {
        if (*self) (*self)->_hide();
      },
      true);
  widget.bind(
      "<ButtonPress>",
      [self] {
        if (*self) (*self)->_hide();
      },
      true);
  // A toplevel also sees the <Destroy> of every window inside it; only its
  // own counts.
  widget.bind(
      "<Destroy>",
      [self, path = widget.path()](const tk::Event& e) {
        if (*self && e.widget == path) (*self)->_hide();
      },
      true);
}

// The cell is nulled before _hide, so a handler set off by destroying the hint no longer enters
// this object.
Tooltip::~Tooltip() {
  *_self = nullptr;
  _hide();
}

Tooltip& Tooltip::attach(const tk::Window& widget, std::string text, const Theme& theme) {
  auto owned = std::make_shared<Tooltip>(widget, std::move(text), theme);
  Tooltip& tooltip = *owned;
  // A command of the widget is destroyed with it, after its <Destroy>
  // bindings ran; it carries the tooltip until then.
  widget.command([owned] {});
  return tooltip;
}

void Tooltip::_schedule() {
  // Entering again restarts the delay, so at most one timer is pending.
  if (_timer) widget.interp().cancel(*_timer);
  _timer.reset();
  std::shared_ptr<Tooltip*> self = _self;
  _timer = widget.interp().after(DELAY, [self] {
    if (*self) (*self)->_show();
  });
}

void Tooltip::_show() {
  _timer.reset();
  // The hint's path under the widget is fixed, and Tk refuses a second window of the same name, so
  // an open hint is kept.
  if (_window && _window->exists()) return;
  _window.reset();
  if (text.empty() || !widget.exists()) return;
  tk::Window window = widget.create("toplevel", "tooltip", {{"-background", BORDER_STRONG}});
  _window = window;
  window.wm_overrideredirect(true);
  window.wm_attribute("-topmost", tk::Obj::boolean(true));
  tk::Window label = window.create("label", "text",
                                   {{"-text", text},
                                    {"-background", SURFACE_3},
                                    {"-foreground", TEXT},
                                    {"-font", theme.font_small},
                                    {"-padx", theme.px(8)},
                                    {"-pady", theme.px(4)},
                                    {"-justify", "left"},
                                    {"-wraplength", theme.px(320)}});
  label.pack({{"-padx", 1}, {"-pady", 1}});
  tk::Interp& tk = widget.interp();
  // Lets the packer work out the label's size, without which reqwidth would not yet reflect the
  // text.
  tk.update_idletasks();
  // The idle tasks may have run anything, the widget's destruction included.
  if (!widget.exists() || !window.exists()) {
    _window.reset();
    return;
  }
  int hint_width = window.reqwidth();
  int vroot_x = static_cast<int>(tk.call("winfo", "vrootx", widget.path()).to_int());
  int screen_width = static_cast<int>(tk.call("winfo", "screenwidth", widget.path()).to_int());
  int x = tooltip_x(widget.rootx(), widget.width(), hint_width, vroot_x, screen_width);
  int y = widget.rooty() + widget.height() + theme.px(6);
  window.wm_geometry("+" + std::to_string(x) + "+" + std::to_string(y));
}

void Tooltip::_hide() noexcept {
  // Two separate try blocks, so a failed cancel still lets the window be destroyed.
  try {
    if (_timer) widget.interp().cancel(*_timer);
  } catch (...) {
  }
  _timer.reset();
  try {
    if (_window) _window->destroy();
  } catch (...) {
  }
  _window.reset();
}

}  // namespace pelmora
