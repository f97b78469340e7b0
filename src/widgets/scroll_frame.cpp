#include "widgets/scroll_frame.h"

#include <cmath>

namespace pelmora {

namespace {

// Wheel notches as whole numbers, exact halves going to the even neighbour,
// whatever the floating-point rounding mode is.
long long round_half_even(double v) {
  const double lower = std::floor(v);
  const double diff = v - lower;
  const auto l = static_cast<long long>(lower);
  if (diff < 0.5) return l;
  if (diff > 0.5) return l + 1;
  return l % 2 == 0 ? l : l + 1;
}

}  // namespace

ScrollFrame::ScrollFrame(const tk::Window& parent, std::string_view name, const Theme& theme)
    : frame(parent.create("ttk::frame", name)),
      canvas(frame.create("canvas", "canvas",
                          {{"-background", BG},
                           {"-highlightthickness", 0},
                           {"-borderwidth", 0},
                           {"-yscrollincrement", theme.px(24)}})),
      scrollbar(
          frame.create("ttk::scrollbar", "scrollbar",
                       {{"-orient", "vertical"}, {"-command", tk::Obj::list({canvas.path(), "yview"})}})),
      inner(canvas.create("ttk::frame", "inner")) {
  try {
    frame.grid_rowconfigure(0, {{"-weight", 1}});
    frame.grid_columnconfigure(0, {{"-weight", 1}});
    canvas.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
    scrollbar.grid(
        {{"-row", 0}, {"-column", 1}, {"-sticky", "ns"}, {"-padx", tk::Obj::list({theme.px(4), 0})}});
    _window = canvas.call("create", "window", 0, 0, "-window", inner.path(), "-anchor", "nw").str();
    canvas.configure({{"-yscrollcommand", canvas.command([this](tk::Args args) {
                         if (args.size() >= 2) _on_view(args[0], args[1]);
                       })}});
    inner.bind("<Configure>", [this] { _update_region(); });
    canvas.bind("<Configure>", [this](const tk::Event& e) { _update_width(e.width); });
    frame.interp().bind_wheel(scrollbar.path(), [this](int delta, std::string_view) {
      _scroll(delta);
      throw tk::Break();  // neither the scroll bar's own step nor the window's binding
    });
  } catch (...) {
    try {
      frame.destroy();
    } catch (...) {
    }
    throw;
  }
}

ScrollFrame::~ScrollFrame() {
  try {
    frame.destroy();
  } catch (...) {
    // The interpreter is being torn down; its windows go with it.
  }
}

void ScrollFrame::_update_region() {
  canvas.configure({{"-scrollregion", tk::Obj::list({0, 0, inner.reqwidth(), inner.reqheight()})}});
}

void ScrollFrame::_update_width(int width) { canvas.call("itemconfigure", _window, "-width", width); }

void ScrollFrame::_on_view(const tk::Obj& first, const tk::Obj& last) {
  scrollbar.call("set", first, last);
  const bool all_visible = first.to_double() <= 0 && last.to_double() >= 1;
  if (all_visible && _bar_shown) {
    scrollbar.grid_remove();
    _bar_shown = false;
  } else if (!all_visible && !_bar_shown) {
    scrollbar.grid();  // back with the options it had before grid_remove
    _bar_shown = true;
  }
}

void ScrollFrame::on_wheel(int delta, std::string_view widget) {
  // Inside means the list's own path followed by nothing or by ".": a sibling
  // whose name merely begins with the list's name is not inside it.
  const std::string& path = frame.path();
  const bool inside =
      widget.starts_with(path) && (widget.size() == path.size() || widget[path.size()] == '.');
  if (inside && scrollbar.mapped()) _scroll(delta);
}

void ScrollFrame::_scroll(int delta) {
  const long long units = -round_half_even(delta / 120.0) * 2;
  if (units != 0) canvas.call("yview", "scroll", units, "units");
}

void ScrollFrame::scroll_to_end() {
  frame.interp().update_idletasks();
  _update_region();
  canvas.call("yview", "moveto", 1.0);
}

}  // namespace pelmora
