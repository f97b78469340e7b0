// The vertical list that holds the job cards: a canvas that carries one
// frame, `inner`, as a canvas window item. Whoever fills the list packs its
// widgets into `inner`.
//
// The list keeps the canvas's scroll region equal to the requested size of
// `inner`, keeps `inner` exactly as wide as the canvas (so nothing ever
// scrolls sideways), and shows its scroll bar only while part of the content
// is out of view. All of this follows the toolkit's <Configure> and
// view-change notifications; nothing runs on a timer.
//
// The wheel is bound by the window, once for the whole application, and
// every wheel event goes to on_wheel, which decides whether the event
// concerns the list. The one exception is the list's own scroll bar: Tk's
// scroll bars scroll by the wheel themselves, by their own step, so the
// list takes the wheel over its scroll bar first and ends the event there,
// and the view moves once, by the list's step.
//
// Thread safety: UI thread only.
#pragma once

#include <string>
#include <string_view>

#include "theme/theme.h"
#include "tk/window.h"

namespace pelmora {

class ScrollFrame {
 public:
  // Creates the list as the ttk frame `name` in `parent`.
  ScrollFrame(const tk::Window& parent, std::string_view name, const Theme& theme);
  // Destroys the list's widgets. Never throws.
  ~ScrollFrame();
  ScrollFrame(const ScrollFrame&) = delete;
  ScrollFrame& operator=(const ScrollFrame&) = delete;

  const tk::Window frame;      // the list itself; its owner lays it out
  const tk::Window canvas;     // the viewport
  const tk::Window scrollbar;  // vertical; in the grid only while needed
  const tk::Window inner;      // the content: the cards go in here

  // A wheel event: `delta` in Windows' units (+120 per notch away from the
  // user), `widget` the path of the window the event arrived at. The list
  // scrolls only when that window is the list or lies inside it and the
  // scroll bar is shown; it then moves round(delta / 120) x 2 units (halves
  // to even) towards the top for a positive delta.
  void on_wheel(int delta, std::string_view widget);

  // Lays out what was packed since the last idle moment and shows the bottom
  // of the content. Works right after packing, before the toolkit has
  // reported the new size of `inner`.
  void scroll_to_end();

 private:
  void _update_region();
  void _update_width(int width);
  void _on_view(const tk::Obj& first, const tk::Obj& last);
  void _scroll(int delta);

  std::string _window;  // the canvas item that carries `inner`
  bool _bar_shown = true;
};

}  // namespace pelmora
